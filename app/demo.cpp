// The kit and GUI demonstration (kvx-demo, kvx-demo-replay).
// Page 1, the kit: rectangles, lines, text in colours, the palette, the
// pointer; Esc goes on. Page 2, the GUI library: windows to drag, size,
// raise and close, a scroller with a long text, and a panel with one gadget
// of each kind; "Quit" (or Esc while no window is active) ends it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "conio.h"
#include "gadgets.h"
#include "icon.h"
#include "program.h"
#include "xkit.h"
#include "zelmouse.h"
#include "zelpanel.h"
#include "zelscrol.h"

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
  X_BGPRINTF(20, 164, 0, 15, 1, "Move the mouse; Esc goes on.");
  X_BGPRINTF(8, 176, 0, 7, 1, "\xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB \x03\x04\x05\x06");
}

// ---- Page 2: the GUI library ------------------------------------------------

// One frame made from a picture function, through the icon file format.
template <typename Pixel>
animiconNode* makeFrame(int w, int h, Pixel pixel) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(pixel(x, y));
  const std::vector<uint8_t> file =
      icon::encode(static_cast<int16_t>(w), static_cast<int16_t>(h), pixels.data());
  auto* node = new animiconNode();
  node->picture.useData(file.data(), file.size(), icon::normal);
  return node;
}

// A round lamp, dark or lit.
animiconNode* lampFrames() {
  auto lamp = [](uint8_t glass) {
    return [glass](int x, int y) -> int {
      const int dx = x - 6, dy = y - 6;
      const int d = dx * dx + dy * dy;
      return d <= 20 ? glass : d <= 36 ? 15 : 0;
    };
  };
  animiconNode* off = makeFrame(13, 13, lamp(8));
  off->nextFrame = makeFrame(13, 13, lamp(14));
  return off;
}

// A button with a bevel.
animiconNode* buttonFrame() {
  return makeFrame(30, 12, [](int x, int y) -> int {
    if (y == 0 || x == 0) return 15;
    if (y == 11 || x == 29) return 8;
    return (y >= 4 && y <= 7 && x >= 10 && x <= 19) ? 14 : 7;
  });
}

std::string longText() {
  std::string t =
      "The GUI library of KVX Magazine.\r\n\r\nDrag a window by its title bar, size it "
      "by its bottom-right corner, close it with its top-left corner, raise it with a "
      "click. Scroll this text with the arrow and page keys, or hold the left button on "
      "its top or bottom frame.\r\n\r\n";
  for (int i = 1; i <= 60; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "Line %d of the long text: the quick brown fox.\r\n", i);
    t += line;
  }
  return t;
}

char* newBuffer(const std::string& text) {
  char* b = new char[text.size() + 1];
  std::memcpy(b, text.c_str(), text.size() + 1);
  return b;
}

constexpr int16_t kQuit = 99;
constexpr int16_t kHello = 1;
constexpr int16_t kPressed = 2;

void guiPage() {
  X_SET_MODE(0, 640);
  X_TEXT_INIT();
  X_RECT_FILL(0, 0, 640, 400, 0, 1);
  X_BGPRINTF(4, 190, 0, 15, 1, "Quit in the panel ends the demonstration.");

  zelScroller text(10, 10, 170, 120, newBuffer(longText()), 0);
  ZELCOPYTITLE(text.title, "A long text");
  text.titleBarColor = 2;
  text.textColor = 15;
  text.boxColor = 1;

  zelWindow plain(120, 100, 220, 170);
  ZELCOPYTITLE(plain.title, "A window");

  zelPanel panel(180, 20, 315, 150);
  ZELCOPYTITLE(panel.title, "Gadgets");
  label hello(4, 14, 'h', kHello, "Hello!", 15, 4, gadget::normal);
  label quit(84, 14, 'q', kQuit, "Quit", 15, 12, gadget::normal);
  button push(4, 28, 0, kPressed, "", icon::normal, nullptr, gadget::normal);
  push.add(buttonFrame());
  pSwitch lamp1(44, 28, 0, "", icon::normal, nullptr, gadget::normal);
  lamp1.add(lampFrames());
  pSwitch lamp2(62, 28, 0, "", icon::normal, nullptr, gadget::touchPad);
  lamp2.add(lampFrames());
  slider level(4, 48, 100, 10, 0, 100, 0, 10, 25);
  inputLine name(4, 66, 120, 0, 15, "Type here", inputLine::all);
  label status(4, 84, 0, 0, "                ", 14, 1, gadget::normal);
  gadgetNode n8(&status, nullptr), n7(&name, &n8), n6(&level, &n7), n5(&lamp2, &n6), n4(&lamp1, &n5),
      n3(&push, &n4), n2(&quit, &n3), n1(&hello, &n2);
  panel.add(&n1);

  text.open();
  plain.open();
  panel.open();
  MOUSE.init();

  int16_t lastValue = -1;
  char line[32] = "";
  for (;;) {
    const uint16_t command = zelWindow::advance();
    if (command == kQuit) break;
    if (command == kHello || command == kPressed) {
      std::snprintf(line, sizeof line, "%-16s", command == kHello ? "Hello to you!" : "Button pressed");
      status.myText = line;
      if (zelWindow::TOPWINDOW == &panel) status.draw(VISIBLEPAGEOFFS);
    }
    if (level.value() != lastValue && zelWindow::TOPWINDOW == &panel) {
      lastValue = level.value();
      X_BGPRINTF(panel.x + 110, panel.y + 49, VISIBLEPAGEOFFS, 15, 0, "%3d", lastValue);
    }
    if (!zelWindow::ACTIVEWINDOW && kbhit()) {
      const int c = getch();
      if (c == kvx::codeEsc) break;
      if (c == 0) getch();
    }
  }
  MOUSE.remove();
  while (zelWindow::TOPWINDOW) zelWindow::TOPWINDOW->close();
}

}  // namespace

// The demonstration takes no arguments and reads no issue; its window has
// the magazine's title.
constinit const kvx::ProgramStart kvx::kProgram{
    .title = "KVX Magazine",
    .called = "the demonstration",
    .about = "Shows the graphics kit's and the GUI library's demonstration",
};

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
    X_POLL();  // an interrupt moment: the pointer and keys arrive; an idle machine waits here
    if (kbhit()) {
      const int c = getch();
      if (c == kvx::codeEsc) break;
      if (c == 0) getch();  // the scan code of an extended key
    }
    if (MOUSEX != lastX || MOUSEY != lastY) {
      lastX = MOUSEX;
      lastY = MOUSEY;
      X_BGPRINTF(8, 188, 0, 11, 1, "Pointer %3d,%3d  buttons %d", lastX, lastY, MOUSEBUTTONSTATUS);
    }
  }
  X_MOUSE_REMOVE();
  guiPage();
  X_TEXT_MODE();
  return 0;
}
