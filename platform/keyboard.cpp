// The console keyboard: a ring of 15 codes, as the PC's BIOS buffer, and one
// pushed-back code in front of it. Codes enter the ring only at the machine's
// interrupt moments (machine.cpp); a key test costs what the BIOS call cost,
// and a read waits for a code at idle moments.
#include "conio.h"
#include "host.h"
#include "kit_state.h"
#include "machine.h"

namespace kvx {
namespace {

Keyboard& kb() { return kit().keyboard; }

bool available() { return kb().pushedBack >= 0 || kb().count > 0; }

}  // namespace

void keyboardPush(int code) {
  Keyboard& k = kb();
  if (k.count == static_cast<int>(k.ring.size())) return;  // full: the PC beeped and dropped it
  k.ring[(k.head + k.count) % k.ring.size()] = code & 0xff;
  ++k.count;
}

void keyboardClear() { kb() = Keyboard{}; }

int keyboardRoom() { return static_cast<int>(kb().ring.size()) - kb().count; }

}  // namespace kvx

int kbhit() {
  kvx::kit().machine.lastKeyReadUs = kvx::machineUs();
  kvx::readPoint(kvx::kKeyTestNs);
  return kvx::available() ? 1 : 0;
}

int getch() {
  while (!kvx::available()) {
    kvx::kit().machine.lastKeyReadUs = kvx::machineUs();
    kvx::waitForInput();
  }
  kvx::charge(kvx::kKeyReadNs);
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
  kvx::charge(kvx::kKeyReadNs);
  kvx::Keyboard& k = kvx::kb();
  if (k.pushedBack >= 0) return -1;
  k.pushedBack = code & 0xff;
  return k.pushedBack;
}
