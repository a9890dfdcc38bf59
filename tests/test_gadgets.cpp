// Gadgets and the gadget list, on the emulated screen with scripted input.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "conio.h"
#include "gadgets.h"
#include "icon.h"
#include "kvxtest.h"
#include "xkit.h"
#include "zelmouse.h"
#include "zelpanel.h"

namespace {

using Pixel = std::function<uint8_t(int, int)>;

// One frame of w x h pixels, made through the icon file format.
animiconNode* frame(int w, int h, const Pixel& px) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = px(x, y);
  const std::vector<uint8_t> file =
      icon::encode(static_cast<int16_t>(w), static_cast<int16_t>(h), pixels.data());
  auto* node = new animiconNode();
  node->picture.useData(file.data(), file.size(), icon::normal);
  return node;
}

// A chain of frames, one solid colour each.
animiconNode* frames(std::initializer_list<uint8_t> colours, int w = 8, int h = 8) {
  animiconNode* head = nullptr;
  animiconNode* tail = nullptr;
  for (uint8_t c : colours) {
    animiconNode* n = frame(w, h, [c](int, int) { return c; });
    if (tail)
      tail->nextFrame = n;
    else
      head = n;
    tail = n;
  }
  return head;
}

// A button drawn from ready-made frames (the archive is not needed here),
// counting its status queries.
class TestButton : public button {
 public:
  TestButton(animiconNode* f, int16_t value, char key = 0, flagType fl = normal)
      : button(0, 0, key, value, "", icon::normal, nullptr, fl) {
    add(f);
  }
  int16_t status() override {
    ++queried;
    return button::status();
  }
  int queried = 0;
};

// A new kind of gadget that leaves command() alone: a check box whose status
// is its state, 1 once ticked.
class TestCheckbox : public gadget {
 public:
  explicit TestCheckbox(animiconNode* f) : gadget(0, f, normal, 0, 0) {}
  int16_t activate() override { return ticked = static_cast<int16_t>(!ticked); }
  int16_t status() override {
    if (isSelected() != 0) activate();
    return ticked;
  }
  int16_t ticked = 0;
};

class TestSwitch : public pSwitch {
 public:
  TestSwitch(animiconNode* f, char key = 0, flagType fl = normal)
      : pSwitch(0, 0, key, "", icon::normal, nullptr, fl) {
    add(f);
  }
};

void step(kvxtest::TestHost& h, int x, int y, int buttons) {
  h.mouse(x, y, buttons);
  X_POLL();
}

class Gadgets : public ::testing::Test {
 protected:
  void SetUp() override { host = &kvxtest::freshKit(640, true); }
  kvxtest::TestHost* host = nullptr;
};

TEST_F(Gadgets, ListReturnsTheFirstChosenButtonAndStopsThere) {
  TestButton a(frames({7}), 11), b(frames({7}), 22);
  gadgetList list;
  gadgetNode nb(&b, nullptr), na(&a, &nb);
  list.add(&na);
  list.draw(10, 10, 0);  // both at (10, 10): b is drawn over a, same colour
  step(*host, 12, 12, 1);
  EXPECT_EQ(list.status(), 11);
  EXPECT_EQ(a.queried, 1);
  EXPECT_EQ(b.queried, 0);
  // Held: the click was reported already, so nothing is chosen now.
  EXPECT_EQ(list.status(), 0);
  EXPECT_EQ(b.queried, 1);
}

TEST_F(Gadgets, SwitchBeforeButtonTogglesAndTheButtonIsStillReturned) {
  TestSwitch sw(frames({7, 7}), 0, gadget::touchPad);
  TestButton b(frames({7}), 18);
  gadgetList list;
  gadgetNode nb(&b, nullptr), nsw(&sw, &nb);
  list.add(&nsw);
  list.draw(20, 20, 0);
  step(*host, 21, 21, 1);
  EXPECT_EQ(list.status(), 18);
  EXPECT_EQ(sw.position, 1);
}

// Its state 1 is no command 1 (which would open the first article): the list
// queries it, gives nothing for it and goes on to the button after it.
TEST_F(Gadgets, AKindWithoutItsOwnCommandGivesNone) {
  TestCheckbox box(frames({7}));
  TestButton b(frames({7}), 18);
  gadgetList list;
  gadgetNode nb(&b, nullptr), nbox(&box, &nb);
  list.add(&nbox);
  box.draw(10, 10, 0);
  b.draw(40, 10, 0);
  step(*host, 12, 12, 1);
  EXPECT_EQ(list.status(), 0);
  EXPECT_EQ(box.ticked, 1);
  EXPECT_EQ(b.queried, 1);
  step(*host, 12, 12, 0);
  EXPECT_EQ(list.status(), 0);  // ticked, and still no command
  step(*host, 42, 12, 1);
  EXPECT_EQ(list.status(), 18);
  EXPECT_EQ(box.ticked, 1);
}

TEST_F(Gadgets, ListOfSlidersOnlyReturnsZero) {
  slider s1(0, 0, 50, 10, 0, 100, 0, 10, 25), s2(0, 20, 50, 10, 10, 20, 0, 10, 25);
  gadgetList list;
  gadgetNode n2(&s2, nullptr), n1(&s1, &n2);
  list.add(&n1);
  list.draw(0, 0, 0);
  EXPECT_EQ(s1.status(), 55);
  EXPECT_EQ(list.status(), 0);
  step(*host, 5, 5, 1);
  EXPECT_EQ(list.status(), 0);
}

TEST_F(Gadgets, ButtonPixelTestTransparentAndCoveredPixels) {
  // Colour 7 with a transparent hole at (2, 2).
  TestButton b(frame(8, 8, [](int x, int y) -> uint8_t { return x == 2 && y == 2 ? 0 : 7; }), 5);
  b.draw(40, 40, 0);
  struct Case {
    int x, y;
    bool cover;
    int16_t expected;
  } cases[] = {
      {42, 42, false, 0},  // transparent pixel
      {43, 42, false, 5},  // visible pixel
      {43, 42, true, 0},   // covered by another colour
      {48, 42, false, 0},  // column x + width: inside the box, outside the picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (c.cover ? " covered" : ""));
    b.draw(0);
    if (c.cover) X_RECT_FILL(43, 42, 44, 43, 0, 9);
    step(*host, c.x, c.y, 0);
    MOUSE.isClicked(zelMouse::reset);
    step(*host, c.x, c.y, 1);
    EXPECT_EQ(b.status(), c.expected);
  }
  // The right button over the box always answers, with bit 12 set.
  step(*host, 48, 42, 2);
  EXPECT_EQ(b.status(), 5 | 0x1000);
}

TEST_F(Gadgets, CommandKeyOnlyWhileThePointerIsOutside) {
  label l(0, 0, '!', 16, "Hello", 15, 0, gadget::normal);
  l.draw(10, 10, 0);
  step(*host, 12, 12, 0);  // inside the text box, no button
  kvx::keyboardPush('!');
  EXPECT_EQ(l.status(), 0);
  ASSERT_TRUE(kbhit());  // the key stays waiting
  step(*host, 200, 100, 0);
  EXPECT_EQ(l.status(), 16);
  EXPECT_FALSE(kbhit());
  // A key that does not match is pushed back for the next gadget.
  kvx::keyboardPush('x');
  EXPECT_EQ(l.status(), 0);
  ASSERT_TRUE(kbhit());
  EXPECT_EQ(getch(), 'x');
}

// Command character 0 means no command key. An extended key arrives as 0 and
// its scan code; a keyless gadget must neither take the 0 nor read at all.
TEST_F(Gadgets, GadgetsWithoutCommandKeyLeaveExtendedKeysWaiting) {
  TestSwitch sw(frames({7, 8}));
  TestButton b(frames({7}), 31);
  label l(0, 0, 0, 32, "Lbl", 15, 0, gadget::normal);
  TestSwitch keyed(frames({7, 8}), 'P');  // 'P' is 80, the scan code of Down
  gadgetList list;
  gadgetNode nk(&keyed, nullptr), nl(&l, &nk), nb(&b, &nl), nsw(&sw, &nb);
  list.add(&nsw);
  list.draw(100, 100, 0);
  step(*host, 0, 0, 1);  // the left button held outside every gadget
  kvx::keyboardPush(0);
  kvx::keyboardPush(80);
  EXPECT_EQ(list.status(), 0);
  EXPECT_EQ(sw.position, 0);
  EXPECT_EQ(keyed.position, 0) << "the scan code was read on its own";
  ASSERT_TRUE(kbhit());
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 80);
  EXPECT_FALSE(kbhit());
}

TEST_F(Gadgets, LabelBoxRightButtonAndEmptyText) {
  label l(0, 0, 0, 16, "Ab", 1, 47, gadget::normal);
  l.draw(10, 10, 0);
  // Text drawn with its background: cell (10..25, 10..17) holds only 1 and 47.
  for (uint8_t p : kvxtest::area(10, 10, 16, 8)) EXPECT_TRUE(p == 1 || p == 47);
  step(*host, 26, 18, 2);  // both corners of the box count as inside
  EXPECT_EQ(l.status(), 4112);
  step(*host, 27, 18, 2);
  EXPECT_EQ(l.status(), 0);

  label empty(0, 0, 0, 3, "", 15, 0, gadget::normal);
  empty.draw(30, 30, 0);
  step(*host, 30, 30, 2);
  EXPECT_EQ(empty.status(), 3 | 0x1000);
  step(*host, 31, 30, 2);
  EXPECT_EQ(empty.status(), 0);
}

TEST_F(Gadgets, SliderValues) {
  struct Case {
    int16_t width, minimum, maximum, position, expected;
  } cases[] = {
      {50, 0, 100, 25, 55}, {50, 0, 100, 45, 100}, {50, 0, 100, 0, 0}, {50, -100, 0, 1, -97},
      {50, 100, 0, 45, 0},  {50, 100, 0, 0, 100},  {12, 0, 21, 5, 14},  // 5/7 rounded to 64 bits lies just
                                                                        // below the exact quotient
  };
  for (const Case& c : cases) {
    slider s(0, 0, c.width, 10, c.minimum, c.maximum, 0, 10, 25);
    s.position = c.position;
    EXPECT_EQ(s.value(), c.expected) << c.width << " " << c.minimum << ".." << c.maximum << " @"
                                     << c.position;
  }
  slider fresh(0, 0, 50, 10, 0, 100, 0, 10, 25);
  EXPECT_EQ(fresh.position, 25);
}

#if (defined(__i386__) || defined(__x86_64__)) && LDBL_MANT_DIG == 64
#define KVX_X87 1
// The slider's value as the x87 computes it in extended precision: the
// reference for the integer arithmetic the slider uses.
int16_t x87SliderValue(int position, int travel, int minimum, int maximum) {
  volatile long double quotient = static_cast<long double>(position) / static_cast<long double>(travel);
  volatile long double scaled = quotient * static_cast<long double>(maximum - minimum);
  volatile long double result = scaled + static_cast<long double>(minimum);
  return static_cast<int16_t>(static_cast<long long>(result));
}
#endif

// Every position a slider can hold (the whole 16-bit field: the travel, the
// fresh position of a slider 6 to 8 wide that lies past it, and beyond)
// against the x87, for a table of widths and limits.
TEST_F(Gadgets, SliderValueEqualsX87ForEveryPosition) {
#ifndef KVX_X87
  GTEST_SKIP() << "long double is not the x87 format here";
#else
  struct Config {
    int16_t width, minimum, maximum;
  } configs[] = {
      {50, 0, 100},   // the magazine's demonstration panel
      {100, 0, 100},  // the demo program's
      {12, 0, 21},    // 5/7 rounds below the exact quotient
      {6, 0, 1},      // a travel of 1 and a range of 1
      {50, 0, 1},
      {50, -1, 0},
      {50, -100, 0},
      {1000, -12345, 321},
      {6, -32768, 32767},       // the fresh position 3 of travel 1 wraps past the 16 bits
      {8, 32767, -32768},       // reversed
      {32767, -32768, 32767},   // the widest travel and range
      {32767, 32767, -32768},   // reversed
      {32767, -32768, -32767},  // negative throughout
  };
  for (const Config& c : configs) {
    slider s(0, 0, c.width, 10, c.minimum, c.maximum, 0, 10, 25);
    int mismatches = 0;
    for (int p = INT16_MIN; p <= INT16_MAX; ++p) {
      s.position = static_cast<int16_t>(p);
      const int16_t expected = x87SliderValue(p, c.width - 5, c.minimum, c.maximum);
      if (s.value() != expected && mismatches++ == 0)
        ADD_FAILURE() << "width " << c.width << ", " << c.minimum << ".." << c.maximum << " at " << p << ": "
                      << s.value() << ", x87 " << expected;
    }
    EXPECT_EQ(mismatches, 0) << "width " << c.width << ", " << c.minimum << ".." << c.maximum;
  }
#endif
}

TEST_F(Gadgets, SliderDrawingAndClamps) {
  slider s(0, 0, 20, 10, 0, 100, 36, 10, 47);
  s.draw(30, 30, 0);
  EXPECT_EQ(X_GET_PIX(30, 30, 0), 15);  // top-left light
  EXPECT_EQ(X_GET_PIX(50, 30, 0), 5);   // right edge on column x + w, dark
  EXPECT_EQ(X_GET_PIX(50, 39, 0), 5);
  EXPECT_EQ(X_GET_PIX(49, 39, 0), 5);            // bottom edge
  EXPECT_EQ(X_GET_PIX(30, 39, 0), 5);            // bottom-left ends dark
  EXPECT_EQ(X_GET_PIX(32, 32, 0), 47);           // indicator from x + 2 ...
  EXPECT_EQ(X_GET_PIX(30 + 10 + 2, 32, 0), 47);  // ... to x + position + 2
  EXPECT_EQ(X_GET_PIX(30 + 10 + 3, 32, 0), 36);  // groove after it
  EXPECT_EQ(X_GET_PIX(31, 31, 0), 10);           // border between frame and groove

  step(*host, 30, 35, 1);
  EXPECT_EQ(s.status(), 0);
  EXPECT_EQ(s.position, 0);  // column x clamps from -1
  step(*host, 50, 35, 1);
  EXPECT_EQ(s.status(), 100);
  EXPECT_EQ(s.position, 15);
  // The groove shows the position of the step before (0): drawn one step late.
  EXPECT_EQ(X_GET_PIX(34, 32, 0), 36);
}

TEST_F(Gadgets, SwitchCyclesAndSharedKeyTogglesOnlyTheFirst) {
  TestSwitch a(frames({1, 2, 3}), 'k'), b(frames({1, 2}), 'k');
  gadgetList list;
  gadgetNode nb(&b, nullptr), na(&a, &nb);
  list.add(&na);
  list.draw(100, 100, 0);
  step(*host, 0, 0, 0);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    kvx::keyboardPush('k');
    list.status();
    seen.push_back(a.position);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(X_GET_PIX(100, 100, 0), 2);  // frame 1 shown
  // Not selected: status still reports the state.
  EXPECT_EQ(a.status(), 1);

  TestSwitch single(frames({4}), 's');
  kvx::keyboardPush('s');
  EXPECT_EQ(single.status(), 0);
}

TEST_F(Gadgets, InputLineMaskTable) {
  struct Case {
    inputLine::maskType mask;
    int k;
    bool accepted;
  } cases[] = {
      {inputLine::numbers, '5', true},      {inputLine::numbers, 'a', false},
      {inputLine::numbers, ' ', false},     {inputLine::letters, 'Z', true},
      {inputLine::letters, '5', false},     {inputLine::symbols, ' ', true},
      {inputLine::symbols, '_', true},      {inputLine::symbols, '~', true},
      {inputLine::symbols, 200, false},     {inputLine::symbols, 'a', false},
      {inputLine::all, '@', true},          {inputLine::all, 0, false},
      {inputLine::alphanumeric, 'K', true}, {inputLine::alphanumeric, '/', false},
  };
  for (const Case& c : cases) EXPECT_EQ(inputLine::accepts(c.mask, c.k), c.accepted) << c.mask << " " << c.k;
}

TEST_F(Gadgets, InputLineEditing) {
  struct Case {
    const char* initial;
    std::vector<int> keys;
    const char* expected;
    int16_t position;
  } cases[] = {
      {"abc", {13}, "abc", 0},  // Enter keeps the text
      {"", {8, 8, 27}, "", 0},  // Backspace on empty
      {"ab", {8, 'x', 27}, "ax", 0},
      {"abcdefghijklmno", {13}, "abcdefghijklmno", 4},  // 15 in a 10-wide field
      {"", {0, 75, 13}, "K", 0},                        // Left arrow: the scan code as 'K'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial);
    inputLine in(0, 0, 80, 1, 15, c.initial, inputLine::all);
    in.draw(10, 10, 0);
    for (int k : c.keys) host->key(k);
    in.activate();
    EXPECT_STREQ(in.contents, c.expected);
    EXPECT_EQ(in.position, c.position);
  }
}

TEST_F(Gadgets, InputLineLimitAndViewWhileTyping) {
  inputLine in(0, 0, 80, 1, 15, "", inputLine::letters);
  in.draw(0, 0, 0);
  for (int i = 0; i < 76; ++i) host->key('a' + i % 26);
  host->key(13);
  in.activate();
  EXPECT_EQ(std::strlen(in.contents), 75u);

  // The 10th character: the view moves so the mark sits in the last column.
  inputLine view(0, 0, 80, 1, 15, "abcdefghi", inputLine::letters);
  view.draw(0, 0, 0);
  host->key('j');
  host->key(27);
  view.activate();
  EXPECT_EQ(view.position, 0);  // after editing: p - n, with p = 9
  EXPECT_STREQ(view.contents, "abcdefghij");
  // '%' is shown literally.
  inputLine pct(0, 0, 80, 1, 15, "%d%s", inputLine::all);
  pct.draw(0, 50, 0);
  std::vector<uint8_t> drawn = kvxtest::area(0, 50, 32, 8);
  X_RECT_FILL(0, 50, 80, 58, 0, 1);
  X_BGPRINTF(0, 50, 0, 15, 1, "%d%s");
  EXPECT_EQ(drawn, kvxtest::area(0, 50, 32, 8));
}

class Panels : public Gadgets {};

TEST_F(Panels, FlagsDrawAndKeys) {
  zelPanel p(10, 10, 110, 110);
  EXPECT_EQ(p.myFlags, 6);
  label l(2, 10, 0, 7, "Hi", 15, 0, gadget::normal);
  gadgetNode nl(&l, nullptr);
  p.add(&nl);
  p.open();
  MOUSE.init();
  EXPECT_EQ(l.x, 12);
  EXPECT_EQ(l.y, 20);
  EXPECT_EQ(X_GET_PIX(12, 20, 0) == 15 || X_GET_PIX(12, 20, 0) == 0, true);
  // A key while the panel is active is consumed and ignored.
  host->key('q');
  EXPECT_EQ(zelWindow::advance(), 0);
  EXPECT_FALSE(kbhit());
  // A press on the label returns its number; on no gadget, 0.
  host->mouse(13, 21, 1);
  EXPECT_EQ(zelWindow::advance(), 7);
  host->mouse(13, 21, 0);
  zelWindow::advance();
  host->mouse(60, 80, 1);
  EXPECT_EQ(zelWindow::advance(), 0);
  host->mouse(60, 80, 0);
  zelWindow::advance();
  // Through the gadget-list base too.
  gadgetList& asList = p;
  host->mouse(13, 21, 1);
  X_POLL();
  EXPECT_EQ(asList.status(), 7);
  host->mouse(13, 21, 0);
  X_POLL();
  p.close();
  MOUSE.remove();
}

TEST_F(Panels, DragActivatesNoGadget) {
  zelPanel p(10, 10, 110, 110);
  label l(2, 10, 0, 7, "Hi", 15, 0, gadget::touchPad);
  gadgetNode nl(&l, nullptr);
  p.add(&nl);
  p.open();
  MOUSE.init();
  // Press on the title bar, drag by (40, 30) so the label passes under the
  // pointer position, release; the list is asked only after the release.
  // Every read of the mouse is a polling point that takes one step, so each
  // state is held for a few steps.
  for (int i = 0; i < 30; ++i) host->mouse(50, 13, 1);
  for (int i = 0; i < 5; ++i) host->mouse(70, 30, 1);
  for (int i = 0; i < 5; ++i) host->mouse(90, 43, 1);
  host->mouse(90, 43, 0);
  EXPECT_EQ(zelWindow::advance(), 0);
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 40);
  p.close();
  MOUSE.remove();
}

}  // namespace
