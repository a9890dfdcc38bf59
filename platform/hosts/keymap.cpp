/*
 * Turns key names, Unicode characters and UTF-8 text into the codes the console delivers.
 * keyByName tries a fixed table first and works out the Ctrl letters by arithmetic. Script text
 * takes two steps: decodeUtf8 makes code points of the bytes, then unicodeToCp437 maps them one at
 * a time. No state is kept between calls.
 */
#include "keymap.h"

#include <cctype>

#include "cp437.h"

namespace kvx {
namespace {

struct NamedKey {
  const char* name;
  KeyCodes codes;
};

const NamedKey kNamedKeys[] = {
    {"Enter", plainKey(codeEnter)},    {"Esc", plainKey(codeEsc)},
    {"Tab", plainKey(codeTab)},        {"Backspace", plainKey(codeBackspace)},
    {"Space", plainKey(codeSpace)},    {"Up", extendedKey(scanUp)},
    {"Down", extendedKey(scanDown)},   {"Left", extendedKey(scanLeft)},
    {"Right", extendedKey(scanRight)}, {"PgUp", extendedKey(scanPgUp)},
    {"PgDn", extendedKey(scanPgDn)},   {"Home", extendedKey(scanHome)},
    {"End", extendedKey(scanEnd)},     {"Ins", extendedKey(scanIns)},
    {"Del", extendedKey(scanDel)},     {"F1", extendedKey(scanF1 + 0)},
    {"F2", extendedKey(scanF1 + 1)},   {"F3", extendedKey(scanF1 + 2)},
    {"F4", extendedKey(scanF1 + 3)},   {"F5", extendedKey(scanF1 + 4)},
    {"F6", extendedKey(scanF1 + 5)},   {"F7", extendedKey(scanF1 + 6)},
    {"F8", extendedKey(scanF1 + 7)},   {"F9", extendedKey(scanF1 + 8)},
    {"F10", extendedKey(scanF1 + 9)},  {"F11", extendedKey(scanF11)},
    {"F12", extendedKey(scanF12)},
};

// The sizes are compared first, so b[i] stays in range. The casts matter because tolower is
// undefined for a negative char.
bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

KeyCodes keyByName(std::string_view name) {
  for (const NamedKey& k : kNamedKeys)
    if (equalNoCase(name, k.name)) return k.codes;
  // Six characters leave exactly one after "Ctrl+", which makes name[5] valid: Ctrl+C gives 'c' -
  // 'a' + 1 = 3.
  if (name.size() == 6 && equalNoCase(name.substr(0, 5), "Ctrl+") &&
      std::isalpha(static_cast<unsigned char>(name[5])))
    return plainKey(static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(name[5])) - 'a' + 1));
  return KeyCodes{};
}

int unicodeToCp437(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  // The table goes from code to character, so the way back is a search; the lowest matching code
  // wins.
  for (int code = 128; code < 256; ++code)
    if (cp437ToUnicode(static_cast<uint8_t>(code)) == c) return code;
  return -1;
}

// Appends to out without clearing it, and on failure leaves the characters decoded so far. Bytes
// C3 A9 give 3, then (3 << 6) | 0x29 = 0xE9.
bool decodeUtf8(std::string_view s, std::vector<char32_t>& out) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07;
    } else {
      return false;
    }
    // Tested before the loop, or a sequence cut short would read past the end.
    if (s.size() - i < static_cast<size_t>(extra) + 1) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      c = (c << 6) | (n & 0x3F);
    }
    // Indexed by the number of continuation bytes, this refuses overlong forms: C0 80 decodes to
    // 0, below 0x80.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out.push_back(c);
    i += 1 + extra;
  }
  return true;
}

}  // namespace kvx
