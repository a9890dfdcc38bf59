/*
 * Turns the visible window of video memory into 320 x 200 ARGB pixels with the mouse cursor on
 * top. updateFrame refreshes a frame kept between calls, row by row, and reports whether a pixel
 * changed; currentFrame composes the whole picture afresh. Both take colours from one table,
 * rebuilt when the DAC generation differs.
 */
#include "present.h"

#include <cstring>

#include "kit_state.h"
#include "vga.h"
#include "xkit.h"

namespace kvx {

void dacToArgb(const uint8_t dac[768], uint32_t table[256]) {
  for (int i = 0; i < 256; ++i) {
    table[i] = 0xff000000u | (uint32_t{dac6To8(dac[3 * i])} << 16) |
               (uint32_t{dac6To8(dac[3 * i + 1])} << 8) | dac6To8(dac[3 * i + 2]);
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
      if (x < 0 || x >= 320 || !((cursor[r] >> c) & 1)) continue;
      argb[y * 320 + x] = table[cursorColor];
    }
  }
}

namespace {
const uint32_t* argbTable() {
  KitState& k = kit();
  uint32_t* table = k.buffers.argb.data();
  if (k.display.argbGeneration != k.vga.dacGeneration) {
    dacToArgb(k.vga.dac.data(), table);
    k.display.argbGeneration = k.vga.dacGeneration;
  }
  return table;
}
}  // namespace

bool updateFrame(uint32_t* frame, bool all) {
  Vga& v = vga();
  const uint32_t* table = argbTable();
  // An empty touched range rules out no row, so every row is composed.
  all = all || v.touchedAll || v.touchedLo > v.touchedHi;
  const bool pointer = v.mousePresent && v.cursorShown;
  bool changed = false;
  uint32_t row[320];
  for (int j = 0; j < 200; ++j) {
    // The plane bytes row j shows: 80 of them, 81 when the start is not on a
    // column of four; a row that wraps round the planes is always composed.
    const uint32_t base = (VISIBLEPAGEOFFS + static_cast<uint32_t>(PHYSICALSTARTY + j) * v.lineBytes +
                           (PHYSICALSTARTPIXELX >> 2)) &
                          0xffffu;
    // touchedHi is inclusive and base + 81 exclusive: with base 800, a range starting at 881 skips
    // the row. Cursor, palette and start position are not tested here, so changes to them need all
    // or touchedAll.
    if (!all && base + 81 <= 65536 && (base > v.touchedHi || base + 81 <= v.touchedLo)) continue;
    // Leaves out the horizontal start, which x already carries; the 16-bit casts wrap within the
    // plane.
    const uint16_t start = static_cast<uint16_t>(VISIBLEPAGEOFFS + (PHYSICALSTARTY + j) * v.lineBytes);
    for (int i = 0; i < 320; ++i) {
      const int x = PHYSICALSTARTPIXELX + i;
      row[i] = table[v.plane[x & 3][static_cast<uint16_t>(start + (x >> 2))]];
    }
    const int r = j - MOUSEY;
    if (pointer && r >= 0 && r < 14)
      for (int c = 0; c < 8 && MOUSEX + c < 320; ++c)
        if ((v.cursor[r] >> c) & 1) row[MOUSEX + c] = table[v.cursorColor];
    uint32_t* to = frame + j * 320;
    // Compares after the cursor is drawn, so a moved cursor counts as a change while rewriting
    // identical pixels does not.
    if (std::memcmp(to, row, sizeof row) != 0) {
      std::memcpy(to, row, sizeof row);
      changed = true;
    }
  }
  return changed;
}

void currentFrame(uint32_t* argb) {
  uint8_t* indices = kit().buffers.indices.data();
  const uint32_t* table = argbTable();
  Vga& v = vga();
  visibleIndices(indices);
  composeFrame(indices, table, v.mousePresent && v.cursorShown, MOUSEX, MOUSEY, v.cursor.data(),
               v.cursorColor, argb);
}

}  // namespace kvx
