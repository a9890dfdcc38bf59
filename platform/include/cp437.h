// Code page 437, the font's: the Unicode character each of its 256 codes
// shows. Codes 1-31 and 127 are the font's pictures (smileys, arrows, the
// menu marker at 16, ...); 0 shows nothing.
#pragma once

#include <cstdint>

namespace kvx {

char32_t cp437ToUnicode(uint8_t code);

}  // namespace kvx
