// Window panes, the window stack, the hit areas, drag and size, and the event
// step, tested on the emulated video memory.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "conio.h"
#include "host.h"
#include "kvxtest.h"
#include "vga.h"
#include "xkit.h"
#include "zelmouse.h"
#include "zelscrol.h"
#include "zelwin.h"

namespace {

using Planes = std::array<std::array<uint8_t, kvx::Vga::kPlaneBytes>, 4>;

// A background no window colour repeats in a regular way: any pixel left
// behind or lost shows.
void paintBackground() {
  auto& v = kvx::vga();
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < kvx::Vga::kPlaneBytes; ++i)
      v.plane[p][i] = static_cast<uint8_t>(((i * 7) ^ (i >> 7)) + p * 61 + 1);
}

Planes snapshot() { return kvx::vga().plane; }

// Pixels of the logical screen (page 0) that differ between two memories,
// outside the rectangle [x1, x2) x [y1, y2).
int differencesOutside(const Planes& a, const Planes& b, int x1, int y1, int x2, int y2) {
  int n = 0;
  const int w = SCRNLOGICALPIXELWIDTH;
  const int h = SCRNLOGICALHEIGHT;
  const uint16_t lb = static_cast<uint16_t>(w / 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x >= x1 && x < x2 && y >= y1 && y < y2) continue;
      const uint16_t at = kvx::vgaAddress(0, lb, x, y);
      if (a[x & 3][at] != b[x & 3][at]) ++n;
    }
  return n;
}

// The stack read both ways; fails the test when the two walks disagree.
std::vector<zelWindow*> stack() {
  std::vector<zelWindow*> up, down;
  for (zelWindow* w = zelWindow::BOTTOMWINDOW; w && up.size() < 16; w = w->nextWindow) up.push_back(w);
  for (zelWindow* w = zelWindow::TOPWINDOW; w && down.size() < 16; w = w->prevWindow)
    down.insert(down.begin(), w);
  EXPECT_EQ(up, down) << "the links up and down disagree";
  if (!up.empty()) {
    EXPECT_EQ(up.front()->prevWindow, nullptr);
    EXPECT_EQ(up.back()->nextWindow, nullptr);
    EXPECT_EQ(up.back(), zelWindow::TOPWINDOW);
  }
  return up;
}

// Colour of a window's title bar on screen, read at the bar's right end where
// no title text reaches.
uint8_t barColour(const zelWindow& w, uint16_t page = 0) {
  return X_GET_PIX(w.x + w.width - 3, w.y + 2 + CHARHEIGHT - 1, page);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(640); }
  void TearDown() override { deletePending(); }

  kvxtest::TestHost& reset(int width) {
    deletePending();
    kvxtest::TestHost& h = kvxtest::freshKit(width, true);
    MOUSE.init();
    paintBackground();
    return h;
  }
  // A temporary window closed in the test and left for an event step to delete.
  static void deletePending() {
    delete zelWindow::KILLPOINTER;
    zelWindow::KILLPOINTER = nullptr;
  }
  kvxtest::TestHost& host() { return kvxtest::testHost(); }
  // One pointer step, then a few quiet polls, so that every read of a modal
  // loop's step sees it.
  void step(int x, int y, int buttons) {
    host().mouse(x, y, buttons);
    host().idle(4);
  }
  static void at(int x, int y, int buttons) { kvx::setMouseState(x, y, buttons); }
};

// The kit's one reset covers the GUI library's globals too: whatever ran
// before, a fresh kit has no click remembered and an empty window stack.
TEST_F(WindowTest, AFreshKitForgetsTheClickAndTheStack) {
  zelWindow w(20, 20, 100, 80);
  w.open();
  at(30, 30, 1);
  ASSERT_EQ(MOUSE.isClicked(zelMouse::leftButton), 1);
  kvxtest::freshKit(640, true);
  EXPECT_EQ(zelWindow::TOPWINDOW, nullptr);
  EXPECT_EQ(zelWindow::BOTTOMWINDOW, nullptr);
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, nullptr);
  at(30, 30, 1);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 1) << "a new press, not the one reported";
}

// ---- panes ------------------------------------------------------------------------

TEST_F(WindowTest, PaneGeometryFromCorners) {
  struct Case {
    unsigned x1, y1, x2, y2;
    uint16_t width, bWidth, height;
  } cases[] = {
      {50, 50, 270, 161, 220, 55, 111},
      {10, 10, 110, 100, 100, 25, 90},
      {0, 0, 10, 5, 10, 3, 5},
      {0, 0, 13, 1, 13, 4, 1},
  };
  for (const auto& c : cases) {
    zelWindowPane p(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.bWidth, c.bWidth);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.myGraphicData, nullptr);
    EXPECT_EQ(p.myGraphicData2, nullptr);
  }
}

TEST_F(WindowTest, PaneSavesInOneOrTwoPieces) {
  struct Case {
    unsigned w, h;
    bool two;
    int rows1, rows2;
  } cases[] = {
      {220, 111, false, 111, 0},   // 24424 bytes
      {320, 200, false, 200, 0},   // 64004
      {324, 199, false, 199, 0},   // 64480
      {324, 200, true, 100, 100},  // 64804: split
      {324, 201, true, 100, 101},  // the second piece holds the extra row
  };
  for (const auto& c : cases) {
    zelWindowPane p(0, 0, c.w, c.h);
    p.save(4, 6, 0);
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 6);
    ASSERT_NE(p.myGraphicData, nullptr);
    EXPECT_EQ(p.myGraphicData[0], (c.w + 3) / 4);
    EXPECT_EQ(p.myGraphicData[1], c.rows1) << c.w << "x" << c.h;
    EXPECT_EQ(p.myGraphicData2 != nullptr, c.two) << c.w << "x" << c.h;
    if (c.two) {
      EXPECT_EQ(p.myGraphicData2[1], c.rows2);
    }
  }
}

TEST_F(WindowTest, PaneRestoresWhatItSavedInBothForms) {
  for (unsigned h : {50u, 201u}) {
    paintBackground();
    const Planes before = snapshot();
    zelWindowPane p(0, 0, 326, h);  // 326: two columns of padding are saved too
    p.save(10, 20, 0);
    X_RECT_FILL(0, 0, 640, 300, 0, 9);
    p.restore(0);
    // Everything the pane covers (its 4-pixel strip) is back; the rest is 9.
    EXPECT_EQ(kvxtest::area(10, 20, 328, h),
              [&] {
                std::vector<uint8_t> v;
                const uint16_t lb = SCRNLOGICALPIXELWIDTH / 4;
                for (unsigned y = 20; y < 20 + h; ++y)
                  for (int x = 10; x < 338; ++x) v.push_back(before[x & 3][kvx::vgaAddress(0, lb, x, y)]);
                return v;
              }())
        << "height " << h;
    EXPECT_EQ(X_GET_PIX(9, 20, 0), 9);
    EXPECT_EQ(X_GET_PIX(338, 20, 0), 9);
  }
}

TEST_F(WindowTest, PaneRestoresAtItsCurrentPlace) {
  X_RECT_FILL(0, 0, 8, 4, 0, 33);
  zelWindowPane p(0, 0, 8, 4);
  p.save(0, 0, 0);
  p.x = 100;
  p.y = 50;
  p.restore(0);
  EXPECT_EQ(kvxtest::area(100, 50, 8, 4), std::vector<uint8_t>(32, 33));
}

TEST_F(WindowTest, PaneSavedTwiceAndRestoredOftenKeepsOnePicture) {
  zelWindowPane p(0, 0, 400, 200);
  p.save(0, 0, 0);
  p.save(0, 0, 0);  // the first pieces are released (the sanitizer run checks)
  X_RECT_FILL(0, 0, 400, 200, 0, 3);
  p.restore(0);
  p.restore(0);
  EXPECT_NE(X_GET_PIX(5, 150, 0), 3);
}

TEST_F(WindowTest, RestoreOfAnEmptyPaneEndsWithStatus1) {
  EXPECT_EXIT(
      {
        zelWindowPane p(0, 0, 10, 10);
        p.restore(0);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        zelWindow w(0, 0, 10, 10);
        w.restore();
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(WindowTest, TwoPageRestorePutsTheAreaOnBothPages) {
  reset(320);  // 320 wide: the second page starts at row 200
  HIDDENPAGEOFFS = 16000;
  zelWindowPane p(0, 0, 20, 10);
  X_RECT_FILL(30, 30, 50, 40, 16000, 44);
  p.save(30, 30, 16000);
  X_RECT_FILL(0, 0, 320, 200, 0, 1);
  X_RECT_FILL(0, 0, 320, 200, 16000, 2);
  p.restore();
  EXPECT_EQ(kvxtest::area(30, 30, 20, 10, 0), std::vector<uint8_t>(200, 44));
  EXPECT_EQ(kvxtest::area(30, 30, 20, 10, 16000), std::vector<uint8_t>(200, 44));
  EXPECT_EQ(VISIBLEPAGEOFFS, 16000);  // one flip
  EXPECT_EQ(HIDDENPAGEOFFS, 0);
}

// ---- drawing ----------------------------------------------------------------------

TEST_F(WindowTest, NewWindowDefaults) {
  zelWindow w(10, 20, 110, 120);
  EXPECT_EQ(w.titleBarColor, 63);
  EXPECT_EQ(w.textColor, 15);
  EXPECT_EQ(w.boxColor, 0);
  EXPECT_STREQ(w.title, "");
  EXPECT_EQ(w.myFlags, 7);
  EXPECT_EQ(w.myOffset, VISIBLEPAGEOFFS);
  EXPECT_EQ(w.width, 100);
  EXPECT_EQ(w.height, 100);
}

TEST_F(WindowTest, DrawPaintsFrameBevelNotchesAndInactiveBar) {
  zelWindow w(0, 0, 145, 160);
  w.boxColor = 7;
  w.draw(0);
  struct Probe {
    int x, y;
    uint8_t colour;
    const char* what;
  } probes[] = {
      {0, 0, 15, "top-left corner"},      {70, 0, 15, "top edge"},
      {0, 80, 15, "left edge"},           {144, 0, 5, "top-right corner"},
      {0, 159, 5, "bottom-left corner"},  {144, 159, 5, "bottom-right"},
      {70, 159, 5, "bottom edge"},        {144, 80, 5, "right edge"},
      {1, 80, 10, "left frame"},          {143, 80, 10, "right frame"},
      {70, 1, 10, "top frame"},           {70, 158, 10, "bottom frame"},
      {2, 2, 58, "bar first pixel"},      {142, 9, 58, "bar last pixel"},
      {143, 5, 10, "frame after bar"},    {70, 10, 7, "interior under bar"},
      {2, 157, 7, "interior corner"},     {142, 157, 7, "interior corner"},
      {143, 156, 0, "size notch"},        {144, 156, 0, "size notch"},
      {141, 158, 0, "size notch"},        {141, 159, 0, "size notch"},
      {142, 156, 7, "beside size notch"}, {143, 155, 10, "above notch"},
      {3, 0, 0, "close notch"},           {3, 1, 0, "close notch"},
      {3, 2, 58, "bar over close notch"}, {0, 3, 0, "close notch"},
      {1, 3, 0, "close notch"},           {2, 3, 58, "bar over close notch"},
      {4, 0, 15, "top edge after notch"}, {0, 4, 15, "left edge after notch"},
  };
  for (const auto& p : probes)
    EXPECT_EQ(X_GET_PIX(p.x, p.y, 0), p.colour) << p.what << " at (" << p.x << ", " << p.y << ")";
  // The bar covers exactly columns 2..142 and rows 2..9.
  EXPECT_EQ(kvxtest::area(2, 2, 141, 8), std::vector<uint8_t>(141 * 8, 58));
}

TEST_F(WindowTest, TitleTextIsPrintedLiterallyInTheBarColours) {
  zelWindow w(0, 0, 145, 160);
  w.setTitle("50% off %s");
  w.showActivated(0);
  std::vector<uint8_t> expected;
  X_RECT_FILL(0, 200, 145, 210, 0, 63);
  X_PRINT_TEXT(2, 202, 0, 15, 63, "50% off %s");
  EXPECT_EQ(kvxtest::area(2, 2, 141, 8), kvxtest::area(2, 202, 141, 8));
}

// A title wider than the bar is cut at the right frame: the window covers
// everything it draws, so closing it leaves the screen as it was. A title
// that fits is drawn whole, as the kit prints it.
TEST_F(WindowTest, TitleIsCutAtTheRightFrame) {
  struct Case {
    const char* title;
    int width;
  } cases[] = {
      {"Demo zelPanel!", 100},  // 112 pixels of text in a 96-pixel bar
      {"Fits", 36},             // exactly: 32 pixels of text, bar 32
      {"Fits", 35},             // one pixel short: the last column of 's' goes
      {"Wide", 14},             // 'W' and two columns of 'i'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.title << "\" in " << c.width);
    reset(640);
    const Planes before = snapshot();
    zelWindow w(170, 50, 170 + c.width, 150);
    w.setTitle(c.title);
    w.open();
    EXPECT_EQ(differencesOutside(before, snapshot(), 170, 50, 170 + c.width, 150), 0);
    // Inside the bar: the text as the kit prints it, up to the frame.
    const int bar = c.width - 4;
    X_RECT_FILL(0, 300, 200, 300 + CHARHEIGHT, 0, 63);
    X_PRINT_TEXT(2, 300, 0, 15, 63, c.title);
    EXPECT_EQ(kvxtest::area(172, 52, bar, CHARHEIGHT), kvxtest::area(2, 300, bar, CHARHEIGHT));
    // The right frame and bevel beside the bar are untouched.
    for (int row = 52; row < 52 + CHARHEIGHT; ++row) {
      EXPECT_EQ(X_GET_PIX(170 + c.width - 2, row, 0), 10) << row;
      EXPECT_EQ(X_GET_PIX(170 + c.width - 1, row, 0), 5) << row;
    }
    w.close();
    EXPECT_EQ(differencesOutside(before, snapshot(), 0, 300, 200, 300 + CHARHEIGHT), 0);
  }
}

TEST_F(WindowTest, InactiveColoursAreFiveLessModulo256) {
  struct Case {
    uint8_t bar, text, inactiveBar, inactiveText;
  } cases[] = {{63, 15, 58, 10}, {3, 2, 254, 253}, {5, 200, 0, 195}};
  for (const auto& c : cases) {
    zelWindow w(0, 0, 60, 30);
    w.titleBarColor = c.bar;
    w.textColor = c.text;
    w.setTitle("\xdb");  // a full block: the glyph cell shows the text colour
    w.showDeActivated(0);
    EXPECT_EQ(X_GET_PIX(50, 5, 0), c.inactiveBar);
    EXPECT_EQ(X_GET_PIX(4, 5, 0), c.inactiveText);
    w.showActivated(0);
    EXPECT_EQ(X_GET_PIX(50, 5, 0), c.bar);
    EXPECT_EQ(X_GET_PIX(4, 5, 0), c.text);
  }
}

TEST_F(WindowTest, TitlesAreCopiedBounded) {
  zelWindow w(0, 0, 60, 30);
  const std::string longTitle(200, 'x');
  w.setTitle(longTitle.c_str());
  EXPECT_EQ(std::strlen(w.title), 79u);
  w.setTitle(nullptr);
  EXPECT_STREQ(w.title, "");
  // A title filled to the last byte by the application is still printed as text.
  std::memset(w.title, 'y', sizeof w.title);
  w.showActivated(0);
  EXPECT_EQ(w.title[79], 0);
}

// ---- the stack ----------------------------------------------------------------------

class StackTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    background = snapshot();
  }
  zelWindow a{0, 0, 100, 80}, b{40, 30, 140, 110}, c{80, 60, 180, 140};
  Planes background;
};

TEST_F(StackTest, OpenStacksAndActivates) {
  a.open();
  EXPECT_EQ(stack(), (std::vector<zelWindow*>{&a}));
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, &a);
  EXPECT_EQ(barColour(a), 63);
  b.open();
  EXPECT_EQ(stack(), (std::vector<zelWindow*>{&a, &b}));
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, &b);
  EXPECT_EQ(barColour(a), 58);
  EXPECT_EQ(barColour(b), 63);
  EXPECT_EQ(differencesOutside(background, snapshot(), 0, 0, 140, 110), 0);
}

TEST_F(StackTest, ShuffleSelectAndCloseSequences) {
  a.open();
  b.open();
  c.open();
  // The middle one to the top: all three redrawn, b active, c inactive.
  b.shuffleToTop();
  EXPECT_EQ(stack(), (std::vector<zelWindow*>{&a, &c, &b}));
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, &b);
  EXPECT_EQ(barColour(b), 63);
  EXPECT_EQ(barColour(c), 58);
  EXPECT_EQ(barColour(a), 58);
  // The bottom one to the top.
  a.shuffleToTop();
  EXPECT_EQ(stack(), (std::vector<zelWindow*>{&c, &b, &a}));
  EXPECT_EQ(barColour(a), 63);
  EXPECT_EQ(X_GET_PIX(99, 79, 0), 5) << "a is drawn over b";
  // Selecting c with the left button on its visible part.
  at(170, 130, 1);
  zelWindow::selectToTop();
  EXPECT_EQ(stack(), (std::vector<zelWindow*>{&b, &a, &c}));
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, &c);
  EXPECT_EQ(barColour(c), 63);
  EXPECT_EQ(barColour(a), 58);
  // Closing the middle one: raised, then taken off; the old order stays and
  // the former top is active again.
  a.close();
  EXPECT_EQ(stack(), (std::vector<zelWindow*>{&b, &c}));
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, &c);
  EXPECT_EQ(barColour(c), 63);
  EXPECT_EQ(a.myGraphicData, nullptr);
  c.close();
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, &b);
  EXPECT_EQ(barColour(b), 63);
  b.close();
  EXPECT_EQ(zelWindow::TOPWINDOW, nullptr);
  EXPECT_EQ(zelWindow::BOTTOMWINDOW, nullptr);
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, nullptr);
  // Every pixel is the background again.
  EXPECT_EQ(differencesOutside(background, snapshot(), 0, 0, 0, 0), 0);
}

TEST_F(StackTest, ShuffleOfTheTopDrawsNothing) {
  a.open();
  b.open();
  at(600, 300, 2);  // a right-button press: nothing active
  zelWindow::selectToTop();
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, nullptr);
  EXPECT_EQ(barColour(b), 58);
  const Planes before = snapshot();
  b.shuffleToTop();
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, nullptr);
  EXPECT_EQ(differencesOutside(before, snapshot(), 0, 0, 0, 0), 0);
}

TEST_F(StackTest, ShuffleInsertsAWindowThatIsNotOpen) {
  zelWindow::ACTIVEWINDOW = nullptr;
  c.shuffleToTop();  // nothing open: nothing happens
  EXPECT_EQ(zelWindow::TOPWINDOW, nullptr);
  a.open();
  b.shuffleToTop();
  EXPECT_EQ(stack(), (std::vector<zelWindow*>{&a, &b}));
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, &b);
  EXPECT_EQ(barColour(b), 63);
  b.close();
  a.close();
  EXPECT_EQ(differencesOutside(background, snapshot(), 0, 0, 0, 0), 0);
}

TEST_F(StackTest, DrawAllRedrawsAfterTheScreenWasCleared) {
  a.open();
  b.open();
  const Planes shown = snapshot();
  X_RECT_FILL(0, 0, 640, 409, 0, 0);
  paintBackground();
  zelWindow::drawAll();
  b.showActivated();
  EXPECT_EQ(differencesOutside(shown, snapshot(), 0, 0, 0, 0), 0);
}

TEST_F(StackTest, OpenCloseHideAndShowThePointer) {
  a.open();
  EXPECT_TRUE(kvx::vga().cursorShown);
  a.close();
  EXPECT_TRUE(kvx::vga().cursorShown);
}

// ---- two pages --------------------------------------------------------------------

TEST_F(WindowTest, TwoPagesStayIdentical) {
  reset(320);
  constexpr uint16_t kSecond = 16000;  // rows 200.. of the 320-wide screen
  // Two identical pictures to start with.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) X_PUT_PIX(x, y, kSecond, X_GET_PIX(x, y, 0));
  const auto bare = kvxtest::area(0, 0, 320, 200, 0);
  auto bareAgain = [&] {
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        X_PUT_PIX(x, y, 0, bare[y * 320 + x]);
        X_PUT_PIX(x, y, kSecond, bare[y * 320 + x]);
      }
  };
  HIDDENPAGEOFFS = kSecond;
  auto same = [&](const char* when) {
    EXPECT_EQ(kvxtest::area(0, 0, 320, 200, 0), kvxtest::area(0, 0, 320, 200, kSecond)) << when;
  };
  zelWindow a(0, 0, 100, 80), b(40, 30, 140, 110), c(80, 60, 180, 140);
  a.open();
  b.open();
  c.open();
  same("after open");
  EXPECT_NE(VISIBLEPAGEOFFS, HIDDENPAGEOFFS);
  a.shuffleToTop();
  same("after shuffle");
  EXPECT_EQ(barColour(a, VISIBLEPAGEOFFS), 63);
  EXPECT_EQ(barColour(c, VISIBLEPAGEOFFS), 58);
  at(5, 5, 1);
  kvxtest::TestHost& h = host();
  h.idle(3);
  step(40, 25, 1);
  step(40, 25, 0);
  a.drag();
  EXPECT_EQ(a.x, 35);
  EXPECT_EQ(a.y, 20);
  same("after drag");
  at(134, 99, 1);
  h.idle(3);
  step(150, 110, 1);
  step(150, 110, 0);
  a.size();
  EXPECT_EQ(a.width, 116);
  EXPECT_EQ(a.height, 91);
  same("after size");
  b.close();
  same("after close");
  bareAgain();  // the screen cleared to the background, then everything drawn again
  zelWindow::drawAll();
  a.showActivated();
  same("after draw all");
  a.close();
  c.close();
  same("after closing all");
  EXPECT_EQ(kvxtest::area(0, 0, 320, 200, 0), bare);
}

// ---- hit areas ----------------------------------------------------------------------

TEST_F(WindowTest, HitAreas) {
  zelWindow w(20, 30, 120, 110);  // x 20, y 30, w 100, h 80
  struct Case {
    int mx, my;
    int selected, dragArea, sizeArea, closeArea;
  } cases[] = {
      {20, 30, 1, 0, 0, 1},                            // top-left corner: close band
      {21, 34, 1, 0, 0, 1},                            // column x + 1: close band
      {24, 31, 1, 0, 0, 1},                            // row y + 1: close band
      {25, 31, 1, 0, 0, 1},                            // x + 5 still in the 6 x 6 square
      {26, 31, 1, 0, 0, 0},                            // past it
      {22, 32, 1, 1, 0, 0},                            // the inner square: title bar, not close
      {118, 40, 1, 1, 0, 0},                           // title bar's last column (x + w - 2)
      {119, 40, 1, 0, 0, 0},  {60, 40, 1, 1, 0, 0},    // y + 2 + CHARHEIGHT: one row below the drawn bar
      {60, 41, 1, 0, 0, 0},   {118, 108, 1, 0, 1, 0},  // size band: column >= x + w - 2
      {115, 108, 1, 0, 1, 0},                          // row >= y + h - 2
      {117, 107, 1, 0, 0, 0},                          // inner square of the size box
      {115, 105, 1, 0, 0, 0}, {120, 110, 1, 0, 1, 0},  // one pixel beyond the last column and row
      {121, 110, 0, 0, 0, 0}, {70, 70, 1, 0, 0, 0},    // interior
      {19, 70, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    at(c.mx, c.my, 1);
    EXPECT_EQ(w.isSelected(), c.selected) << "(" << c.mx << ", " << c.my << ")";
    EXPECT_EQ(w.isDragSelected(), c.dragArea) << "(" << c.mx << ", " << c.my << ")";
    EXPECT_EQ(w.isSizeSelected(), c.sizeArea) << "(" << c.mx << ", " << c.my << ")";
    EXPECT_EQ(w.isCloseSelected(), c.closeArea) << "(" << c.mx << ", " << c.my << ")";
  }
  // Without the flags (or the left button) nothing but the window is hit.
  at(60, 40, 2);
  EXPECT_EQ(w.isSelected(), 0);
  EXPECT_EQ(w.isDragSelected(), 0);
  w.myFlags = 0;
  at(60, 40, 1);
  EXPECT_EQ(w.isDragSelected(), 0);
  at(118, 108, 1);
  EXPECT_EQ(w.isSizeSelected(), 0);
  at(20, 30, 1);
  EXPECT_EQ(w.isCloseSelected(), 0);
  EXPECT_EQ(w.isSelected(), 1);
}

// ---- drag and size ----------------------------------------------------------------------

class DragTest : public WindowTest {
 protected:
  // Runs a drag or size from `from` by (dx, dy) and releases.
  void move(void (zelWindow::*op)(), zelWindow& w, int dx, int dy, int fromX = 160, int fromY = 100) {
    at(fromX, fromY, 1);
    host().idle(3);
    step(fromX + dx, fromY + dy, 1);
    step(fromX + dx, fromY + dy, 0);
    (w.*op)();
    while (host().pending()) X_POLL();  // the quiet polls the loop left over
  }
};

TEST_F(DragTest, DragClamps) {
  struct Case {
    int x, y, w, h, dx, dy;
    int ex, ey;
  } cases[] = {
      {100, 100, 100, 80, 30, -20, 130, 80},  // a plain move
      {20, 20, 100, 80, -30, -100, 0, 0},     // past the left and top edges
      {20, 20, 100, 80, -20, -20, 0, 0},      // exactly onto them
      {530, 300, 100, 80, 50, 50, 540, 329},  // past the right and bottom: flush with the last column/row
      {530, 300, 100, 80, 9, 28, 539, 328},   // one short of them
      {530, 300, 100, 80, 10, 29, 540, 329},  // exactly on them
  };
  for (const auto& c : cases) {
    zelWindow w(c.x, c.y, c.x + c.w, c.y + c.h);
    w.open();
    move(&zelWindow::drag, w, c.dx, c.dy);
    EXPECT_EQ(w.x, c.ex) << "from (" << c.x << ", " << c.y << ") by (" << c.dx << ", " << c.dy << ")";
    EXPECT_EQ(w.y, c.ey) << "from (" << c.x << ", " << c.y << ") by (" << c.dx << ", " << c.dy << ")";
    w.close();
  }
}

TEST_F(DragTest, DraggedWindowLooksAsIfOpenedThere) {
  const Planes bare = snapshot();
  zelWindow w(100, 100, 200, 180);
  w.setTitle("Drag me");
  w.open();
  at(120, 105, 1);
  host().idle(3);
  for (int i = 1; i <= 5; ++i) step(120 + 7 * i, 105 - 5 * i, 1);  // several steps
  step(155, 80, 0);
  w.drag();
  EXPECT_EQ(w.x, 135);
  EXPECT_EQ(w.y, 75);
  EXPECT_TRUE(kvx::vga().cursorShown);
  const Planes dragged = snapshot();
  w.close();
  EXPECT_EQ(differencesOutside(bare, snapshot(), 0, 0, 0, 0), 0) << "pixels left behind";

  paintBackground();
  zelWindow there(135, 75, 235, 155);
  there.setTitle("Drag me");
  there.open();
  EXPECT_EQ(differencesOutside(dragged, snapshot(), 0, 0, 0, 0), 0);
  there.close();
}

TEST_F(DragTest, SizeClamps) {
  struct Case {
    int x, y, w, h;
    const char* title;
    int dx, dy;
    int ew, eh;
  } cases[] = {
      {100, 100, 100, 80, "Hello", 20, 10, 120, 90},   // a plain resize
      {100, 100, 100, 80, "Hello", -80, -75, 44, 12},  // below the title width + 4 and CHARHEIGHT + 4
      {100, 100, 100, 80, "", -99, -100, 4, 12},       // an empty title: minimum width 4
      {100, 100, 30, 30, "", -150, -90, 4, 12},        // width + dx negative: the minimum, not huge
      {500, 300, 100, 80, "", 50, 50, 139, 108},       // past the limit: one short of it
      {500, 300, 100, 80, "", 40, 29, 140, 109},       // exactly on it
  };
  for (const auto& c : cases) {
    zelWindow w(c.x, c.y, c.x + c.w, c.y + c.h);
    w.setTitle(c.title);
    w.open();
    move(&zelWindow::size, w, c.dx, c.dy, 200, 150);
    EXPECT_EQ(w.x, c.x);
    EXPECT_EQ(w.y, c.y);
    EXPECT_EQ(w.width, c.ew) << c.w << " by " << c.dx;
    EXPECT_EQ(w.bWidth, (c.ew + 3) / 4);
    EXPECT_EQ(w.height, c.eh) << c.h << " by " << c.dy;
    w.close();
  }
}

TEST_F(DragTest, SizedWindowLeavesNoPixelsBehind) {
  const Planes bare = snapshot();
  zelWindow w(50, 40, 200, 160);
  w.open();
  at(198, 158, 1);
  host().idle(3);
  step(150, 120, 1);
  step(230, 170, 1);
  step(230, 170, 0);
  w.size();
  EXPECT_EQ(w.width, 182);
  EXPECT_EQ(w.height, 132);
  const Planes sized = snapshot();
  w.close();
  EXPECT_EQ(differencesOutside(bare, snapshot(), 0, 0, 0, 0), 0);
  paintBackground();
  zelWindow there(50, 40, 232, 172);
  there.open();
  EXPECT_EQ(differencesOutside(sized, snapshot(), 0, 0, 0, 0), 0);
  there.close();
}

// ---- the event step -------------------------------------------------------------------

TEST_F(WindowTest, AdvanceDragsByTheTitleBar) {
  zelWindow w(20, 20, 120, 100);
  w.open();
  kvxtest::TestHost& h = host();
  h.mouse(50, 25, 1);
  h.idle(12);  // the press is seen by the selection and hit tests before the drag starts
  step(80, 45, 1);
  step(80, 45, 0);
  while (h.pending()) zelWindow::advance();
  EXPECT_EQ(w.x, 50);
  EXPECT_EQ(w.y, 40);
  w.close();
}

TEST_F(WindowTest, AdvanceClosesOnThePressAndTheNextWindowGetsTheClick) {
  zelWindow under(0, 0, 200, 150), top(50, 50, 150, 120);
  under.open();
  top.open();
  at(50, 50, 1);  // top's close box, over `under`
  EXPECT_EQ(zelWindow::advance(), 0);
  EXPECT_EQ(stack(), (std::vector<zelWindow*>{&under}));
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, &under);
  // The button still down: the next turn selects the window below.
  zelWindow::advance();
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, &under);
  under.close();
}

TEST_F(WindowTest, PressOutsideOrRightButtonLeavesKeysToTheMainLoop) {
  zelWindow w(0, 0, 100, 80);
  w.open();
  at(300, 190, 1);
  zelWindow::advance();
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, nullptr);
  EXPECT_EQ(barColour(w), 58);
  at(300, 190, 0);
  kvx::keyboardPush('x');
  EXPECT_EQ(zelWindow::advance(), 0);
  EXPECT_TRUE(kbhit()) << "the key stays for the main loop";
  EXPECT_EQ(getch(), 'x');
  // A right-button press on the window leaves nothing active too.
  at(50, 50, 2);
  zelWindow::advance();
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, nullptr);
  // A left press inside selects it again; the next key is taken by it.
  at(50, 50, 1);
  zelWindow::advance();
  EXPECT_EQ(zelWindow::ACTIVEWINDOW, &w);
  EXPECT_EQ(barColour(w), 63);
  at(50, 50, 0);
  kvx::keyboardPush('y');
  kvx::keyboardPush('z');
  zelWindow::advance();
  EXPECT_EQ(getch(), 'z') << "one code per step";
  w.close();
}

TEST_F(WindowTest, AdvanceResetsTheClickMemoryWhenNoButtonIsDown) {
  at(0, 0, 1);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 1);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 0);
  zelWindow::advance();  // still held: no reset
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 0);
  at(0, 0, 0);
  zelWindow::advance();
  at(0, 0, 1);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 1);
}

TEST_F(WindowTest, TemporaryWindowIsDeletedOneStepAfterClose) {
  zelWindow keep(0, 0, 50, 50);
  keep.open();
  keep.close();
  EXPECT_EQ(zelWindow::KILLPOINTER, nullptr);

  // A temporary scroller owns a text: deleting it through the window base
  // releases the text as well (the sanitizer run checks).
  char* text = new char[6];
  std::memcpy(text, "hello", 6);
  auto* temp = new zelScroller(10, 10, 100, 60, text, 0);
  temp->myFlags = zelWindow::isCloseable | zelWindow::isTemporary;
  temp->open();
  at(10, 10, 1);  // its close box
  zelWindow::advance();
  EXPECT_EQ(zelWindow::KILLPOINTER, temp);
  EXPECT_EQ(zelWindow::TOPWINDOW, nullptr);
  at(10, 10, 0);
  zelWindow::advance();
  EXPECT_EQ(zelWindow::KILLPOINTER, nullptr);
}

}  // namespace

namespace {

// A reader's session through the event step alone: drag one window by its
// title bar, size another, scroll the article with keys and by holding the
// button on its bottom frame, close a window with its close box. The screen
// must then be exactly what opening the windows at their final places and in
// their final order gives, and closing everything must leave the bare
// background.
TEST_F(WindowTest, ReaderSessionThroughTheEventStep) {
  const Planes bare = snapshot();
  std::string article;
  for (int i = 0; i < 80; ++i) article += "Line " + std::to_string(i) + " of a long article text.\r\n";
  auto makeText = [&] {
    char* t = new char[article.size() + 1];
    std::memcpy(t, article.c_str(), article.size() + 1);
    return t;
  };
  zelWindow menu(0, 0, 145, 160);
  menu.setTitle("Menu");
  zelWindow box(160, 10, 260, 45);
  box.setTitle("Box");
  zelScroller reader(50, 50, 270, 161, makeText(), 0);
  reader.setTitle("Article");
  reader.myFlags = zelWindow::isDraggable;
  menu.open();
  box.open();
  reader.open();

  kvxtest::TestHost& h = host();
  auto run = [&] {
    while (h.pending()) zelWindow::advance();
  };
  // Drag the menu by its title bar (it comes to the top first).
  h.mouse(20, 5, 1);
  h.idle(12);
  step(40, 25, 1);
  step(40, 25, 0);
  run();
  // Size the box from its size box.
  h.mouse(259, 44, 1);
  h.idle(12);
  step(289, 74, 1);
  step(289, 74, 0);
  run();
  // The article: selected by a press on its interior, then page down, down.
  step(200, 120, 1);
  step(200, 120, 0);
  h.extended(81);
  h.extended(80);
  h.idle(2);
  run();
  // Hold the button on the bottom frame for a few turns.
  h.mouse(200, 160, 1);
  h.idle(8);
  h.mouse(200, 160, 0);
  h.idle(2);
  run();
  const int scrolled = reader.position;
  EXPECT_GT(scrolled, 13);
  kvxtest::writeShot(std::string(KVX_BINARY_DIR) + "/win-session.png");

  EXPECT_EQ(menu.x, 20);
  EXPECT_EQ(menu.y, 20);
  EXPECT_EQ(box.width, 130);
  EXPECT_EQ(box.height, 65);
  EXPECT_EQ(stack(), (std::vector<zelWindow*>{&menu, &box, &reader}));
  const Planes session = snapshot();

  // The same screen built directly.
  paintBackground();
  zelWindow menu2(20, 20, 165, 180);
  menu2.setTitle("Menu");
  zelWindow box2(160, 10, 290, 75);
  box2.setTitle("Box");
  zelScroller reader2(50, 50, 270, 161, makeText(), scrolled);
  reader2.setTitle("Article");
  zelWindow::TOPWINDOW = zelWindow::BOTTOMWINDOW = zelWindow::ACTIVEWINDOW = nullptr;
  menu2.open();
  box2.open();
  reader2.open();
  EXPECT_EQ(differencesOutside(session, snapshot(), 0, 0, 0, 0), 0);
  zelWindow::TOPWINDOW = zelWindow::BOTTOMWINDOW = zelWindow::ACTIVEWINDOW = nullptr;

  // Back to the session's screen and stack; close the box with its close box.
  kvx::vga().plane = session;
  zelWindow::BOTTOMWINDOW = &menu;
  zelWindow::TOPWINDOW = zelWindow::ACTIVEWINDOW = &reader;
  step(160, 10, 1);
  step(160, 10, 0);
  run();
  EXPECT_EQ(stack(), (std::vector<zelWindow*>{&menu, &reader}));
  kvxtest::writeShot(std::string(KVX_BINARY_DIR) + "/win-session-closed.png");
  reader.myFlags = zelWindow::isCloseable;
  reader.close();
  menu.close();
  EXPECT_EQ(differencesOutside(bare, snapshot(), 0, 0, 0, 0), 0) << "pixels left behind";
}

}  // namespace
