// The mouse wrapper over the kit's mouse globals.
#include "zelmouse.h"

#include "xkit.h"

const uint8_t STANDARDMOUSE[14] = {0x02, 0x07, 0x0F, 0x1F, 0x3F, 0x0C, 0x18,
                                   0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

zelMouse MOUSE;

namespace {
// The buttons the last reported click saw; shared by every caller and mask.
uint16_t oldButtons = zelMouse::noButtons;
// A reset of the kit forgets the click with the mouse state it came from.
const bool kForgottenWithTheKit = (kvx::onKitReset([] { oldButtons = zelMouse::noButtons; }), true);
}  // namespace

void zelMouse::init() {
  X_MOUSE_INIT();
  beStandardMouse();
  show();
}

void zelMouse::remove() { X_MOUSE_REMOVE(); }
void zelMouse::show() { X_SHOW_MOUSE(); }
void zelMouse::hide() { X_HIDE_MOUSE(); }
void zelMouse::beStandardMouse() { X_DEFINE_MOUSE_CURSOR(STANDARDMOUSE, 15); }

void zelMouse::setImage(const uint8_t* mouseDef, int color) {
  X_DEFINE_MOUSE_CURSOR(mouseDef, static_cast<uint8_t>(color));
}

void zelMouse::setImage(const char* mouseDef, int color) {
  setImage(reinterpret_cast<const uint8_t*>(mouseDef), color);
}

uint16_t zelMouse::x() {
  X_READ_MOUSE();
  return MOUSEX;
}

uint16_t zelMouse::y() {
  X_READ_MOUSE();
  return MOUSEY;
}

void zelMouse::display(int x, int y, int topclip, int botclip, unsigned int offset) {
  X_PUT_CURSOR(x, y, topclip, botclip, static_cast<uint16_t>(offset));
}

uint16_t zelMouse::buttonStatus() {
  X_READ_MOUSE();
  return MOUSEBUTTONSTATUS;
}

uint8_t zelMouse::isPressed(buttonType myButtons) {
  X_READ_MOUSE();
  return static_cast<uint8_t>(MOUSEBUTTONSTATUS & myButtons);
}

// Reports a press once, not for as long as it is held as isPressed does, by comparing the masked
// buttons with those last reported. With a mask of 3, a status of 1 returns 1, then 0 while
// nothing changes; if the status becomes 3, the set differs and 3 is returned.
uint8_t zelMouse::isClicked(buttonType myButtons) {
  // A reset reads nothing.
  if (myButtons == reset) {
    oldButtons = noButtons;
    return 0;
  }
  X_READ_MOUSE();
  const uint16_t newButtons = MOUSEBUTTONSTATUS & myButtons;
  if (newButtons == 0) {
    // With no masked button down the record is cleared, so pressing the same button again counts
    // as a new click.
    oldButtons = noButtons;
    return 0;
  }
  if (newButtons == oldButtons) return 0;  // this press was reported already
  oldButtons = newButtons;
  return static_cast<uint8_t>(newButtons);
}

// All four edges belong to the box: x1 = 10 and x2 = 20 accept a pointer at 10 and at 20. Both
// coordinates come from one reading. Corners are compared as unsigned 16-bit values, so they must
// not be negative.
uint8_t zelMouse::isInBox(int x1, int y1, int x2, int y2) {
  X_READ_MOUSE();
  const uint16_t mx = MOUSEX;
  const uint16_t my = MOUSEY;
  return (static_cast<uint16_t>(x1) <= mx && mx <= static_cast<uint16_t>(x2) &&
          static_cast<uint16_t>(y1) <= my && my <= static_cast<uint16_t>(y2))
             ? 1
             : 0;
}
