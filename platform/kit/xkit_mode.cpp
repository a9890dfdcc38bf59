// Mode setting, the start address and retrace, the mouse, and the polling
// point that stands in for interrupt time.
#include <algorithm>

#include "host.h"
#include "kit_state.h"
#include "machine.h"
#include "present.h"
#include "vga.h"
#include "xkit.h"

using kvx::vga;

namespace {

using kvx::kFrameUs;

kvx::Display& display() { return kvx::kit().display; }

// The palette the BIOS would load at a mode set: 16 colours, 16 greys, then
// hue wheels at three brightnesses and saturations.
void defaultPalette() {
  // The order is that of the colour numbers, as red, green and blue on the DAC's 0..63 scale;
  // entry 6 halves green to 21, giving brown rather than dark yellow.
  static const uint8_t kSixteen[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                          {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                          {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  auto& dac = vga().dac;
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) dac[3 * i + k] = kSixteen[i][k];
  // Integer division spreads the greys over the whole range: i = 1 gives 4, i = 8 gives 33, i = 15
  // gives 63.
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) dac[3 * (16 + i) + k] = static_cast<uint8_t>(i * 63 / 15);
  // Each wheel takes 24 entries, so 224 entries make nine full wheels and the first eight hues of
  // a tenth. Bands 0..4 are fully saturated at five falling brightnesses; bands 5..9 repeat those
  // with lo raised to half of hi. Entry 32 is (63, 0, 0), entry 152 is (63, 31, 31).
  for (int i = 32; i < 256; ++i) {
    const int hue = (i - 32) % 24;
    const int band = (i - 32) / 24;  // 0..9: brightness and saturation steps
    const int hi = 63 - (band % 5) * 9;
    const int lo = (band >= 5) ? hi / 2 : 0;
    const int seg = hue / 4;
    // Climbs from lo towards hi in quarters over the four hues of a segment: 0, 15, 31, 47 for hi
    // 63 and lo 0. The next segment starts at the full value.
    const int f = (hue % 4) * (hi - lo) / 4;
    int r = 0, g = 0, b = 0;
    switch (seg) {
      case 0:
        r = hi, g = lo + f, b = lo;
        break;
      case 1:
        r = hi - f, g = hi, b = lo;
        break;
      case 2:
        r = lo, g = hi, b = lo + f;
        break;
      case 3:
        r = lo, g = hi - f, b = hi;
        break;
      case 4:
        r = lo + f, g = lo, b = hi;
        break;
      default:
        r = hi, g = lo, b = hi - f;
        break;
    }
    dac[3 * i] = static_cast<uint8_t>(r);
    dac[3 * i + 1] = static_cast<uint8_t>(g);
    dac[3 * i + 2] = static_cast<uint8_t>(b);
  }
  // currentFrame rebuilds its colour table only when this number differs from the one it last saw.
  ++vga().dacGeneration;
}

// Presents the visible window when a pixel of it differs from the last
// frame presented: a program that redraws the same pixels (a status line
// printed again in every turn) costs no more than one that draws nothing.
bool presentNow() {
  kvx::Display& d = display();
  uint32_t* frame = kvx::kit().buffers.frame.data();
  const bool changed = kvx::updateFrame(frame, !d.everPresented);
  vga().settled();
  // Leaving here keeps lastPresentUs as it was, so an unchanged picture does not delay the next
  // changed one by a frame interval.
  if (d.everPresented && !changed) return false;
  kvx::host().present(frame);
  d.lastPresentUs = kvx::machineUs();
  d.everPresented = true;
  return true;
}

}  // namespace

int X_SET_MODE(int /*mode*/, int width) {
  kvx::Vga& v = vga();
  // Rounds down to a multiple of 8 and never below 320: 367 becomes 360, 100 becomes 320.
  const int w = std::max(320, 8 * (width / 8));
  SCRNLOGICALPIXELWIDTH = static_cast<uint16_t>(w);
  // Four neighbouring pixels share one address, one in each plane, so a 320 pixel line takes 80
  // bytes and the height below comes to 65535 / 80 = 819 rows.
  v.lineBytes = static_cast<uint16_t>(w / 4);
  SCRNLOGICALHEIGHT = static_cast<uint16_t>(65535 / v.lineBytes);
  for (auto& p : v.plane) p.fill(0);
  v.text.clear();
  VISIBLEPAGEOFFS = 0;
  HIDDENPAGEOFFS = 0;
  PHYSICALSTARTPIXELX = 0;
  PHYSICALSTARTY = 0;
  defaultPalette();
  X_TEXT_INIT();
  v.graphics = true;
  v.changedAll();
  // A second mode set without X_TEXT_MODE between keeps the open display. Clearing everPresented
  // makes the first frame go out without a comparison or a wait.
  if (!display().open) {
    kvx::host().openDisplay();
    display().open = true;
    display().everPresented = false;
  }
  return 0;
}

void X_TEXT_MODE() {
  vga().graphics = false;
  vga().text.clear();
  if (display().open) {
    kvx::host().closeDisplay();
    display().open = false;
  }
}

void X_WAIT_RETRACE() { kvx::waitForRetrace(); }

void X_SET_START_ADDR(int x, int y) {
  PHYSICALSTARTPIXELX = static_cast<uint16_t>(x);
  PHYSICALSTARTY = static_cast<uint16_t>(y);
  vga().changedAll();
  X_WAIT_RETRACE();
}

// The offsets are swapped first, so the new page is already the visible one when X_SET_START_ADDR
// marks the change and waits.
void X_PAGE_FLIP(int x, int y) {
  std::swap(VISIBLEPAGEOFFS, HIDDENPAGEOFFS);
  X_SET_START_ADDR(x, y);
}

int X_MOUSE_INIT() {
  vga().mousePresent = true;
  vga().changedAll();
  return 1;
}

void X_MOUSE_REMOVE() {
  vga().mousePresent = false;
  vga().cursorShown = false;
  vga().changedAll();
}

void X_SHOW_MOUSE() {
  if (!vga().mousePresent || vga().cursorShown) return;
  vga().cursorShown = true;
  vga().changedAll();
}

void X_HIDE_MOUSE() {
  if (!vga().mousePresent || !vga().cursorShown) return;
  vga().cursorShown = false;
  vga().changedAll();
}

// Each of the 14 bytes is one row, with bit 0 as the leftmost pixel. They are copied, so the
// caller's image need not outlive the call.
void X_DEFINE_MOUSE_CURSOR(const uint8_t* image14, uint8_t color) {
  if (!image14 || !vga().mousePresent) return;
  std::copy(image14, image14 + 14, vga().cursor.begin());
  vga().cursorColor = color;
  vga().changedAll();
}

// Draws the cursor into the page's own pixels, unlike the shown pointer, which composeFrame lays
// over the finished picture. Both clip rows are inclusive, and clear bits leave the page as it is.
void X_PUT_CURSOR(int x, int y, int topClip, int botClip, uint16_t pageOffset) {
  kvx::Vga& v = vga();
  if (!v.mousePresent) return;
  for (int r = 0; r < 14; ++r) {
    // Widened so that y near the top of the int range cannot overflow before the clip test.
    const int64_t row = int64_t{y} + r;
    if (row < topClip || row > botClip) continue;
    for (int c = 0; c < 8; ++c)
      if ((v.cursor[r] >> c) & 1) v.at(pageOffset, kvx::wrapAdd(x, c), static_cast<int>(row)) = v.cursorColor;
  }
  v.changedAll();
}

namespace kvx {
void setMouseState(int x, int y, int buttons) {
  if (!vga().mousePresent) return;
  const uint16_t nx = static_cast<uint16_t>(std::clamp(x, 0, 320));
  const uint16_t ny = static_cast<uint16_t>(std::clamp(y, 0, 200));
  if (nx != MOUSEX || ny != MOUSEY) {
    MOUSEX = nx;
    MOUSEY = ny;
    if (vga().cursorShown) vga().changedAll();
  }
  MOUSEBUTTONSTATUS = static_cast<uint16_t>(buttons & 3);
}
}  // namespace kvx

namespace kvx {
// Forcing skips only the frame interval; a closed display or an unchanged screen still presents
// nothing.
bool presentIfDue(bool force) {
  const Display& d = display();
  if (!d.open || !vga().dirty) return false;
  if (!force && d.everPresented && machineUs() < d.lastPresentUs + kFrameUs) return false;
  return presentNow();
}

// Zero means that no frame is pending; otherwise this is the time from which presentIfDue would go
// ahead unforced.
uint64_t frameDueUs() {
  const Display& d = display();
  if (!d.open || !vga().dirty) return 0;
  return d.everPresented ? d.lastPresentUs + kFrameUs : machineUs();
}
}  // namespace kvx

void X_POLL() { kvx::interruptMoment(); }
void X_READ_MOUSE() { kvx::mouseRead(); }
