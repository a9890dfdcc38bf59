// Browser key names to console codes, the window host's table in the names
// of KeyboardEvent.key. The keypad without Num Lock reports the navigation
// keys' names itself, so it needs no table of its own.
#include "web_keys.h"

#include "keymap.h"

namespace kvx::web {
namespace {

struct KeyRow {
  std::string_view key;
  KeyCodes codes;
};

const KeyRow kKeys[] = {
    {"Enter", plainKey(codeEnter)},         {"Escape", plainKey(codeEsc)},
    {"Backspace", plainKey(codeBackspace)}, {"Tab", plainKey(codeTab)},
    {"ArrowUp", extendedKey(scanUp)},       {"ArrowDown", extendedKey(scanDown)},
    {"ArrowLeft", extendedKey(scanLeft)},   {"ArrowRight", extendedKey(scanRight)},
    {"PageUp", extendedKey(scanPgUp)},      {"PageDown", extendedKey(scanPgDn)},
    {"Home", extendedKey(scanHome)},        {"End", extendedKey(scanEnd)},
    {"Insert", extendedKey(scanIns)},       {"Delete", extendedKey(scanDel)},
    {"F1", extendedKey(scanF1 + 0)},        {"F2", extendedKey(scanF1 + 1)},
    {"F3", extendedKey(scanF1 + 2)},        {"F4", extendedKey(scanF1 + 3)},
    {"F5", extendedKey(scanF1 + 4)},        {"F6", extendedKey(scanF1 + 5)},
    {"F7", extendedKey(scanF1 + 6)},        {"F8", extendedKey(scanF1 + 7)},
    {"F9", extendedKey(scanF1 + 8)},        {"F10", extendedKey(scanF1 + 9)},
    {"F11", extendedKey(scanF11)},          {"F12", extendedKey(scanF12)},
};

void append(const KeyCodes& k, std::vector<InputEvent>& out) {
  if (k.count == 1) out.push_back(InputEvent::keyPress(k.code[0]));
  if (k.count == 2) out.push_back(InputEvent::extendedKey(k.code[1]));
}

}  // namespace

bool isFullscreenToggle(std::string_view key, unsigned mods) { return key == "Enter" && (mods & modAlt); }

std::vector<InputEvent> keyToInput(std::string_view key, unsigned mods) {
  std::vector<InputEvent> out;
  if (isFullscreenToggle(key, mods)) return out;
  for (const KeyRow& k : kKeys)
    if (k.key == key) {
      append(k.codes, out);
      return out;
    }
  std::vector<char32_t> cps;
  if (!decodeUtf8(key, cps) || cps.size() != 1) return out;  // a name (Shift, Dead, ...), not a character
  const char32_t c = cps[0];
  // Ctrl+letter; with Alt as well it is AltGr on some layouts, which types text.
  if ((mods & modCtrl) && !(mods & modAlt)) {
    if (c >= U'a' && c <= U'z') append(plainKey(static_cast<uint8_t>(c - U'a' + 1)), out);
    if (c >= U'A' && c <= U'Z') append(plainKey(static_cast<uint8_t>(c - U'A' + 1)), out);
    return out;
  }
  if (mods & modMeta) return out;  // the system's shortcuts
  const int b = unicodeToCp437(c);
  if (b >= 0) out.push_back(InputEvent::keyPress(b));
  return out;
}

}  // namespace kvx::web
