/*
 * Looks up key codes by name and converts text from UTF-8 to code page 437. A key name is tried
 * against a fixed table first, then as Ctrl plus a letter. For text, decodeUtf8 checks the bytes
 * and yields code points, and unicodeToCp437 maps one code point to a character code.
 */
#include "keymap.h"

#include <array>
#include <cctype>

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

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: tolower on a negative char is undefined, and bytes from 128 up are negative
  // where char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Unicode of code page 437's codes 128..255.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

KeyCodes keyByName(std::string_view name) {
  for (const NamedKey& k : kNamedKeys)
    if (equalNoCase(name, k.name)) return k.codes;
  // Ctrl with a letter gives the letter's place in the alphabet: Ctrl+C is 'c' - 'a' + 1 = 3. The
  // size test comes first so that name[5] exists.
  if (name.size() == 6 && equalNoCase(name.substr(0, 5), "Ctrl+") &&
      std::isalpha(static_cast<unsigned char>(name[5])))
    return plainKey(static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(name[5])) - 'a' + 1));
  return KeyCodes{};
}

int unicodeToCp437(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  // The index plus 128 is the code: U+00E9 stands at index 2 and gives 130. Control codes and 127
  // match nothing and give -1.
  for (int i = 0; i < 128; ++i)
    if (kCp437High[i] == c) return 128 + i;
  return -1;
}

// Code points are appended to out, which is not cleared; those decoded before a bad sequence stay
// there when this returns false.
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
    // A sequence cut off by the end of s fails here, before the loop could read past it.
    if (s.size() - i < static_cast<size_t>(extra) + 1) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      c = (c << 6) | (n & 0x3F);
    }
    // The smallest value that needs each length, indexed by extra: C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out.push_back(c);
    i += 1 + extra;
  }
  return true;
}

}  // namespace kvx
