// Video memory, the kit's globals, and the visible window as seen by the viewer.
#include "kit_state.h"
#include "vga.h"
#include "xkit.h"

// Bound to the kit's state before any code runs (constant initialization).
constinit uint16_t& VISIBLEPAGEOFFS = kvx::gKitState.regs.visiblePageOffs;
constinit uint16_t& HIDDENPAGEOFFS = kvx::gKitState.regs.hiddenPageOffs;
constinit uint16_t& SCRNLOGICALPIXELWIDTH = kvx::gKitState.regs.logicalWidth;
constinit uint16_t& SCRNLOGICALHEIGHT = kvx::gKitState.regs.logicalHeight;
constinit uint16_t& PHYSICALSTARTPIXELX = kvx::gKitState.regs.startX;
constinit uint16_t& PHYSICALSTARTY = kvx::gKitState.regs.startY;
constinit uint8_t& CHARWIDTH = kvx::gKitState.regs.charWidth;
constinit uint8_t& CHARHEIGHT = kvx::gKitState.regs.charHeight;
constinit uint16_t& MOUSEX = kvx::gKitState.regs.mouseX;
constinit uint16_t& MOUSEY = kvx::gKitState.regs.mouseY;
constinit uint16_t& MOUSEBUTTONSTATUS = kvx::gKitState.regs.mouseButtons;

namespace kvx {

Vga& vga() { return kit().vga; }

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
