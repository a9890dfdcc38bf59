// The console keyboard: a ring of 15 codes, as the PC's BIOS buffer, and one
// pushed-back code in front of it. Every call is a polling point.
//
// When keys reach the buffer. Codes from the host are staged first and enter
// the buffer at the program's other polling points (mouse reads, retrace
// waits). A key test moves them in itself only after three key polls in a
// row with no other polling point between (a program that waits on the
// keyboard alone); a read that waits always takes them. So in a main loop
// that reads the mouse, then tests the keyboard in its event step and once
// more after it, a key is always seen
// first by the event step -- as on the PC, where the key nearly always came
// in during the loop's slow mouse calls, not in the instant between the two
// key tests.
#include <array>

#include "conio.h"
#include "host.h"
#include "xkit.h"

namespace kvx {
namespace {

struct Keyboard {
  std::array<int, 15> ring{};
  int head = 0;
  int count = 0;
  int pushedBack = -1;
  std::array<int, 15> staged{};  // arrived from the host, not yet in the ring
  int stagedCount = 0;
  int keyPollsInARow = 0;  // key tests since the last other polling point
  bool otherPollSeen = false;
};

// A key test delivers staged codes itself from this many key tests in a row
// on: counted in polls, not time, so a long idle wait inside one of them
// cannot hand a key to the second key test of a loop.
constexpr int kKeyPollsAlone = 3;

Keyboard& kb() {
  static Keyboard k;
  return k;
}

bool available() { return kb().pushedBack >= 0 || kb().count > 0; }

}  // namespace

void keyboardPush(int code) {
  Keyboard& k = kb();
  if (k.count + k.stagedCount == static_cast<int>(k.ring.size())) return;  // full: the PC beeped and dropped it
  k.staged[k.stagedCount++] = code & 0xff;
}

void keyboardDeliver() {
  Keyboard& k = kb();
  for (int i = 0; i < k.stagedCount; ++i) {
    k.ring[(k.head + k.count) % k.ring.size()] = k.staged[i];
    ++k.count;
  }
  k.stagedCount = 0;
}

void keyboardOtherPoll() {
  Keyboard& k = kb();
  k.keyPollsInARow = 0;
  k.otherPollSeen = true;
  keyboardDeliver();
}

void keyboardClear() { kb() = Keyboard{}; }

int keyboardRoom() { return static_cast<int>(kb().ring.size()) - kb().count - kb().stagedCount; }

namespace {
// The polling point of a key test.
void keyPoll() {
  pollHost(true, false);
  Keyboard& k = kb();
  if (++k.keyPollsInARow >= kKeyPollsAlone || !k.otherPollSeen) keyboardDeliver();
}
// A read that waits: the program does nothing else, every code is its.
void readPoll() {
  pollHost(true, false);
  keyboardDeliver();
}
}  // namespace

}  // namespace kvx

int kbhit() {
  kvx::keyPoll();
  return kvx::available() ? 1 : 0;
}

int getch() {
  while (!kvx::available()) kvx::readPoll();
  kvx::Keyboard& k = kvx::kb();
  if (k.pushedBack >= 0) {
    const int c = k.pushedBack;
    k.pushedBack = -1;
    return c;
  }
  const int c = k.ring[k.head];
  k.head = (k.head + 1) % static_cast<int>(k.ring.size());
  --k.count;
  return c;
}

int ungetch(int code) {
  kvx::Keyboard& k = kvx::kb();
  if (k.pushedBack >= 0) return -1;
  k.pushedBack = code & 0xff;
  return k.pushedBack;
}
