// The web host's keyboard gives the window host's codes for the same keys:
// named keys from the window host's table, typed characters as its text
// input turns them into codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_window.h"
#include "web_keys.h"

namespace {

using kvx::web::keyToInput;
using kvx::web::modAlt;
using kvx::web::modCtrl;
using kvx::web::modMeta;
using kvx::web::modShift;

// The codes of the key presses, in order.
std::vector<int> codes(const std::vector<kvx::InputEvent>& presses) {
  std::vector<int> out;
  // Codes are joined across events, so the comparisons below see the sequence and not how it is
  // split; only an event's first count entries are read.
  for (const kvx::InputEvent& e : presses)
    for (int i = 0; i < e.count; ++i) out.push_back(e.codes[i]);
  return out;
}

std::vector<int> windowCodes(SDL_Keycode sym, uint16_t mod) {
  const kvx::KeyCodes k = kvx::window::keyToCodes(sym, mod);
  return std::vector<int>(k.code, k.code + k.count);
}

// The expected codes come from keyToCodes itself, so this ties the two hosts together but pins no
// numbers: the same change made to both still passes.
TEST(WebKeys, NamedKeysAsTheWindowHostGivesThem) {
  struct Case {
    const char* key;
    unsigned mods;
    SDL_Keycode sym;
    uint16_t mod;
  } cases[] = {
      {"Enter", 0, SDLK_RETURN, 0},
      {"Escape", 0, SDLK_ESCAPE, 0},
      {"Backspace", 0, SDLK_BACKSPACE, 0},
      {"Tab", modShift, SDLK_TAB, KMOD_LSHIFT},
      {"ArrowUp", 0, SDLK_UP, 0},
      {"ArrowDown", 0, SDLK_DOWN, 0},
      {"ArrowLeft", 0, SDLK_LEFT, 0},
      {"ArrowRight", 0, SDLK_RIGHT, 0},
      {"PageUp", 0, SDLK_PAGEUP, 0},
      {"PageDown", 0, SDLK_PAGEDOWN, 0},
      {"Home", 0, SDLK_HOME, 0},
      {"End", 0, SDLK_END, 0},
      {"Insert", 0, SDLK_INSERT, 0},
      {"Delete", 0, SDLK_DELETE, 0},
      {"F1", 0, SDLK_F1, 0},
      {"F10", 0, SDLK_F10, 0},
      {"F11", 0, SDLK_F11, 0},
      {"F12", 0, SDLK_F12, 0},
      {"a", modCtrl, SDLK_a, KMOD_LCTRL},
      {"Z", modCtrl | modShift, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT},
  };
  for (const Case& c : cases) {
    const std::vector<int> web = codes(keyToInput(c.key, c.mods));
    // Without this, a key that neither host knows would pass as equal, empty against empty.
    EXPECT_FALSE(web.empty()) << c.key;
    EXPECT_EQ(web, windowCodes(c.sym, c.mod)) << c.key;
  }
}

// Ctrl with Alt counts as AltGr, so "@" must come through as text, where Ctrl alone turns "a" into
// a control code.
TEST(WebKeys, TypedCharactersInTheConsoleCodePage) {
  struct Case {
    const char* key;
    unsigned mods;
  } cases[] = {{"a", 0},
               {"+", modShift},
               {"-", 0},
               {"=", 0},
               {"1", 0},
               {"2", 0},
               {" ", 0},
               {"%", modShift},
               {"\xc3\xa4", 0},
               {"\xc3\x9f", 0},
               {"@", modCtrl | modAlt}};  // ä ß, AltGr
  for (const Case& c : cases) {
    // The key is UTF-8 and the result one code a character: the two bytes of "\xc3\xa4" give the
    // single code 132.
    const std::vector<uint8_t> text = kvx::window::textToCodes(c.key);
    EXPECT_EQ(codes(keyToInput(c.key, c.mods)), std::vector<int>(text.begin(), text.end())) << c.key;
    EXPECT_FALSE(text.empty()) << c.key;
  }
}

TEST(WebKeys, KeysWithoutCodes) {
  // The euro sign has no code in the console code page, and "ab" is neither a named key nor one
  // character.
  for (const char* key : {"Shift", "Control", "Dead", "Unidentified", "CapsLock", "\xe2\x82\xac", "ab", ""})
    EXPECT_TRUE(keyToInput(key, 0).empty()) << key;
  EXPECT_TRUE(keyToInput("r", modMeta).empty());  // the system's shortcut
  // Alt+Enter toggles fullscreen, so it must not reach the program as a key press too.
  EXPECT_TRUE(keyToInput("Enter", modAlt).empty());
  EXPECT_TRUE(kvx::web::isFullscreenToggle("Enter", modAlt));
  EXPECT_FALSE(kvx::web::isFullscreenToggle("Enter", 0));
}

}  // namespace
