// The machine the program runs on: its clock, what the program's operations
// cost on it, and the interrupt moments at which the host's input reaches the
// mouse globals and the keyboard buffer. See docs/platform.md, "The
// machine's clock".
#pragma once

#include <cstdint>

namespace kvx {

// What operations cost on the PC, in nanoseconds of the machine's clock.
constexpr uint64_t kMouseReadNs = 2000;  // a read of the mouse driver's state
constexpr uint64_t kKeyTestNs = 10000;   // a key test (a BIOS call)
constexpr uint64_t kKeyReadNs = 10000;   // reading a key code, pushing one back
constexpr uint64_t kPollNs = 2000;       // an explicit kit poll (X_POLL)
// Video memory. A pixel drawn or read on its own (text, pixels, lines, the
// palette's ports) takes a plane select through an I/O port and one access;
// block transfers (planar bitmaps, rows, fills with all four planes, copies
// through the latches) go plane by plane at the bus's speed, a local-bus VGA
// card's 16 MB/s. A fill or a latched copy moves four pixels per byte.
constexpr uint64_t kVgaPixelNs = 300;
constexpr uint64_t kVgaByteNs = 60;

// A read is an interrupt moment itself once the program has spent this much
// time on reads since the last moment: it is waiting on the state in a loop
// of its own (a held-button or keyboard loop). A main-loop turn begins with a
// moment and reads far less than this.
constexpr uint64_t kPollingAloneUs = 1000;
// No input, no frame and no held button for this long: the machine is idle,
// and each moment waits for input for up to kIdleWaitUs.
constexpr uint64_t kIdleAfterUs = 20000;
constexpr uint64_t kIdleWaitUs = 100000;
// A key press that finds the keyboard buffer full waits this long for room,
// then is dropped, as a full PC buffer dropped it.
constexpr uint64_t kKeyRoomWaitUs = 1000000;
// Key presses held back beyond this are dropped at once.
constexpr int kPendingKeysMax = 64;
// The mode's refresh: retrace waits end on its boundaries, frames are due at
// most this often.
constexpr uint64_t kFrameUs = 1000000 / 70;

// The machine's clock in microseconds (0 at the start of the run).
uint64_t machineUs();
// The program spent ns on an operation.
void charge(uint64_t ns);
inline void chargeVgaPixels(uint64_t n) { charge(n * kVgaPixelNs); }
inline void chargeVgaBytes(uint64_t n) { charge(n * kVgaByteNs); }

// An interrupt moment: the host's input is taken and one step of it applied
// (at most one key press, and pointer moves or one button change), a due
// frame is presented; an idle machine first waits for input.
void interruptMoment();
// A read of the mouse state or a key test that costs ns. Paces the machine
// and presents a due frame; an interrupt moment only after kPollingAloneUs of
// reads without one.
void readPoint(uint64_t ns);
// A read of the mouse state: as readPoint, and a button change applied
// before it counts as seen (a release waits until its press was seen).
void mouseRead();
// A read that waits for a key code (getch): an idle moment.
void waitForInput();
// The retrace: the clock goes on to the next frame boundary, then a moment.
void waitForRetrace();

// Frame presentation (xkit_mode.cpp): presents the visible window when it
// changed and a frame is due (`force`: at once); true when it presented.
bool presentIfDue(bool force);
// When the changed screen's next frame is due, or 0 when nothing waits.
uint64_t frameDueUs();

}  // namespace kvx
