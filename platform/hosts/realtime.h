// What every real-time host (the SDL window, the browser) shares: how the
// machine's clock is held to the wall clock, and how the pointer and the
// wheel become the machine's input. Pure logic: the wall clock and the wait
// come from the host, so tests drive them with a clock of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "host.h"

namespace kvx {

// A host's wall clock and its one way of waiting.
class WallClock {
 public:
  virtual ~WallClock() = default;
  // Microseconds since a fixed moment (the host's start).
  virtual uint64_t wallUs() = 0;
  // Waits until input comes or `us` have passed (0: gives the system control
  // once and returns). The input that ends a wait is the host's from then on,
  // held for its next takeInput and no longer pending with the system, so it
  // ends this wait only, never a later one.
  virtual void waitForInput(uint64_t us) = 0;
};

// The pacing rules:
// - the machine runs ahead of the wall clock by at most `leadUs`, so a burst
//   of drawing shows at once;
// - beyond that it waits until it is `leadUs` ahead again, so it keeps the
//   PC's pace step by step (a frame a 1/70 s, not a burst of frames and a
//   long wait);
// - input ends a wait at once, so the program sees it without delay; the
//   machine goes on from where it stood, and the time that wait fell short
//   is waited in full before input may end another, so input, however
//   often it comes, never lets the machine run away from the wall clock;
// - a machine behind the wall clock catches up to it;
// - with `yieldEveryUs` (not 0), a computation that has not waited for that
//   long gives the system control once (a browser draws and delivers events
//   only then).
class Pacer {
 public:
  Pacer(WallClock& clock, uint64_t leadUs, uint64_t yieldEveryUs = 0)
      : clock_(clock), leadUs_(leadUs), yieldEveryUs_(yieldEveryUs) {}
  // Host::pace: the clock to go on from, never earlier than machineUs.
  uint64_t pace(uint64_t machineUs);
  // Host::idle: waits for input up to maxUs; the machine's clock advances by
  // the time waited and never stays behind the wall clock.
  uint64_t idle(uint64_t machineUs, uint64_t maxUs);

 private:
  // Waits until the wall clock reads `untilUs`, or input comes (`forInput`);
  // the wall clock after it.
  uint64_t waitUntil(uint64_t untilUs, bool forInput);
  WallClock& clock_;
  uint64_t leadUs_;
  uint64_t yieldEveryUs_;
  uint64_t lastWaitUs_ = 0;
  bool owing_ = false;  // input ended a wait early, and that time is not yet waited
};

// The pointer rules: a move is passed on when it changes the pixel, a press
// only over the picture (one in the letterbox means nothing), a release
// wherever it happens (a button held out of the picture is let go); buttons
// other than the left (bit 1) and the right (bit 2) mean nothing.
class PointerRules {
 public:
  // The pointer is over pixel (x, y) of the picture (the host clamps a place
  // in the letterbox to the nearest pixel).
  void moved(int x, int y, std::vector<InputEvent>& out);
  // Button `bit` went down (`down`) or up at pixel (x, y); `inside`: over the
  // picture rather than the letterbox.
  void button(int bit, bool down, int x, int y, bool inside, std::vector<InputEvent>& out);

 private:
  void at(int x, int y, std::vector<InputEvent>& out);
  int x_ = 0, y_ = 0, buttons_ = 0;
};

// Wheel notches, away from the reader (positive) or towards (negative), as
// the presses of Up or Down that wheelToKeys makes of them.
void wheelInput(int notches, std::vector<InputEvent>& out);

}  // namespace kvx
