// The console keyboard: a ring of 15 keystrokes, as the PC's BIOS buffer, and
// one pushed-back code in front of it. An extended key is one entry that reads
// as two codes: its 0 takes the entry out of the ring (as the runtime's read
// did) and the scan code waits for the next read. Keystrokes enter the ring
// only at the machine's interrupt moments (machine.cpp); a key test costs what
// the BIOS call cost, and a read waits for a code at idle moments.
#include "conio.h"
#include "host.h"
#include "kit_state.h"
#include "machine.h"

namespace kvx {
namespace {

Keyboard& kb() { return kit().keyboard; }

bool available() { return kb().pushedBack >= 0 || kb().scanWaiting >= 0 || kb().count > 0; }

void pushEntry(int entry) {
  Keyboard& k = kb();
  if (k.count == static_cast<int>(k.ring.size())) return;  // full: the PC beeped and dropped it
  k.ring[(k.head + k.count) % k.ring.size()] = entry;
  ++k.count;
}

}  // namespace

void keyboardPush(int code) { pushEntry(code & 0xff); }

void keyboardPushExtended(int scan) { pushEntry(Keyboard::kExtendedKey | (scan & 0xff)); }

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
  if (k.scanWaiting >= 0) {
    const int c = k.scanWaiting;
    k.scanWaiting = -1;
    return c;
  }
  const int entry = k.ring[k.head];
  k.head = (k.head + 1) % static_cast<int>(k.ring.size());
  --k.count;
  if (entry & kvx::Keyboard::kExtendedKey) {
    k.scanWaiting = entry & 0xff;
    return 0;
  }
  return entry;
}

int ungetch(int code) {
  kvx::charge(kvx::kKeyReadNs);
  kvx::Keyboard& k = kvx::kb();
  if (k.pushedBack >= 0) return -1;
  k.pushedBack = code & 0xff;
  return k.pushedBack;
}
