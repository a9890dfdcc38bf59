// Console key codes: the PC's scan codes of the extended keys, the named keys
// every host understands, and the code page the console delivers characters in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conio.h"

namespace kvx {

// The mouse wheel as the keyboard: `notches` away from the reader (positive)
// are that many presses of Up, towards the reader (negative) of Down, so a
// turn of the wheel scrolls the active window as the cursor keys do. At most
// kWheelMaxNotches presses for one turn.
constexpr int kWheelMaxNotches = 100;
struct WheelKeys {
  int presses = 0;
  uint8_t scan = 0;
};
inline WheelKeys wheelToKeys(int notches) {
  if (notches == 0) return {};
  const int n = notches > 0 ? notches : -notches;
  return {n < kWheelMaxNotches ? n : kWheelMaxNotches, notches > 0 ? uint8_t{scanUp} : uint8_t{scanDown}};
}

// The codes of one key press: one code, or 0 and a scan code.
struct KeyCodes {
  uint8_t count = 0;  // 0: no such key
  uint8_t code[2] = {0, 0};
};

inline KeyCodes plainKey(uint8_t c) { return KeyCodes{1, {c, 0}}; }
inline KeyCodes extendedKey(uint8_t scan) { return KeyCodes{2, {0, scan}}; }

// A key by name, without regard to case: Enter, Esc, Tab, Backspace, Space,
// Up, Down, Left, Right, PgUp, PgDn, Home, End, Ins, Del, F1..F12, and
// Ctrl+A..Ctrl+Z (codes 1..26). Unknown names give count 0.
KeyCodes keyByName(std::string_view name);

// The code-page-437 code of a Unicode character: ASCII as itself (32..126),
// the upper half by the code page's table; -1 when the code page lacks it.
int unicodeToCp437(char32_t c);

// Decodes UTF-8 into code points; false on malformed input.
bool decodeUtf8(std::string_view s, std::vector<char32_t>& out);

}  // namespace kvx
