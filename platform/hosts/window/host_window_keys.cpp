// Pure pieces of the window host: viewport, scaling, mouse mapping, keys.
#include <algorithm>

#include "host_window.h"

namespace kvx::window {

// Bars are split evenly on the axis that has room to spare, an odd pixel going right or below.
// 1920 x 1080 takes the height branch: 1440 x 1080 at x = 240, y = 0. An empty window yields a
// default Viewport.
Viewport letterbox(int windowW, int windowH) {
  if (windowW <= 0 || windowH <= 0) return {};
  Viewport v;
  // 4:3: as wide as the window allows, unless that would be too tall.
  if (int64_t{windowW} * 3 <= int64_t{windowH} * 4) {
    v.w = windowW;
    v.h = static_cast<int>(int64_t{windowW} * 3 / 4);
  } else {
    v.h = windowH;
    v.w = static_cast<int>(int64_t{windowH} * 4 / 3);
  }
  v.x = (windowW - v.w) / 2;
  v.y = (windowH - v.h) / 2;
  return v;
}

// The axes get separate whole factors, rounded down: a 1440 x 1080 viewport gives 4 and 5. The
// lower bound of 1 matters because Scaler::taps divides by the factor.
Upscale upscaleFor(const Viewport& v) {
  // 16 keeps the intermediate within 5120 x 3200, well inside texture limits.
  return Upscale{std::clamp(v.w / 320, 1, 16), std::clamp(v.h / 200, 1, 16)};
}

// Points on the bars still give the nearest edge pixel, with false returned. With the viewport
// above, wx = 1000 becomes 760 * 320 / 1440 = 168.
bool windowToScreen(const Viewport& v, int wx, int wy, int& x, int& y) {
  if (v.w <= 0 || v.h <= 0) {
    x = y = 0;
    return false;
  }
  const int64_t rx = int64_t{wx} - v.x;
  const int64_t ry = int64_t{wy} - v.y;
  // Tested before scaling: division truncates toward zero, so an offset of -1 would scale to 0 and
  // pass for inside.
  const bool inside = rx >= 0 && ry >= 0 && rx < v.w && ry < v.h;
  x = static_cast<int>(std::clamp<int64_t>(rx * 320 / v.w, 0, 319));
  y = static_cast<int>(std::clamp<int64_t>(ry * 200 / v.h, 0, 199));
  return inside;
}

namespace {

struct KeyRow {
  SDL_Keycode sym;
  KeyCodes codes;
};

// Searched before the keypad table and whatever the modifiers. F1 to F10 count up from scanF1
// because their codes are consecutive; F11 and F12 are not in that run.
const KeyRow kKeys[] = {
    {SDLK_RETURN, plainKey(codeEnter)},     {SDLK_KP_ENTER, plainKey(codeEnter)},
    {SDLK_ESCAPE, plainKey(codeEsc)},       {SDLK_BACKSPACE, plainKey(codeBackspace)},
    {SDLK_TAB, plainKey(codeTab)},          {SDLK_UP, extendedKey(scanUp)},
    {SDLK_DOWN, extendedKey(scanDown)},     {SDLK_LEFT, extendedKey(scanLeft)},
    {SDLK_RIGHT, extendedKey(scanRight)},   {SDLK_PAGEUP, extendedKey(scanPgUp)},
    {SDLK_PAGEDOWN, extendedKey(scanPgDn)}, {SDLK_HOME, extendedKey(scanHome)},
    {SDLK_END, extendedKey(scanEnd)},       {SDLK_INSERT, extendedKey(scanIns)},
    {SDLK_DELETE, extendedKey(scanDel)},    {SDLK_F1, extendedKey(scanF1 + 0)},
    {SDLK_F2, extendedKey(scanF1 + 1)},     {SDLK_F3, extendedKey(scanF1 + 2)},
    {SDLK_F4, extendedKey(scanF1 + 3)},     {SDLK_F5, extendedKey(scanF1 + 4)},
    {SDLK_F6, extendedKey(scanF1 + 5)},     {SDLK_F7, extendedKey(scanF1 + 6)},
    {SDLK_F8, extendedKey(scanF1 + 7)},     {SDLK_F9, extendedKey(scanF1 + 8)},
    {SDLK_F10, extendedKey(scanF1 + 9)},    {SDLK_F11, extendedKey(scanF11)},
    {SDLK_F12, extendedKey(scanF12)},
};

// The keypad's second meaning while Num Lock is off (with it on, the digits
// arrive as text).
const KeyRow kKeypad[] = {
    {SDLK_KP_8, extendedKey(scanUp)},   {SDLK_KP_2, extendedKey(scanDown)},
    {SDLK_KP_4, extendedKey(scanLeft)}, {SDLK_KP_6, extendedKey(scanRight)},
    {SDLK_KP_9, extendedKey(scanPgUp)}, {SDLK_KP_3, extendedKey(scanPgDn)},
    {SDLK_KP_7, extendedKey(scanHome)}, {SDLK_KP_1, extendedKey(scanEnd)},
    {SDLK_KP_0, extendedKey(scanIns)},  {SDLK_KP_PERIOD, extendedKey(scanDel)},
};

}  // namespace

bool isFullscreenToggle(SDL_Keycode sym, uint16_t mod) {
  return (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT);
}

KeyCodes keyToCodes(SDL_Keycode sym, uint16_t mod) {
  // Must precede the table search, which would otherwise report Alt+Enter as a plain Enter.
  if (isFullscreenToggle(sym, mod)) return {};
  for (const KeyRow& k : kKeys)
    if (k.sym == sym) return k.codes;
  if (!(mod & KMOD_NUM))
    for (const KeyRow& k : kKeypad)
      if (k.sym == sym) return k.codes;
  // Ctrl+letter; with Alt as well it is AltGr on some layouts, which types text.
  if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && sym >= SDLK_a && sym <= SDLK_z)
    return plainKey(static_cast<uint8_t>(sym - SDLK_a + 1));
  return {};
}

std::vector<uint8_t> textToCodes(const char* utf8) {
  std::vector<uint8_t> out;
  std::vector<char32_t> cps;
  // A failed decode drops the whole text, even characters already decoded.
  if (!utf8 || !decodeUtf8(utf8, cps)) return out;
  for (char32_t c : cps) {
    const int b = unicodeToCp437(c);
    // A negative result means no code for the character: it alone is skipped.
    if (b >= 0) out.push_back(static_cast<uint8_t>(b));
  }
  return out;
}

}  // namespace kvx::window
