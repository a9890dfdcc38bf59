// The kit's whole mutable state as one object: the published variables,
// video memory and DAC, keyboard buffer, machine clock and held input, the
// display, the fonts, the random generator, the DOS folder, the host, and
// (as a part that a library built on the kit attaches) the sound kits.
//
// It lives in static storage, built before the program's global objects
// (initialisation priority 101, machine.cpp) and destroyed after them, so
// those objects may draw and poll in their constructors and destructors, and
// a host may end the program from inside a polling point (hostExit): the
// state, with the host and the audio device it owns, goes last. Tests put it
// back to what a fresh process has with kit().reset().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "vga.h"
#include "xkit.h"

namespace kvx {

// The variables the program reads by name (xkit.h binds each to its field).
struct KitRegisters {
  uint16_t visiblePageOffs = 0;
  uint16_t hiddenPageOffs = 0;
  uint16_t logicalWidth = 320;
  uint16_t logicalHeight = 819;
  uint16_t startX = 0;
  uint16_t startY = 0;
  uint8_t charWidth = 8;
  uint8_t charHeight = 8;
  uint16_t mouseX = 0;
  uint16_t mouseY = 0;
  uint16_t mouseButtons = 0;
};

// The console keyboard: a ring of 15 keystrokes, as the PC's BIOS buffer (an
// entry is a code, or kExtendedKey + scan code for an extended key), the scan
// code of an extended key whose 0 was read, and one pushed-back code in front.
struct Keyboard {
  static constexpr int kExtendedKey = 0x100;
  std::array<int, 15> ring{};
  int head = 0;
  int count = 0;
  int scanWaiting = -1;
  int pushedBack = -1;
};

// Input taken from the host and not yet applied (machine.cpp).
struct HeldInput {
  InputEvent e;
  bool change = false;   // pointer: the buttons differ from the event before it
  uint64_t sinceUs = 0;  // key: when it was taken from the host
};

// The machine's clock and the input it holds back for its interrupt moments.
struct Machine {
  uint64_t nowNs = 0;
  uint64_t readsNs = 0;         // spent on reads since the last moment
  uint64_t nextPaceUs = 0;      // reads pace the host from here on
  uint64_t lastActivityUs = 0;  // input applied or a frame presented
  std::vector<HeldInput> held;  // taken from the host, not yet applied
  int heldKeys = 0;
  int lastButtons = 0;         // the buttons of the last pointer event taken
  bool buttonsSeen = true;     // a mouse read came after the last button change
  uint64_t lastKeyReadUs = 0;  // when the program last tested or read the keyboard
  std::vector<InputEvent> incoming;
};

// The host's display as the kit drives it (xkit_mode.cpp, present.cpp).
struct Display {
  bool open = false;
  uint64_t lastPresentUs = 0;
  bool everPresented = false;
  uint32_t argbGeneration = ~0u;  // the DAC generation argb was made from
};

// Buffers of the display and the drawing operations, 0 from the start (they
// lie in static storage and have no initializer, so nothing writes them
// before they are used).
struct KitBuffers {
  std::array<uint32_t, 320 * 200> frame;   // the last frame presented
  std::array<uint32_t, 256> argb;          // the DAC as ARGB
  std::array<uint8_t, 320 * 200> indices;  // scratch: the visible window
  std::array<uint8_t, 65536> row;          // scratch: one row of a copy
};

// A font in the font-resource layout (first code, height, width, glyphs).
struct KitFont {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

struct KitText {
  KitFont user;     // registered by X_REGISTER_USERFONT
  KitFont current;  // what X_PRINT_TEXT draws with
  bool currentIsUser = false;
};

// The runtime library's generator (crt_rand.h): starts at 1.
struct KitRandom {
  uint32_t state = 1;
};

struct KitDos {
  std::string folder;  // the read-only folder relative names lead into
};

// The default host: headless, silent, without input, so unit tests run the
// kit without a display.
class NullHost final : public Host {
 public:
  void openDisplay() override {}
  void closeDisplay() override {}
  void takeInput(uint64_t, std::vector<InputEvent>&) override {}
  uint64_t pace(uint64_t nowUs) override { return nowUs; }
  uint64_t idle(uint64_t nowUs, uint64_t maxUs) override { return nowUs + maxUs; }
  void present(const uint32_t*) override {}
};

struct KitHosts {
  Host* current = nullptr;      // null: the fallback
  std::unique_ptr<Host> owned;  // a host the kit was given to keep
  NullHost fallback;
};

// A part of the state that a library built on the kit keeps here (the sound
// kits): made on its first use, put back by reset, destroyed with the kit.
class KitPart {
 public:
  virtual ~KitPart() = default;
  virtual void reset() = 0;
};

struct KitState {
  KitState();
  KitState(const KitState&) = delete;
  KitState& operator=(const KitState&) = delete;

  // Everything as in a fresh process: memory 0, the DAC 0, text mode, no
  // mouse, empty keyboard, clock 0, the generator at 1, no DOS folder, the
  // fallback host, the sound kits silent with no device, and the globals of
  // the libraries on the kit as they registered (onKitReset). For tests.
  void reset();

  KitRegisters regs;
  Vga vga;
  Keyboard keyboard;
  Machine machine;
  Display display;
  KitText text;
  KitRandom random;
  KitDos dos;
  KitHosts hosts;
  std::unique_ptr<KitPart> sound;
  KitBuffers buffers;
  // What the libraries on the kit registered (onKitReset); reset keeps them.
  // A fixed table: registering allocates nothing, so it costs the program's
  // free-memory figure nothing.
  std::array<void (*)(), kKitResetHooks> resetHooks{};
};

extern KitState gKitState;
inline KitState& kit() { return gKitState; }

}  // namespace kvx
