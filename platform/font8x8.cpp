// Placeholder glyphs until the drawn character set lands: every printable
// code a hollow box, code 16 a right-pointing triangle.
#include "font8x8.h"

namespace kvx {
namespace {
constexpr std::array<uint8_t, 4 + 256 * 8> makeFont() {
  std::array<uint8_t, 4 + 256 * 8> bytes{};
  bytes[2] = 8;
  bytes[3] = 8;
  for (int c = 33; c < 256; ++c) {
    const int g = 4 + c * 8;
    bytes[g + 1] = 0x3e;
    for (int r = 2; r < 6; ++r) bytes[g + r] = 0x22;
    bytes[g + 6] = 0x3e;
  }
  const uint8_t tri[8] = {0x02, 0x06, 0x0e, 0x1e, 0x0e, 0x06, 0x02, 0x00};
  for (int r = 0; r < 8; ++r) bytes[4 + 16 * 8 + r] = tri[r];
  return bytes;
}
}  // namespace
const std::array<uint8_t, 4 + 256 * 8> kKitFont8x8 = makeFont();
}  // namespace kvx
