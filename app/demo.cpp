// The kit demonstration: the program both hosts run until the magazine exists.
// Rectangles, lines, text in colours, the palette, the pointer; Esc ends it.
#include "conio.h"
#include "host.h"
#include "xkit.h"

namespace {

const uint8_t kPointer[14] = {0x02, 0x07, 0x0F, 0x1F, 0x3F, 0x0C, 0x18, 0x30, 0, 0, 0, 0, 0, 0};

void frame(int x, int y, int w, int h, uint8_t fill) {
  X_RECT_FILL(x, y, x + w, y + h, 0, 10);
  X_RECT_FILL(x + 2, y + 2, x + w - 2, y + h - 2, 0, fill);
  X_LINE(x, y, x + w - 1, y, 15, 0);
  X_LINE(x, y, x, y + h - 1, 15, 0);
  X_LINE(x, y + h - 1, x + w - 1, y + h - 1, 5, 0);
  X_LINE(x + w - 1, y, x + w - 1, y + h - 1, 5, 0);
}

void drawScene() {
  X_RECT_FILL(0, 0, 320, 200, 0, 1);
  frame(4, 4, 312, 14, 3);
  X_BGPRINTF(8, 7, 0, 15, 3, "KVX Magazine - kit demonstration");

  // The palette: 16 x 16 swatches of all 256 DAC entries.
  frame(4, 22, 134, 134, 0);
  for (int c = 0; c < 256; ++c) {
    const int x = 7 + (c % 16) * 8;
    const int y = 25 + (c / 16) * 8;
    X_RECT_FILL(x, y, x + 8, y + 8, 0, static_cast<uint8_t>(c));
  }

  // Lines fanning out from a corner, and nested rectangles.
  frame(142, 22, 174, 84, 0);
  for (int i = 0; i <= 16; ++i) X_LINE(145, 103, 145 + i * 10, 25, static_cast<uint8_t>(32 + i), 0);
  for (int i = 0; i < 6; ++i)
    X_RECT_FILL(250 + i * 5, 40 + i * 5, 310 - i * 5, 100 - i * 5, 0, static_cast<uint8_t>(40 + i * 8));

  // Text in colours, fixed 8 x 8 cells with their background filled.
  frame(142, 110, 174, 46, 8);
  X_BGPRINTF(146, 114, 0, 14, 8, "Yellow on grey");
  X_BGPRINTF(146, 124, 0, 12, 0, "Red on black");
  X_BGPRINTF(146, 134, 0, 0, 11, "Black on cyan");
  X_BGPRINTF(146, 144, 0, 15, 1, "%d%% %s", 100, "formatted");

  char marker[2] = {16, 0};
  X_BGPRINTF(8, 164, 0, 15, 1, marker);
  X_BGPRINTF(20, 164, 0, 15, 1, "Move the mouse; Esc ends.");
  X_BGPRINTF(8, 176, 0, 7, 1, "\xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB \x03\x04\x05\x06");
}

}  // namespace

int kvx::kvxMain(int, char**) {
  X_SET_MODE(0, 640);
  X_TEXT_INIT();
  drawScene();
  if (X_MOUSE_INIT()) {
    X_DEFINE_MOUSE_CURSOR(kPointer, 15);
    X_SHOW_MOUSE();
  }
  int lastX = -1, lastY = -1;
  for (;;) {
    X_POLL();  // reads the pointer; yields when nothing happened
    if (kbhit()) {
      const int c = getch();
      if (c == 27) break;
      if (c == 0) getch();  // the scan code of an extended key
    }
    if (MOUSEX != lastX || MOUSEY != lastY) {
      lastX = MOUSEX;
      lastY = MOUSEY;
      X_BGPRINTF(8, 188, 0, 11, 1, "Pointer %3d,%3d  buttons %d", lastX, lastY, MOUSEBUTTONSTATUS);
    }
  }
  X_MOUSE_REMOVE();
  X_TEXT_MODE();
  return 0;
}
