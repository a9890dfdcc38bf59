// The emulated VGA behind the kit: four 64 KiB planes, the DAC, the start
// address, and the pointer overlay. Only platform/ and tests look in here.
#pragma once

#include <array>
#include <cstdint>

#include "screen_text.h"

namespace kvx {

// Everything of the VGA but its video memory.
struct VgaRegisters {
  std::array<uint8_t, 768> dac{};  // 256 entries of 6-bit red, green, blue
  uint16_t lineBytes = 80;         // W / 4
  bool graphics = false;           // false: text mode (no display)

  // Pointer overlay, composed at presentation only.
  std::array<uint8_t, 14> cursor{};
  uint8_t cursorColor = 15;
  bool mousePresent = false;  // X_MOUSE_INIT connected
  bool cursorShown = false;

  // Set by every change of what the viewer would see (memory, DAC, start
  // address, pointer); cleared when a frame is presented. When only video
  // memory was written, touchedLo..touchedHi bound the plane bytes written
  // (in any plane), so presenting recomposes only the visible rows there;
  // a dirty screen with no range recorded is recomposed whole.
  bool dirty = true;
  uint32_t touchedLo = 0xffffffffu, touchedHi = 0;
  bool touchedAll = true;
  uint32_t dacGeneration = 0;  // bumped on every DAC change
};

struct Vga : VgaRegisters {
  static constexpr int kPlaneBytes = 65536;
  // No initializer: the one Vga lies in static storage (kit_state.h), so its
  // memory is 0 from the start and nothing needs to write it then. Planes
  // start on a cache line, as a fresh allocation of them did.
  alignas(64) std::array<std::array<uint8_t, kPlaneBytes>, 4> plane;
  ScreenText text;  // the text the kit printed that nothing has covered since

  // Back to power-on: memory 0 and the registers as above.
  void reset() {
    static_cast<VgaRegisters&>(*this) = VgaRegisters{};
    for (auto& p : plane) p.fill(0);
    text.clear();
  }

  // Anything but video memory changed (DAC, start address, pointer, mode).
  void changedAll() {
    dirty = true;
    touchedAll = true;
  }
  // Pixels (x1, y1)..(x2, y2) of the page at `page` (both corners inside)
  // were written; a rectangle that wraps round the planes counts as all.
  void touch(uint16_t page, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    dirty = true;
    if (!text.runs.empty()) text.cover(page, lineBytes, x1, y1, x2, y2);
    const int64_t lo = page + y1 * lineBytes + (x1 >> 2), hi = page + y2 * lineBytes + (x2 >> 2);
    if (x1 < 0 || y1 < 0 || lo > hi || hi >= kPlaneBytes) {
      touchedAll = true;
      return;
    }
    if (lo < touchedLo) touchedLo = static_cast<uint32_t>(lo);
    if (hi > touchedHi) touchedHi = static_cast<uint32_t>(hi);
  }
  void settled() {
    dirty = false;
    touchedAll = false;
    touchedLo = 0xffffffffu;
    touchedHi = 0;
  }

  uint8_t& at(uint16_t page, int x, int y) { return plane[x & 3][address(page, lineBytes, x, y)]; }

  // Offset of logical pixel (x, y) of the page at `page`, 16-bit wrapping.
  // Unsigned arithmetic: any int argument wraps instead of overflowing.
  static uint16_t address(uint16_t page, uint16_t lineBytes, int x, int y) {
    return static_cast<uint16_t>(page + static_cast<uint32_t>(y) * lineBytes + static_cast<uint32_t>(x >> 2));
  }
};

// The kit's one VGA (kit_state.h).
Vga& vga();

// a + b wrapping at 32 bits: coordinates near the int limits wrap instead of
// overflowing, which leaves addresses (mod 65536) and planes (mod 4) exact.
inline int wrapAdd(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

// Offset of logical pixel (x, y) of the page at `page`, 16-bit wrapping.
inline uint16_t vgaAddress(uint16_t page, uint16_t lineBytes, int x, int y) {
  return Vga::address(page, lineBytes, x, y);
}

// The visible 320 x 200 window as palette indices (row-major), read from
// VISIBLEPAGEOFFS at the start address.
void visibleIndices(uint8_t out[320 * 200]);

}  // namespace kvx
