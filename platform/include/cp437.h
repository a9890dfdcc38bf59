// Code page 437, the font's: the Unicode character each of its 256 codes
// shows. Codes 1-31 and 127 are the font's pictures (smileys, arrows, the
// menu marker at 16, ...); 0 shows nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

char32_t cp437ToUnicode(uint8_t code);

// Code-page text as UTF-8, for messages on a terminal: printable codes as
// the characters they show; control codes (below 32) pass as they are.
std::string cp437ToUtf8(std::string_view text);

// Appends character c (below U+10000) to out in UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace kvx
