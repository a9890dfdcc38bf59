// The DAC: 256 entries of 6-bit red, green, blue.
#include <cstring>

#include "machine.h"
#include "vga.h"
#include "xkit.h"

using kvx::vga;

namespace {
bool inRange(int first, int n) { return first >= 0 && n >= 0 && first + n <= 256; }
// A colour change alters pixels whose memory was not written, so the touched range cannot describe
// it and the whole screen is marked.
void changed() {
  vga().changedAll();
  ++vga().dacGeneration;
}
}  // namespace

void X_GET_PAL_RAW(uint8_t* buffer, int numColors, int firstColor) {
  if (!buffer || !inRange(firstColor, numColors)) return;
  kvx::chargeVgaPixels(3u * static_cast<unsigned>(numColors));
  std::memcpy(buffer, vga().dac.data() + 3 * firstColor, 3 * static_cast<size_t>(numColors));
}

// A range that leaves the table is refused whole, not clipped. Values keep their low 6 bits: 63
// stays 63, 64 becomes 0.
void X_PUT_PAL_RAW(const uint8_t* buffer, int numColors, int firstColor) {
  if (!buffer || !inRange(firstColor, numColors)) return;
  kvx::chargeVgaPixels(3u * static_cast<unsigned>(numColors));
  for (int i = 0; i < 3 * numColors; ++i) vga().dac[3 * firstColor + i] = buffer[i] & 63;
  changed();
}

// An 8-bit color needs no range check: entry 255 ends at byte 767, the table's last.
void X_SET_RGB(uint8_t color, uint8_t red, uint8_t green, uint8_t blue) {
  kvx::chargeVgaPixels(3);
  uint8_t* e = vga().dac.data() + 3 * color;
  e[0] = red & 63;
  e[1] = green & 63;
  e[2] = blue & 63;
  changed();
}

// Rotates only the caller's buffer; the DAC changes when it is put back. Entries A B C become C A
// B for direction 0, otherwise B C A.
void X_ROT_PAL_RAW(uint8_t* buffer, int direction, int numColors) {
  if (!buffer || numColors < 2) return;
  uint8_t keep[3];
  const size_t n = static_cast<size_t>(numColors);
  if (direction == 0) {  // toward the end: the last entry comes first
    std::memcpy(keep, buffer + 3 * (n - 1), 3);
    std::memmove(buffer + 3, buffer, 3 * (n - 1));
    std::memcpy(buffer, keep, 3);
  } else {  // toward the start: the first entry goes last
    std::memcpy(keep, buffer, 3);
    std::memmove(buffer, buffer + 3, 3 * (n - 1));
    std::memcpy(buffer + 3 * (n - 1), keep, 3);
  }
}
