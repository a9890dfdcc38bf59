// The mouse wrapper: button masks, the one-shot click detector, the box test
// and the pointer image.
#include <gtest/gtest.h>

#include "host.h"
#include "kvxtest.h"
#include "vga.h"
#include "xkit.h"
#include "zelmouse.h"

namespace {

// Fixture for the tests of the global MOUSE object. SetUp gives each test a fresh 640-wide kit
// with a mouse present, so a click remembered in one test does not reach the next. state() sets
// position and button bits at once, without queueing input on the test host.
class MouseTest : public ::testing::Test {
 protected:
  void SetUp() override { kvxtest::freshKit(640, true); }
  static void state(int x, int y, int buttons) { kvx::setMouseState(x, y, buttons); }
};

TEST_F(MouseTest, StandardImageBytes) {
  const uint8_t expected[14] = {0x02, 0x07, 0x0F, 0x1F, 0x3F, 0x0C, 0x18, 0x30, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(STANDARDMOUSE[i], expected[i]) << "row " << i;
}

TEST_F(MouseTest, InitDefinesAndShowsTheStandardPointer) {
  MOUSE.init();
  // A reference, not a copy, so the checks after hide, show and remove read the state as it is
  // then.
  const auto& v = kvx::vga();
  EXPECT_TRUE(v.mousePresent);
  EXPECT_TRUE(v.cursorShown);
  EXPECT_EQ(v.cursorColor, 15);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(v.cursor[i], STANDARDMOUSE[i]);
  MOUSE.hide();
  // The second hide shows that hides are not counted: a single show is enough to bring the pointer
  // back.
  MOUSE.hide();
  EXPECT_FALSE(v.cursorShown);
  MOUSE.show();
  EXPECT_TRUE(v.cursorShown);
  MOUSE.remove();
  EXPECT_FALSE(v.mousePresent);
}

TEST_F(MouseTest, SetImageWithTheStandardBytesDrawsTheSamePointer) {
  MOUSE.beStandardMouse();
  MOUSE.display(10, 20, 0, 199, 0);
  const auto standard = kvxtest::area(10, 20, 8, 14);
  // The first picture is already copied, so the kit can be set up anew and the second pointer
  // drawn from the same starting state.
  kvxtest::freshKit(640, true);
  MOUSE.setImage(reinterpret_cast<const char*>(STANDARDMOUSE), 15);
  MOUSE.display(10, 20, 0, 199, 0);
  EXPECT_EQ(kvxtest::area(10, 20, 8, 14), standard);
  // Row 0 is .#......, row 4 ######.., row 7 ....##..
  EXPECT_EQ(kvxtest::hexArea(10, 20, 8, 9),
            "0f000000\n"
            "fff00000\n"
            "ffff0000\n"
            "fffff000\n"
            "ffffff00\n"
            "00ff0000\n"
            "000ff000\n"
            "0000ff00\n"
            "00000000\n");
}

TEST_F(MouseTest, PositionAndButtonsReadTheKitGlobals) {
  state(123, 45, 2);
  EXPECT_EQ(MOUSE.x(), 123);
  EXPECT_EQ(MOUSE.y(), 45);
  EXPECT_EQ(MOUSE.buttonStatus(), 2);
}

TEST_F(MouseTest, IsPressedReturnsTheAskedButtonsThatAreDown) {
  struct Case {
    int buttons;
    zelMouse::buttonType mask;
    int expected;
  } cases[] = {
      {3, zelMouse::eitherButton, 3}, {2, zelMouse::eitherButton, 2}, {1, zelMouse::eitherButton, 1},
      {2, zelMouse::leftButton, 0},   {3, zelMouse::rightButton, 2},  {0, zelMouse::eitherButton, 0},
  };
  // The result is the held buttons masked by the asked ones, not a plain yes or no: 3 held with
  // rightButton gives 2, and 2 held with leftButton gives 0.
  for (const auto& c : cases) {
    state(0, 0, c.buttons);
    EXPECT_EQ(MOUSE.isPressed(c.mask), c.expected) << "buttons " << c.buttons << " mask " << c.mask;
  }
}

TEST_F(MouseTest, ClickIsReportedOnceUntilReleaseIsSeen) {
  state(0, 0, 1);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 0);
  state(0, 0, 0);
  // This call returns 0 but is needed: it sees the button up, which lets the next press count as a
  // click.
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 0);
  state(0, 0, 1);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 1);
}

TEST_F(MouseTest, AddingTheRightButtonIsANewClick) {
  state(0, 0, 1);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::eitherButton), 1);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::eitherButton), 0);
  state(0, 0, 3);
  // The return value is the whole masked state, 3, and not just the newly added button, 2.
  EXPECT_EQ(MOUSE.isClicked(zelMouse::eitherButton), 3);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::eitherButton), 0);
}

TEST_F(MouseTest, ResetMakesTheHeldPressCountAgain) {
  state(0, 0, 1);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 1);
  // Reset reports no click itself. The button stays down throughout, so the 1 from the next call
  // comes from the reset and not from a new press.
  EXPECT_EQ(MOUSE.isClicked(zelMouse::reset), 0);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 1);
}

TEST_F(MouseTest, ClickMemoryIsSharedByAllMasks) {
  state(0, 0, 1);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 1);
  // Another caller asking with another mask sees the same memory.
  EXPECT_EQ(MOUSE.isClicked(zelMouse::eitherButton), 0);
  // A mask that sees nothing of the held buttons clears the memory.
  EXPECT_EQ(MOUSE.isClicked(zelMouse::rightButton), 0);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::leftButton), 1);
}

TEST_F(MouseTest, IsInBoxCountsBothCornersAndComparesUnsigned) {
  struct Case {
    int mx, my;
    int x1, y1, x2, y2;
    int expected;
  } cases[] = {
      {10, 10, 10, 10, 20, 20, 1},
      {20, 20, 10, 10, 20, 20, 1},
      {21, 15, 10, 10, 20, 20, 0},
      {15, 9, 10, 10, 20, 20, 0},
      {15, 21, 10, 10, 20, 20, 0},
      {9, 15, 10, 10, 20, 20, 0},
      // A negative lower bound wraps to a huge one: nothing is inside.
      {0, 0, -3, -3, 5, 5, 0},
  };
  for (const auto& c : cases) {
    // No button is down, so the result depends on the position alone. The rows step one pixel past
    // each of the four sides, such as x 21 against a right edge of 20.
    state(c.mx, c.my, 0);
    EXPECT_EQ(MOUSE.isInBox(c.x1, c.y1, c.x2, c.y2), c.expected)
        << "(" << c.mx << "," << c.my << ") in (" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2
        << ")";
  }
}

TEST_F(MouseTest, WithoutAMouseNothingIsEverPressed) {
  kvxtest::freshKit(640, false);
  state(100, 100, 3);
  EXPECT_EQ(MOUSE.x(), 0);
  EXPECT_EQ(MOUSE.isPressed(zelMouse::eitherButton), 0);
  EXPECT_EQ(MOUSE.isClicked(zelMouse::eitherButton), 0);
}

// Reads see the state of the last interrupt moment; input reaches it only at
// the next one (a poll here), however many reads come between.
TEST_F(MouseTest, ReadsSeeTheLastMomentsState) {
  kvxtest::TestHost& h = kvxtest::testHost();
  h.mouse(30, 40, 1);
  // Both events wait in the queue and each poll takes one: the first brings the press at x 30, the
  // second the release at x 31. The reads in between take none, so one event is still pending
  // after them.
  h.mouse(31, 41, 0);
  X_POLL();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(MOUSE.isPressed(zelMouse::leftButton), 1);
    ASSERT_EQ(MOUSE.x(), 30);
  }
  EXPECT_EQ(h.pending(), 1u);
  X_POLL();
  EXPECT_EQ(MOUSE.isPressed(zelMouse::leftButton), 0);
  EXPECT_EQ(MOUSE.x(), 31);
}

}  // namespace
