// The path from emulated VGA to a picture on the host: pure functions.
#pragma once

#include <array>
#include <cstdint>

namespace kvx {

// 6-bit DAC value to 8 bits, as a viewer sees it (0 -> 0, 63 -> 255).
constexpr uint8_t dac6To8(uint8_t v) { return static_cast<uint8_t>(((v & 63) * 255 + 31) / 63); }

// The 256-entry ARGB8888 table of a DAC.
void dacToArgb(const uint8_t dac[768], uint32_t table[256]);

// Composes the visible window into ARGB: indices (320 x 200) through the
// table, then the pointer image (14 rows of 8 bits, bit 0 leftmost) at
// (mouseX, mouseY) in pointer colour when `pointer` is true.
void composeFrame(const uint8_t* indices, const uint32_t table[256], bool pointer, int mouseX, int mouseY,
                  const uint8_t cursor[14], uint8_t cursorColor, uint32_t* argb);

// The current visible window of the emulated VGA, composed as the viewer sees it.
void currentFrame(uint32_t* argb);

// Brings `frame` (the last frame composed this way) up to date with what the
// viewer would see now: all of it when `all`, else only the visible rows
// that lie in the video memory written since (Vga's touched range). True
// when a pixel of it changed.
bool updateFrame(uint32_t* frame, bool all);

}  // namespace kvx
