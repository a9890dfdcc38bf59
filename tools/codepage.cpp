#include "codepage.h"

#include <array>
#include <cstdio>

namespace codepage {

namespace {

// Codes 0-31 and 127-255; 32-126 are ASCII.
constexpr char32_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kHigh[129] = {
    0x2302,                                                                          // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB,  // 128
    0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4,  // 138
    0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5,  // 148
    0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 158
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592,  // 168
    0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,  // 178
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,  // 188
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 198
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,  // 208
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,  // 218
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,  // 228
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 238
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,                  // 248
};

struct Alias {
  char32_t c;
  uint8_t code;
};
constexpr Alias kAliases[] = {
    {0x03B2, 225},  // Greek small beta for the sharp s
    {0x03BC, 230},  // Greek small mu for the micro sign
    {0x2126, 234},  // ohm sign
    {0x2205, 237},  // empty set, drawn as phi
    {0x00F8, 237},  // o with stroke, drawn as phi
    {0x2208, 238},  // element of, drawn as epsilon
    {0x0010, 16},   // the marker's code as a control character
};

const std::array<int, 0x10000>& reverseTable() {
  static const std::array<int, 0x10000> table = [] {
    std::array<int, 0x10000> t{};
    t.fill(-1);
    for (int code = 255; code >= 1; --code) t[unicodeOf(static_cast<uint8_t>(code))] = code;
    for (const Alias& a : kAliases) t[a.c] = a.code;
    return t;
  }();
  return table;
}

std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// "U+XXXX 'c'" (the character itself left out below 32).
std::string named(char32_t c) {
  std::string shown;
  if (c >= 32) appendUtf8(shown, c);
  return hex(c) + (shown.empty() ? "" : " '" + shown + "'");
}

// The character at s[i], its length in `len`; U+FFFFFFFF for a bad sequence.
char32_t decodeAt(const std::string& s, size_t i, size_t& len) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  len = 1;
  if (c < 0x80) return c;
  size_t n;
  char32_t v;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    v = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    v = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    v = c & 0x07;
  } else {
    return 0xFFFFFFFF;
  }
  if (i + n > s.size()) return 0xFFFFFFFF;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0xFFFFFFFF;
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFFFFFF;
  len = n;
  return v;
}

}  // namespace

char32_t unicodeOf(uint8_t code) {
  if (code < 32) return kLow[code];
  if (code < 127) return code;
  return kHigh[code - 127];
}

int codeOf(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  if (c >= 0x10000) return -1;
  return reverseTable()[c];
}

bool fromUtf8(const std::string& utf8, std::string& out, Problem& problem) {
  out.clear();
  out.reserve(utf8.size() + utf8.size() / 20);
  int line = 1, column = 1;
  const auto fail = [&](const std::string& message) {
    problem = Problem{line, column, message};
    return false;
  };
  size_t i = 0;
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;  // a byte order mark is no character
  bool lineOpen = false;
  while (i < utf8.size()) {
    const char ch = utf8[i];
    if (ch == '\r' || ch == '\n') {
      i += ch == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n' ? 2 : 1;
      out += "\r\n";
      ++line;
      column = 1;
      lineOpen = false;
      continue;
    }
    size_t len = 0;
    const char32_t c = decodeAt(utf8, i, len);
    if (c == 0xFFFFFFFF)
      return fail("not UTF-8 (byte " + std::to_string(static_cast<unsigned char>(ch)) + ")");
    if (c == '\t') return fail("a tab; the reader shows no tabs, use spaces");
    const int code = codeOf(c);
    if (code < 0) return fail("the code page has no character " + named(c));
    // The font's pictures at the codes of LF and CR cannot be shown: the
    // magazine's texts and description take those codes as line ends.
    if (code == '\n' || code == '\r')
      return fail(named(c) + " is code " + std::to_string(code) + ", a line end in the magazine's files");
    out += static_cast<char>(code);
    i += len;
    ++column;
    lineOpen = true;
  }
  if (lineOpen) out += "\r\n";
  return true;
}

std::string toUtf8(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r' || c == '\n')
      out += c;
    else
      appendUtf8(out, unicodeOf(static_cast<uint8_t>(c)));
  }
  return out;
}

}  // namespace codepage
