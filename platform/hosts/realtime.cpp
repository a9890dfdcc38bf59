/*
 * Paces the machine by waits on the host's clock, and turns pointer and wheel activity into input
 * events. Both pace and idle wait through waitUntil, which also notes when the last wait ended, so
 * the periodic yield counts from there.
 */
#include "realtime.h"

#include <algorithm>

#include "keymap.h"

namespace kvx {

namespace {
// A wait that ends this close to its end ran its course: timers are this coarse.
constexpr uint64_t kTimerSlackUs = 1000;
}  // namespace

uint64_t Pacer::waitUntil(uint64_t untilUs, bool forInput) {
  uint64_t wall = clock_.wallUs();
  do {
    clock_.waitForInput(untilUs > wall ? untilUs - wall : 0);
    wall = clock_.wallUs();
  } while (!forInput && wall + kTimerSlackUs < untilUs);
  lastWaitUs_ = wall;
  return wall;
}

uint64_t Pacer::pace(uint64_t machineUs) {
  uint64_t wall = clock_.wallUs();
  // With a lead of 20000, machine 100000 and wall 50000, until is 80000. Input at 60000 ends the
  // wait and sets owing_; the next wait then ignores input until the wall is within the slack of
  // its own target.
  if (machineUs > wall + leadUs_) {
    const uint64_t until = machineUs - leadUs_;
    wall = waitUntil(until, !owing_);
    owing_ = wall + kTimerSlackUs < until;
  } else {
    owing_ = false;
    if (yieldEveryUs_ && wall >= lastWaitUs_ + yieldEveryUs_) wall = waitUntil(wall, true);
  }
  return std::max(machineUs, wall);
}

uint64_t Pacer::idle(uint64_t machineUs, uint64_t maxUs) {
  const uint64_t before = clock_.wallUs();
  const uint64_t wall = waitUntil(before + maxUs, true);
  // Adding the time really waited, not maxUs, keeps an early end by input from skipping machine
  // time.
  return std::max(machineUs + (wall - before), wall);
}

void PointerRules::at(int x, int y, std::vector<InputEvent>& out) {
  x_ = x;
  y_ = y;
  out.push_back(InputEvent::pointerAt(x, y, buttons_));
}

void PointerRules::moved(int x, int y, std::vector<InputEvent>& out) {
  if (x != x_ || y != y_) at(x, y, out);
}

void PointerRules::button(int bit, bool down, int x, int y, bool inside, std::vector<InputEvent>& out) {
  if (bit != 1 && bit != 2) return;
  if (down) {
    if (!inside) return;
    buttons_ |= bit;
  } else {
    buttons_ &= ~bit;
  }
  at(x, y, out);
}

void wheelInput(int notches, std::vector<InputEvent>& out) {
  const WheelKeys w = wheelToKeys(notches);
  out.insert(out.end(), static_cast<size_t>(w.presses), InputEvent::extendedKey(w.scan));
}

}  // namespace kvx
