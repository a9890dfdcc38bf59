// The kit's own 8 x 8 character set in the font-resource layout: first code 0,
// height 8, width 8, then 256 glyphs of 8 row bytes (bit 0 leftmost).
#pragma once

#include <array>
#include <cstdint>

namespace kvx {
extern const std::array<uint8_t, 4 + 256 * 8> kKitFont8x8;
}
