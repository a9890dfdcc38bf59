// The text scroller: line wrapping, the line layout on screen, scrolling by
// keys, pages and frame clicks, text replacement and the modal viewer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conio.h"
#include "host.h"
#include "kvxtest.h"
#include "xkit.h"
#include "zelmouse.h"
#include "zelscrol.h"

namespace {

// A text in a new[] buffer, as the archive loader hands it over.
char* text(const std::string& s) {
  // The extra byte holds the terminating zero. The scroller takes over the buffer and releases it,
  // so each call must hand it a new one.
  char* t = new char[s.size() + 1];
  std::memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

// Lines "L00" ... separated by CR LF.
std::string numberedLines(int count) {
  // Each text line is far shorter than the window, so none wraps and the line number equals the
  // display line number. The tests use this to read a scroll position off the screen: position 13
  // shows L13 at the top.
  std::string s;
  for (int i = 0; i < count; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "L%02d\r\n", i);
    s += line;
  }
  return s;
}

// Fixture with one scroller and a fresh kit per test. The scroller is a member, so it is
// constructed before SetUp resets the kit and starts the mouse. It starts without a text and is
// not open; a test gives it a text and opens it as needed.
class ScrollerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvxtest::freshKit(640, true);
    MOUSE.init();
  }
  // The article window's geometry: width 220, height 111, n = 26, 12 lines.
  zelScroller article{50, 50, 270, 161, nullptr, 0};

  // What a display line of `s` looks like printed as n characters, drawn at
  // a scratch place below the window.
  std::vector<uint8_t> printed(const std::string& s, int n, uint8_t fg, uint8_t bg) {
    // Padding to n characters gives the full width of a display line, trailing blanks included, so
    // a comparison also finds leftovers of a longer line. Row 380 lies well below the window,
    // which ends at row 161, so printing the sample does not disturb what is compared with it.
    std::string padded = s;
    padded.resize(static_cast<size_t>(n), ' ');
    X_PRINT_TEXT(0, 380, 0, fg, bg, padded.c_str());
    return kvxtest::area(0, 380, n * 8, 8);
  }
};

TEST_F(ScrollerTest, Geometry) {
  EXPECT_EQ(article.width, 220);
  EXPECT_EQ(article.height, 111);
  // 26 characters of 8 pixels take 208 of the 220 columns, and 12 lines of 8 take 96 of the 111
  // rows. The pixel checks in the other tests use these sizes.
  EXPECT_EQ(article.charsInALine(), 26);
  EXPECT_EQ(article.linesInABox(), 12);
  EXPECT_EQ(article.myFlags, 7);
}

TEST_F(ScrollerTest, WrappingTable) {
  const std::string n26(26, 'x');
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::pair<int, int>> lines;  // (start offset, shown length) of lines 0, 1, ...
  } cases[] = {
      {"CR LF ends a line", "abc\r\ndef", {{0, 3}, {5, 3}, {8, 0}}},
      {"a lone LF is a character", "abc\ndef", {{0, 7}, {7, 0}}},
      {"a lone CR ends a line", "abc\rdef", {{0, 3}, {4, 3}}},
      {"exactly n then CR", n26 + "\rxyz", {{0, 26}, {27, 3}, {30, 0}}},
      {"exactly n then CR LF", n26 + "\r\nxyz", {{0, 26}, {28, 3}}},
      {"break at the only space at n - 3",
       std::string(23, 'a') + " " + std::string(7, 'b'),
       {{0, 23}, {24, 7}}},
      {"no space: hard cut after n", std::string(30, 'q'), {{0, 26}, {26, 4}, {30, 0}}},
      {"a space at index n", n26 + " tail", {{0, 26}, {27, 4}}},
      {"a line that fits keeps its spaces", "aa bb cc", {{0, 8}, {8, 0}}},
      {"the last of several spaces", "one two three four five six seven", {{0, 23}, {24, 9}}},
      {"an empty line between", "a\r\n\r\nb", {{0, 1}, {3, 0}, {5, 1}}},
      {"the empty text", "", {{0, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    article.newText(text(c.text));
    for (size_t k = 0; k < c.lines.size(); ++k) {
      EXPECT_EQ(article.getLine(static_cast<unsigned>(k)) - article.myText, c.lines[k].first)
          << c.what << ", line " << k;
      EXPECT_EQ(article.lineLength(static_cast<unsigned>(k)), c.lines[k].second) << c.what << ", line " << k;
    }
  }
}

// Every character of a text is either shown on a display line or is the break
// between two lines: one space, a CR or a CR LF, or nothing at a hard cut.
TEST_F(ScrollerTest, DisplayLinesCoverTheWholeText) {
  // A fixed seed gives the same twenty texts on every run, so a failing round can be repeated. The
  // unsigned product wraps at 32 bits, which is well defined.
  uint32_t seed = 1;
  auto next = [&] { return (seed = seed * 22695477u + 1u) >> 16 & 0x7fff; };
  for (int round = 0; round < 20; ++round) {
    std::string t;
    const int len = 200 + static_cast<int>(next() % 800);
    for (int i = 0; i < len; ++i) {
      const unsigned r = next() % 20;
      // Of twenty equally likely values one gives a CR, one an LF, four a space and the rest a
      // letter from g to t. Runs without a space longer than a line are thus rare but possible.
      t += r == 0 ? '\r' : r == 1 ? '\n' : r < 6 ? ' ' : static_cast<char>('a' + r);
    }
    article.newText(text(t));
    const char* end = article.myText + t.size();
    unsigned k = 0;
    for (const char* p = article.getLine(0); p != end; ++k) {
      // Each display line must use up at least one character. Without this stop, a getLine that
      // does not advance would loop for ever.
      ASSERT_LT(k, t.size()) << "round " << round << ": no progress";
      const int shown = article.lineLength(k);
      ASSERT_LE(shown, 26);
      for (int i = 0; i < shown; ++i) ASSERT_NE(p[i], '\r');
      const char* q = article.getLine(k + 1);
      // The characters between the end of one shown line and the start of the next, which are the
      // ones the reader does not see.
      const std::string gap(p + shown, q);
      EXPECT_TRUE(gap.empty() || gap == " " || gap == "\r" || gap == "\r\n")
          << "round " << round << " line " << k << ": gap of " << gap.size();
      // Nothing may be skipped only where the line is full at 26 characters or the text has ended;
      // elsewhere a break must explain why the line stops.
      EXPECT_TRUE(!gap.empty() || shown == 26 || *q == 0) << "round " << round << " line " << k;
      p = q;
    }
  }
}

TEST_F(ScrollerTest, WithoutTextThereAreNoLines) {
  EXPECT_EQ(article.getLine(0), nullptr);
  EXPECT_EQ(article.lineLength(3), 0);
}

TEST_F(ScrollerTest, LinesAreLaidOutFromTheTopLeftOfTheBox) {
  article.newText(text(numberedLines(30)));
  article.boxColor = 1;
  article.textColor = 14;
  article.open();
  for (int i = 0; i < 12; ++i) {
    char line[4];
    std::snprintf(line, sizeof line, "L%02d", i);
    const auto expected = printed(line, 26, 14, 1);
    EXPECT_EQ(kvxtest::area(53, 61 + 8 * i, 208, 8), expected) << "line " << i;
  }
  // Below the twelfth line (rows 149..156) only the interior shows.
  EXPECT_EQ(kvxtest::area(53, 157, 208, 2), std::vector<uint8_t>(416, 1));
  article.close();
}

TEST_F(ScrollerTest, PageDownTwelvePageUpThirteen) {
  article.newText(text(numberedLines(100)));
  struct Case {
    int from;
    zelScroller::direction dir;
    bool page;
    int to;
  } cases[] = {
      {0, zelScroller::down, true, 12},   {20, zelScroller::up, true, 7},   {12, zelScroller::up, true, 0},
      {0, zelScroller::up, false, 0},     {5, zelScroller::down, false, 6}, {5, zelScroller::up, false, 4},
      {95, zelScroller::down, true, 107},  // past the end: blank lines, no lower end
  };
  for (const auto& c : cases) {
    // The position is set directly, so the rows do not depend on each other. From 20 a page up
    // gives 7; from 12 it would give -1 and stops at 0. From 95 a page down gives 107, although
    // the last text line is 99.
    article.position = static_cast<int16_t>(c.from);
    if (c.page)
      article.pageMove(c.dir, 0);
    else
      article.lineMove(c.dir, 0);
    EXPECT_EQ(article.position, c.to) << "from " << c.from << (c.page ? " page " : " line ")
                                      << (c.dir == zelScroller::down ? "down" : "up");
  }
}

TEST_F(ScrollerTest, ScrollingUpAtTheTopStillRedraws) {
  article.newText(text("first\r\nsecond"));
  // Painting over the window first makes the redraw visible: the position stays 0, so only the
  // pixels can show that the text was drawn again.
  X_RECT_FILL(50, 50, 270, 161, 0, 99);
  article.lineMove(zelScroller::up, 0);
  EXPECT_EQ(article.position, 0);
  EXPECT_EQ(kvxtest::area(53, 61, 208, 8), printed("first", 26, 15, 0));
}

TEST_F(ScrollerTest, ShorterLinesWipeTheOldOnes) {
  // A full line of wide letters, so each of the 26 cells has something to wipe. The two characters
  // drawn next must be followed by 24 blanks in the box colour.
  article.newText(text(std::string(26, 'W')));
  article.drawText(0);
  article.newText(text("ab"));
  article.drawText(0);
  EXPECT_EQ(kvxtest::area(53, 61, 208, 8), printed("ab", 26, 15, 0));
}

TEST_F(ScrollerTest, NewTextGoesBackToTheStartWithoutRedraw) {
  article.newText(text(numberedLines(40)));
  article.open();
  article.pageMove(zelScroller::down, 0);
  // Taken after the page down, so the picture shows lines from 12 on. It must survive newText
  // although the position is back at 0; the caller has to redraw.
  const auto shown = kvxtest::area(50, 50, 220, 111);
  article.newText(text("another text"));  // the old one is released (the sanitizer run checks)
  EXPECT_EQ(article.position, 0);
  EXPECT_EQ(kvxtest::area(50, 50, 220, 111), shown);
  // Handing the scroller its own text keeps it.
  article.newText(article.myText);
  EXPECT_STREQ(article.myText, "another text");
  article.close();
}

TEST_F(ScrollerTest, NoTextShowsBlankLines) {
  article.boxColor = 3;
  article.open();
  EXPECT_EQ(kvxtest::area(53, 61, 208, 96), std::vector<uint8_t>(208 * 96, 3));
  article.close();
}

TEST_F(ScrollerTest, TooSmallWindowsDrawNoText) {
  struct Case {
    unsigned w, h;
  } cases[] = {{12, 60}, {100, 20}, {4, 60}};
  // Widths 12 and 4 leave no room for a character, and height 20 none for a line. The painted area
  // is larger than each window, so a single pixel drawn inside or beside it fails the test.
  for (const auto& c : cases) {
    zelScroller s(0, 0, c.w, c.h, text("some text here"), 0);
    X_RECT_FILL(0, 0, 120, 80, 0, 77);
    s.drawText(0);
    EXPECT_EQ(kvxtest::area(0, 0, 120, 80), std::vector<uint8_t>(120 * 80, 77)) << c.w << " x " << c.h;
  }
}

TEST_F(ScrollerTest, KeysScrollAndEveryOtherKeyIsIgnored) {
  article.newText(text(numberedLines(60)));
  struct Case {
    int code;  // -1: none follows
    int scan;
    int to;
  } cases[] = {
      {0, 72, 19},   {0, 80, 21},  {0, 73, 7},   {0, 81, 32},               // up, down, page up, page down
      {0, 75, 20},   {0, 77, 20},  {0, 71, 20},  {0, 79, 20}, {0, 59, 20},  // left, right, home, end, F1
      {'a', -1, 20}, {13, -1, 20}, {27, -1, 20},
  };
  // An extended key is a 0 followed by a scan code. The caller has already read the 0 and passes
  // it in; interpretKeyStroke fetches the scan code itself. For an ordinary key it must read
  // nothing more, and the Z behind it proves that.
  for (const auto& c : cases) {
    article.position = 20;
    kvx::keyboardClear();
    if (c.scan >= 0) kvx::keyboardPush(c.scan);
    kvx::keyboardPush('Z');  // must stay in the buffer
    EXPECT_EQ(article.interpretKeyStroke(static_cast<char>(c.code)), 0);
    EXPECT_EQ(article.position, c.to) << "key " << c.code << " scan " << c.scan;
    EXPECT_EQ(getch(), 'Z') << "only the scan code is read";
  }
}

TEST_F(ScrollerTest, EventStepHandsKeysToTheActiveScroller) {
  article.newText(text(numberedLines(60)));
  article.open();
  kvxtest::TestHost& h = kvxtest::testHost();
  // Page down and line down: 0 + 12 + 1 gives the 13 checked below.
  h.extended(81);
  h.extended(80);
  h.idle(2);
  for (int i = 0; i < 4; ++i) zelWindow::advance();
  EXPECT_EQ(article.position, 13);
  EXPECT_EQ(kvxtest::area(53, 61, 208, 8), printed("L13", 26, 15, 0));
  article.close();
}

TEST_F(ScrollerTest, HoldingTheButtonOnTheFramesScrollsOneLinePerTurn) {
  article.newText(text(numberedLines(60)));
  // Without the size flag the bottom right corner counts as plain frame. That matters for the
  // press at (268, 159), which lies in the size area of a window that can be sized.
  article.myFlags = zelWindow::isDraggable | zelWindow::isTemporary;  // as the magazine sets it
  article.open();
  kvx::setMouseState(150, 160, 1);  // the bottom frame's last row
  // The button is not released between turns, so each of the five turns scrolls: the frames react
  // to a held button and not to a click.
  for (int i = 0; i < 5; ++i) zelWindow::advance();
  EXPECT_EQ(article.position, 5);
  kvx::setMouseState(268, 159, 1);  // the bottom frame's far corner
  zelWindow::advance();
  EXPECT_EQ(article.position, 6);
  kvx::setMouseState(150, 51, 1);  // the top frame
  for (int i = 0; i < 2; ++i) zelWindow::advance();
  EXPECT_EQ(article.position, 4);
  kvx::setMouseState(150, 100, 1);  // the interior: nothing
  zelWindow::advance();
  EXPECT_EQ(article.position, 4);
  EXPECT_EQ(kvxtest::area(53, 61, 208, 8), printed("L04", 26, 15, 0));
  EXPECT_EQ(article.x, 50);
  EXPECT_EQ(article.y, 50);
  // The title bar's first row: one line up, then a drag.
  kvxtest::TestHost& h = kvxtest::testHost();
  h.mouse(150, 52, 1);
  // The press has to stay down for several polls, so that the frame test and the drag test both
  // still see it before the pointer moves.
  h.idle(16);
  h.mouse(170, 62, 1);
  h.idle(4);
  h.mouse(170, 62, 0);
  h.idle(2);
  while (h.pending()) zelWindow::advance();
  // The press scrolls once, from 4 to 3, and then the drag takes over and moves the window by the
  // pointer's (20, 10).
  EXPECT_EQ(article.position, 3);
  EXPECT_EQ(article.x, 70);
  EXPECT_EQ(article.y, 60);
  article.close();
}

TEST_F(ScrollerTest, ModalViewerRunsUntilEsc) {
  article.newText(text(numberedLines(60)));
  kvxtest::TestHost& h = kvxtest::testHost();
  h.extended(81);
  h.key('q');
  h.extended(80);
  h.key(27);
  h.key('x');
  // The call returns only after Esc, so all input must be queued before it. Page down adds 12, q
  // is ignored and line down adds 1, which gives 13.
  article.activate(60, 40, 0);
  EXPECT_EQ(article.position, 13);
  EXPECT_EQ(article.x, 60);
  EXPECT_EQ(article.y, 40);
  EXPECT_EQ(zelWindow::TOPWINDOW, &article) << "the window stays open";
  EXPECT_EQ(getch(), 'x') << "keys after Esc are left";
  article.close();
}

TEST_F(ScrollerTest, ModalViewerWithNewSizeAndText) {
  article.x = 10;
  article.y = 20;
  kvxtest::TestHost& h = kvxtest::testHost();
  h.extended(80);
  h.key(27);
  article.activate(100, 100, 200, 171, 0, text(numberedLines(20)));
  EXPECT_EQ(article.x, 10) << "the first corner only gives the size";
  EXPECT_EQ(article.y, 20);
  EXPECT_EQ(article.width, 100);
  EXPECT_EQ(article.bWidth, 25);
  EXPECT_EQ(article.height, 71);
  EXPECT_EQ(article.position, 1);
  EXPECT_EQ(article.charsInALine(), 11);
  // The window is at (10, 20), so with the same margins of 3 and 11 the text starts at (13, 31).
  // Eleven characters are 88 pixels wide.
  EXPECT_EQ(kvxtest::area(13, 31, 88, 8), printed("L01", 11, 15, 0));
  article.close();
}

}  // namespace
