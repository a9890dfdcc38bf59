/*
 * Turns the emulated screen into a 320 by 200 ARGB picture. The DAC entries become a colour table,
 * the visible pixels are looked up in it, and the mouse pointer is laid on top, leaving video
 * memory untouched.
 */
#include "present.h"

#include "vga.h"
#include "xkit.h"

namespace kvx {

void dacToArgb(const uint8_t dac[768], uint32_t table[256]) {
  for (int i = 0; i < 256; ++i) {
    table[i] = 0xff000000u | (uint32_t{dac6To8(dac[3 * i])} << 16) | (uint32_t{dac6To8(dac[3 * i + 1])} << 8) |
               dac6To8(dac[3 * i + 2]);
  }
}

void composeFrame(const uint8_t* indices, const uint32_t table[256], bool pointer, int mouseX, int mouseY,
                  const uint8_t cursor[14], uint8_t cursorColor, uint32_t* argb) {
  for (int i = 0; i < 320 * 200; ++i) argb[i] = table[indices[i]];
  if (!pointer) return;
  for (int r = 0; r < 14; ++r) {
    const int y = mouseY + r;
    if (y < 0 || y >= 200) continue;
    for (int c = 0; c < 8; ++c) {
      const int x = mouseX + c;
      // Clipping each pixel lets the pointer hang over an edge: at mouseX 316 only columns 0..3
      // are drawn.
      if (x < 0 || x >= 320 || !((cursor[r] >> c) & 1)) continue;
      argb[y * 320 + x] = table[cursorColor];
    }
  }
}

void currentFrame(uint32_t* argb) {
  // The buffers are shared by all calls, so two calls must not overlap.
  static uint8_t indices[320 * 200];
  static uint32_t table[256];
  static uint32_t tableGeneration = ~0u;
  Vga& v = vga();
  if (tableGeneration != v.dacGeneration) {
    dacToArgb(v.dac.data(), table);
    tableGeneration = v.dacGeneration;
  }
  visibleIndices(indices);
  composeFrame(indices, table, v.mousePresent && v.cursorShown, MOUSEX, MOUSEY, v.cursor.data(), v.cursorColor,
               argb);
}

}  // namespace kvx
