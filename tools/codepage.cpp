#include "codepage.h"

#include <array>
#include <cstdio>

#include "cp437.h"

namespace kvx::codepage {

namespace {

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

char32_t unicodeOf(uint8_t code) { return kvx::cp437ToUnicode(code); }

int codeOf(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  if (c >= 0x10000) return -1;
  return reverseTable()[c];
}

bool fromUtf8(const std::string& utf8, std::string& out, std::vector<Problem>& problems) {
  out.clear();
  out.reserve(utf8.size() + utf8.size() / 20);
  const size_t before = problems.size();
  int line = 1, column = 1;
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
    std::string problem;
    int code = -1;
    if (c == 0xFFFFFFFF) {
      problem = "not UTF-8 (byte " + std::to_string(static_cast<unsigned char>(ch)) + ")";
    } else if (c == '\t') {
      problem = "a tab; the reader shows no tabs, use spaces";
    } else if ((code = codeOf(c)) < 0) {
      problem = "the code page has no character " + named(c);
    } else if (code == '\n' || code == '\r') {
      // The font's pictures at the codes of LF and CR cannot be shown: the
      // magazine's texts and description take those codes as line ends.
      problem = named(c) + " is code " + std::to_string(code) + ", a line end in the magazine's files";
    }
    if (!problem.empty()) {
      problems.push_back(Problem{line, column, problem});
      code = '?';  // the rest is still read, so that every problem is named
    }
    out += static_cast<char>(code);
    i += len;
    ++column;
    lineOpen = true;
  }
  if (lineOpen) out += "\r\n";
  return problems.size() == before;
}

bool fromUtf8(const std::string& utf8, std::string& out, Problem& problem) {
  std::vector<Problem> problems;
  if (fromUtf8(utf8, out, problems)) return true;
  problem = problems.front();
  return false;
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

}  // namespace kvx::codepage
