// The host behind the kit: where frames are shown, where input and time come
// from. Two hosts exist: the SDL window (kvx-mag) and the headless scripted
// replay (kvx-replay, also used by tests). Nothing outside platform/ and
// tests/ includes this.
#pragma once

#include <cstdint>

namespace kvx {

class Host {
 public:
  virtual ~Host() = default;
  // The display opens at the first X_SET_MODE and closes at X_TEXT_MODE.
  virtual void openDisplay() = 0;
  virtual void closeDisplay() = 0;
  // Takes pending input: key codes go to keyboardPush(), the pointer to
  // setMouseState(). Returns true when anything new arrived.
  virtual bool pump() = 0;
  // Monotonic time in microseconds; virtual in replay.
  virtual uint64_t nowUs() = 0;
  // Waits about `us` microseconds (replay: advances its clock).
  virtual void sleepUs(uint64_t us) = 0;
  // Shows one frame: 320 x 200 ARGB8888, pointer already composed.
  virtual void present(const uint32_t* argb) = 0;
};

// The host the kit talks to. Until one is set, a silent headless host with a
// virtual clock is used (unit tests run on it).
void setHost(Host* host);
Host& host();

// Keyboard buffer (15 codes, as the PC's); a code that does not fit is dropped.
void keyboardPush(int code);
void keyboardClear();
// Codes the buffer can still take.
int keyboardRoom();
// Mouse state as the host sees it, in pixels of the visible window.
void setMouseState(int x, int y, int buttons);

// A polling point: takes the host's events, presents a frame when one is
// due, and when nothing new arrived yields about 1 ms if `mayYield`. Every
// polling point but the keyboard's own moves staged key codes into the
// buffer (`deliversKeys`; see keyboard.cpp).
void pollHost(bool mayYield, bool deliversKeys);
// Staged key codes enter the buffer now; the second form also records that
// a polling point other than the keyboard's came.
void keyboardDeliver();
void keyboardOtherPoll();

// Ends the program from within a polling point (window closed, script ended).
[[noreturn]] void hostExit(int status);

// The entry point of the program both hosts run: the magazine.
int kvxMain(int argc, char** argv);

}  // namespace kvx
