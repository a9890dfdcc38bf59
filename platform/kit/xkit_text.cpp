// Text in bitmap fonts: the kit's own 8 x 8 set and one registered user font,
// both in the font-resource layout (first code, height, width, glyphs).
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "font8x8.h"
#include "kit_state.h"
#include "machine.h"
#include "vga.h"
#include "xkit.h"

using kvx::vga;

namespace {

using Font = kvx::KitFont;

kvx::KitText& fonts() { return kvx::kit().text; }

Font kitFont() { return Font{kvx::kKitFont8x8.data(), kvx::kKitFont8x8.size()}; }

bool usable(const Font& f) { return f.data && f.size >= 4 && f.data[2] != 0; }

void makeCurrent(const Font& f) {
  fonts().current = f;
  CHARHEIGHT = f.data[2];
  CHARWIDTH = f.data[3];
}

}  // namespace

void X_TEXT_INIT() {
  makeCurrent(kitFont());
  fonts().currentIsUser = false;
}

void X_REGISTER_USERFONT(const uint8_t* fontData, size_t size) {
  // Only X_SET_FONT(2) makes the registered font current.
  fonts().user = Font{fontData, size};
}

void X_SET_FONT(int which) {
  if (which == 2) {
    if (!usable(fonts().user)) return;  // a font that cannot be used leaves the current one
    makeCurrent(fonts().user);
    fonts().currentIsUser = true;
  } else {
    X_TEXT_INIT();
  }
}

void X_REPLACE_FONT(const uint8_t* from, const uint8_t* to, size_t size) {
  if (!from) return;
  const Font replacement{to, size};
  const bool keeps = usable(replacement);
  kvx::KitText& t = fonts();
  if (t.currentIsUser && t.current.data == from) {
    if (keeps) {
      makeCurrent(replacement);
    } else {
      X_TEXT_INIT();
    }
  }
  if (t.user.data == from) t.user = keeps ? replacement : t.currentIsUser ? t.current : Font{};
}

namespace {
// X_PRINT_TEXT with at most `room` columns drawn from x on.
void printText(int x, int y, uint16_t pageOffset, uint8_t fg, uint8_t bg, const char* text, int64_t room) {
  if (!text) return;
  const Font& font = fonts().current;
  if (!font.data) X_TEXT_INIT();
  kvx::Vga& v = vga();
  const int x0 = x;
  const uint8_t* f = font.data;
  const int height = f[2];
  const int fixedWidth = f[3];
  const int glyphBytes = fixedWidth ? height : height + 1;
  const uint8_t first = f[0];
  std::vector<kvx::ScreenText::Cell> cells;
  for (int n = 0; n < 99 && text[n] && room > 0; ++n) {
    const uint8_t code = static_cast<uint8_t>(text[n]);
    const uint8_t index = static_cast<uint8_t>(code - first);
    const size_t start = 4 + static_cast<size_t>(index) * glyphBytes;
    const bool present = start + glyphBytes <= font.size;
    const uint8_t* glyph = present ? f + start : nullptr;
    // A glyph beyond the resource is an empty cell (proportional: no width).
    const int width = fixedWidth ? fixedWidth : (glyph ? glyph[height] : 0);
    const int shown = room < width ? static_cast<int>(room) : width;
    kvx::chargeVgaPixels(static_cast<uint64_t>(shown) * static_cast<uint64_t>(height));
    // Column c of the cell lies in the plane of x + c mod 4, c div 4 bytes
    // after where column c mod 4 lies; each row is lineBytes further on.
    for (int p = 0; p < 4 && p < shown; ++p) {
      const int px = kvx::wrapAdd(x, p);
      uint8_t* plane = v.plane[px & 3].data();
      uint16_t a = kvx::vgaAddress(pageOffset, v.lineBytes, px, y);
      for (int r = 0; r < height; ++r, a = static_cast<uint16_t>(a + v.lineBytes)) {
        const unsigned bits = glyph ? glyph[r] : 0u;
        for (int c = p; c < shown; c += 4)
          plane[static_cast<uint16_t>(a + (c >> 2))] = (c < 8 && ((bits >> c) & 1)) ? fg : bg;
      }
    }
    if (shown > 0) cells.push_back({x, shown, code});
    x = kvx::wrapAdd(x, width);
    room -= width;
  }
  if (x != x0 && height > 0) v.touch(pageOffset, x0, y, int64_t{x} - 1, int64_t{y} + height - 1);
  v.text.print(pageOffset, v.lineBytes, y, height, std::move(cells));
}
}  // namespace

void X_PRINT_TEXT(int x, int y, uint16_t pageOffset, uint8_t fg, uint8_t bg, const char* text) {
  printText(x, y, pageOffset, fg, bg, text, INT64_MAX);
}

void X_PRINT_TEXT_LEFT_OF(int x, int y, uint16_t pageOffset, uint8_t fg, uint8_t bg, const char* text,
                          int clipX) {
  printText(x, y, pageOffset, fg, bg, text, int64_t{clipX} - x);
}
