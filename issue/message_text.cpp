/*
 * Turns bytes of unknown content into short text for messages. messageField walks a field one
 * character at a time, asking utf8Length how many bytes belong together and sending control
 * characters and stray bytes through escape. messageQuoted wraps that result, and
 * MessageBudget::summary words the count of problems held back.
 */
#include "message_text.h"

#include <cstdio>

namespace kvx {
namespace {

// The length of the valid UTF-8 sequence at `s[i]` (no overlong form, no
// surrogate, at most U+10FFFF), or 0 when none starts there.
size_t utf8Length(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  size_t n;
  unsigned lowest;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    lowest = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    lowest = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  // The mask keeps the lead byte's payload bits: E2 80 A6 has n = 3, so 0x0F leaves 2, and the two
  // next bytes make it 0x80, then 0x2026.
  unsigned v = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(k) & 0x3F);
  }
  if (v < lowest || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  return n;
}

void escape(std::string& out, unsigned char c) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02x", c);
  out += hex;
}

}  // namespace

std::string messageField(std::string_view field, size_t limit, FieldText text) {
  std::string out;
  size_t shown = 0;
  for (size_t i = 0; i < field.size(); ++shown) {
    // Tested before a character is added, so a field of exactly `limit` characters ends the loop
    // first and gets no ellipsis.
    if (shown == limit) return out + (text == FieldText::codePage ? "..." : "\u2026");
    const auto c = static_cast<unsigned char>(field[i]);
    if (text == FieldText::codePage) {
      if (c < 32)
        escape(out, c);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    // field[i + 1] is looked at only after n == 0 is ruled out, so a C2 at the very end of the
    // field never reads past it.
    const size_t n = c < 0x80 ? 1 : utf8Length(field, i);
    // A control character (C0, DEL, C1) or a byte of no character: its bytes.
    const bool control =
        c < 32 || c == 127 || n == 0 || (c == 0xC2 && static_cast<unsigned char>(field[i + 1]) < 0xA0);
    if (control) {
      for (size_t k = 0; k < (n ? n : 1); ++k) escape(out, static_cast<unsigned char>(field[i + k]));
    } else {
      out.append(field.substr(i, n));
    }
    i += n ? n : 1;
  }
  return out;
}

std::string messageQuoted(std::string_view field, size_t limit, FieldText text) {
  return '"' + messageField(field, limit, text) + '"';
}

std::string MessageBudget::summary() const {
  const int n = leftOut();
  if (n == 0) return "";
  return std::to_string(n) + (n == 1 ? " more problem" : " more problems") + " not shown";
}

}  // namespace kvx
