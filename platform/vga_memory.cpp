// Video memory, the kit's globals, and the visible window as seen by the viewer.
#include "dosfile.h"
#include "vga.h"
#include "xkit.h"

uint16_t VISIBLEPAGEOFFS = 0;
uint16_t HIDDENPAGEOFFS = 0;
uint16_t SCRNLOGICALPIXELWIDTH = 320;
uint16_t SCRNLOGICALHEIGHT = 819;
uint16_t PHYSICALSTARTPIXELX = 0;
uint16_t PHYSICALSTARTY = 0;
uint8_t CHARWIDTH = 8;
uint8_t CHARHEIGHT = 8;
uint16_t MOUSEX = 0;
uint16_t MOUSEY = 0;
uint16_t MOUSEBUTTONSTATUS = 0;

namespace kvx {

Vga& vga() {
  static Vga* instance = [] {
    DosHeapUncounted videoMemoryIsNoHeap;
    return new Vga();  // lives for the whole process, also during exit()
  }();
  return *instance;
}

void visibleIndices(uint8_t out[320 * 200]) {
  Vga& v = vga();
  const int sx = PHYSICALSTARTPIXELX;
  const int sy = PHYSICALSTARTY;
  for (int j = 0; j < 200; ++j) {
    uint8_t* row = out + j * 320;
    const uint16_t base = static_cast<uint16_t>(VISIBLEPAGEOFFS + (sy + j) * v.lineBytes);
    for (int i = 0; i < 320; ++i) {
      const int x = sx + i;
      row[i] = v.plane[x & 3][static_cast<uint16_t>(base + (x >> 2))];
    }
  }
}

}  // namespace kvx
