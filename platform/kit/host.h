// The host behind the kit: where frames are shown, where input and real time
// come from. The hosts are the SDL window (platform/hosts/window/, on Linux
// and Windows), the headless scripted replay (hosts/replay/), the browser
// page (hosts/web/), the tests' TestHost (tests/support) and, until one is
// set, a silent one without input. The kit's machine (machine.h) owns the
// program's clock and applies the input; a host only hands over what it
// read and lets real time catch up with the machine. Private to platform/
// (tests reach it through kvx_platform_internals): a program sees only
// program.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "program.h"  // kvxMain, hostExit

namespace kvx {

// One piece of input as the host read it.
struct InputEvent {
  enum Kind : uint8_t { key, pointer };
  Kind kind = key;
  uint8_t count = 0;      // key: codes of one key press (1, or 2 for 0 + scan code)
  uint8_t codes[2] = {};  // key
  int x = 0, y = 0;       // pointer: pixels of the visible window
  int buttons = 0;        // pointer: the buttons held after the event (bit 0 left, bit 1 right)

  static InputEvent keyPress(int code) { return InputEvent{key, 1, {static_cast<uint8_t>(code), 0}}; }
  static InputEvent extendedKey(int scan) { return InputEvent{key, 2, {0, static_cast<uint8_t>(scan)}}; }
  static InputEvent pointerAt(int px, int py, int held) { return InputEvent{pointer, 0, {}, px, py, held}; }
};

// The status the program ends with, as far as it is known: set by hostExit
// and by a host's main when the program returns; unknown while neither has
// happened (a plain std::exit).
constexpr int kExitStatusUnknown = -1000;
void noteExitStatus(int status);
int exitStatus();

class Host {
 public:
  virtual ~Host() = default;
  // The display opens at the first X_SET_MODE and closes at X_TEXT_MODE.
  virtual void openDisplay() = 0;
  virtual void closeDisplay() = 0;
  // Appends the input that reached the host up to the machine's time nowUs,
  // in the order it came (the replay host runs its script up to then).
  virtual void takeInput(uint64_t nowUs, std::vector<InputEvent>& out) = 0;
  // The machine's clock stands at nowUs: lets real time catch up when the
  // machine runs ahead. Returns the clock to go on from (never earlier).
  virtual uint64_t pace(uint64_t nowUs) = 0;
  // Nothing is happening: waits for input for up to maxUs. Returns the clock
  // after the wait.
  virtual uint64_t idle(uint64_t nowUs, uint64_t maxUs) = 0;
  // Shows one frame: 320 x 200 ARGB8888, pointer already composed.
  virtual void present(const uint32_t* argb) = 0;
};

// The host the kit talks to. Until one is set, a silent headless host with no
// input is used (unit tests run on it). A host given as unique_ptr is the
// kit's: it lives until the kit's state is destroyed, after the program's
// global objects (which may still poll), or until another is given so.
void setHost(Host* host);
void setHost(std::unique_ptr<Host> host);
Host& host();

// The keyboard buffer (15 keystrokes, as the PC's: an extended key, 0 and its
// scan code, is one entry). The machine fills it at its interrupt moments;
// tests may fill it directly. A keystroke that does not fit is dropped.
void keyboardPush(int code);
void keyboardPushExtended(int scan);
void keyboardClear();
// Keystrokes the buffer can still take.
int keyboardRoom();
// The mouse globals, in pixels of the visible window; changed only while the
// mouse is connected (X_MOUSE_INIT).
void setMouseState(int x, int y, int buttons);

}  // namespace kvx
