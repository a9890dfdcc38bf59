// The real-time hosts' shared rules: the pacer on a clock of the test's own,
// the pointer rules and the wheel by table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "realtime.h"

using kvx::InputEvent;

namespace {

// A wall clock whose waits take no real time. Input comes at the listed
// moments; a wait ends at the first that is not yet taken (at once for one
// that came while the machine ran) and takes it, as a host holds what ended
// its wait.
class FakeClock final : public kvx::WallClock {
 public:
  explicit FakeClock(uint64_t startUs = 0) : now_(startUs) {}
  uint64_t wallUs() override { return now_; }
  void waitForInput(uint64_t us) override {
    ++waits;
    if (!input_.empty() && input_.front() <= now_ + us) {
      now_ = std::max(now_, input_.front());
      input_.pop_front();
      return;
    }
    now_ += us;
  }
  // Input every `everyUs` from `fromUs` up to `toUs`.
  void inputEvery(uint64_t everyUs, uint64_t fromUs, uint64_t toUs) {
    for (uint64_t t = fromUs; t < toUs; t += everyUs) input_.push_back(t);
  }
  void inputAt(uint64_t t) { input_.push_back(t); }
  void advance(uint64_t us) { now_ += us; }
  int waits = 0;

 private:
  uint64_t now_;
  std::deque<uint64_t> input_;
};

constexpr uint64_t kLead = 50000;

}  // namespace

// One call each, from a given wall clock and machine clock.
TEST(Pacer, OneCallByTable) {
  struct Case {
    const char* what;
    bool idle;
    uint64_t wall, machine, maxUs;
    int64_t inputAt;  // -1: none
    uint64_t returned, wallAfter;
    int waits;
  } cases[] = {
      {"behind the wall clock: catches up, no wait", false, 100000, 20000, 0, -1, 100000, 100000, 0},
      {"ahead within the lead: goes on", false, 100000, 150000, 0, -1, 150000, 100000, 0},
      {"beyond the lead: waits until the lead is left", false, 100000, 180000, 0, -1, 180000, 130000, 1},
      {"input ends that wait at once", false, 100000, 180000, 0, 110000, 180000, 110000, 1},
      {"input that came before the wait ends it at once", false, 100000, 180000, 0, 90000, 180000, 100000, 1},
      {"idle: waits the whole time", true, 100000, 120000, 100000, -1, 220000, 200000, 1},
      {"idle: input ends it", true, 100000, 120000, 100000, 130000, 150000, 130000, 1},
      {"idle behind the wall clock: catches up", true, 100000, 30000, 100000, -1, 200000, 200000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClock clock(c.wall);
    if (c.inputAt >= 0) clock.inputAt(static_cast<uint64_t>(c.inputAt));
    kvx::Pacer pacer(clock, kLead);
    EXPECT_EQ(c.idle ? pacer.idle(c.machine, c.maxUs) : pacer.pace(c.machine), c.returned);
    EXPECT_EQ(clock.wallUs(), c.wallAfter);
    EXPECT_EQ(clock.waits, c.waits);
  }
}

// A wait that input cut short is made up before input may end another: the
// next wait runs to its end through input that comes meanwhile.
TEST(Pacer, TheTimeInputCutShortIsWaitedNext) {
  FakeClock clock(0);
  kvx::Pacer pacer(clock, kLead);
  clock.inputAt(10000);
  EXPECT_EQ(pacer.pace(80000), 80000u);
  EXPECT_EQ(clock.wallUs(), 10000u);  // cut short by the input
  clock.inputEvery(2000, 12000, 60000);
  EXPECT_EQ(pacer.pace(90000), 90000u);
  EXPECT_EQ(clock.wallUs(), 40000u);  // in full: 50 ms behind the machine
  EXPECT_EQ(pacer.pace(100000), 100000u);
  EXPECT_EQ(clock.wallUs(), 42000u);  // input may end a wait again
}

// With `yieldEveryUs`, a computation that has not waited for that long gives
// the system control once, with a wait of 0.
TEST(Pacer, YieldsAfterALongComputation) {
  FakeClock clock(0);
  kvx::Pacer pacer(clock, 10000, 30000);
  uint64_t machine = 0;
  std::vector<int> waitsAt;
  for (int step = 0; step < 10; ++step) {
    clock.advance(10000);  // the program computes, slower than the machine's clock
    machine = pacer.pace(machine + 1000);
    waitsAt.push_back(clock.waits);
  }
  EXPECT_EQ(waitsAt, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3, 3}));
  EXPECT_EQ(machine, 100000u);  // caught up with the wall clock, never ahead
}

// A program in steps of machine time (a frame of the starfield, a turn of a
// hold on the scroll bar) paced for 2 s of the wall clock with input coming
// at various rates: as many steps a second as with no input, evenly spaced,
// and never more than the lead and two steps ahead.
TEST(Pacer, RealTimeHoldsWhateverInputComes) {
  struct Case {
    uint64_t stepUs, inputEveryUs;  // 0: no input
  } cases[] = {
      {14286, 0}, {14286, 5000}, {14286, 1000}, {14286, 10},
      {6000, 0},  {6000, 5000},  {6000, 200},   {400, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "step " << c.stepUs << " us, input every " << c.inputEveryUs << " us");
    FakeClock clock(0);
    if (c.inputEveryUs) clock.inputEvery(c.inputEveryUs, 0, 3000000);
    kvx::Pacer pacer(clock, kLead);
    uint64_t machine = 0, maxAhead = 0, last = 0, maxGap = 0;
    int steps = 0;
    while (clock.wallUs() < 2000000) {
      machine = pacer.pace(machine + c.stepUs);
      maxAhead = std::max(maxAhead, machine - clock.wallUs());
      if (clock.wallUs() > 500000) maxGap = std::max(maxGap, clock.wallUs() - last);
      last = clock.wallUs();
      ++steps;
    }
    const double expected = 2e6 / static_cast<double>(c.stepUs);
    const double lead =
        static_cast<double>(kLead) / static_cast<double>(c.stepUs);  // the steps run ahead at the start
    EXPECT_NEAR(steps, expected, expected * 0.02 + lead + 2);
    EXPECT_LE(maxAhead, kLead + 2 * c.stepUs);
    EXPECT_LE(maxGap, 2 * c.stepUs + 1000);
  }
}

// The pointer rules, one sequence of host events each.
TEST(PointerRules, ByTable) {
  struct Event {
    char what;  // 'm' move, 'd' down, 'u' up
    int bit, x, y;
    bool inside;
  };
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::vector<InputEvent> out;
  } cases[] = {
      {"a move to another pixel", {{'m', 0, 10, 20, true}}, {InputEvent::pointerAt(10, 20, 0)}},
      {"a move within the same pixel is not passed on",
       {{'m', 0, 10, 20, true}, {'m', 0, 10, 20, true}},
       {InputEvent::pointerAt(10, 20, 0)}},
      {"the pointer starts at (0, 0), as the kit's mouse does", {{'m', 0, 0, 0, true}}, {}},
      {"a click over the picture",
       {{'d', 1, 5, 6, true}, {'u', 1, 5, 6, true}},
       {InputEvent::pointerAt(5, 6, 1), InputEvent::pointerAt(5, 6, 0)}},
      {"a press in the letterbox is dropped", {{'d', 1, 0, 6, false}}, {}},
      {"a release counts anywhere",
       {{'d', 2, 5, 6, true}, {'u', 2, 319, 6, false}},
       {InputEvent::pointerAt(5, 6, 2), InputEvent::pointerAt(319, 6, 0)}},
      {"both buttons",
       {{'d', 1, 5, 6, true}, {'d', 2, 5, 6, true}, {'u', 1, 5, 6, true}},
       {InputEvent::pointerAt(5, 6, 1), InputEvent::pointerAt(5, 6, 3), InputEvent::pointerAt(5, 6, 2)}},
      {"a move with a button held carries it",
       {{'d', 1, 5, 6, true}, {'m', 0, 7, 6, true}},
       {InputEvent::pointerAt(5, 6, 1), InputEvent::pointerAt(7, 6, 1)}},
      {"other buttons mean nothing", {{'d', 4, 5, 6, true}, {'u', 0, 5, 6, true}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvx::PointerRules rules;
    std::vector<InputEvent> out;
    for (const Event& e : c.events) {
      if (e.what == 'm')
        rules.moved(e.x, e.y, out);
      else
        rules.button(e.bit, e.what == 'd', e.x, e.y, e.inside, out);
    }
    ASSERT_EQ(out.size(), c.out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].kind, InputEvent::pointer) << i;
      EXPECT_EQ(out[i].x, c.out[i].x) << i;
      EXPECT_EQ(out[i].y, c.out[i].y) << i;
      EXPECT_EQ(out[i].buttons, c.out[i].buttons) << i;
    }
  }
}

TEST(PointerRules, WheelNotchesBecomeCursorKeys) {
  struct Case {
    int notches;
    size_t presses;
    uint8_t scan;
  } cases[] = {{0, 0, 0}, {2, 2, 72}, {-3, 3, 80}, {1000, 100, 72}};
  for (const Case& c : cases) {
    std::vector<InputEvent> out;
    kvx::wheelInput(c.notches, out);
    ASSERT_EQ(out.size(), c.presses) << c.notches;
    for (const InputEvent& e : out) {
      EXPECT_EQ(e.kind, InputEvent::key);
      EXPECT_EQ(e.count, 2);
      EXPECT_EQ(e.codes[0], 0);
      EXPECT_EQ(e.codes[1], c.scan);
    }
  }
}
