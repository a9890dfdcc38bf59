// The machine's clock and its interrupt moments.
//
// The program's clock advances by what its operations cost on the PC
// (machine.h), so it runs as fast, relative to its input, as it did there;
// the host lets real time catch up when the clock runs ahead. Input from the
// host is held back and applied only at interrupt moments: the kit's own poll
// (X_POLL, which the event step makes at its start and the drag and size
// loops at each of theirs), the retrace, a read that waits for a key, and a
// read that comes after a millisecond of reads without a moment. So a whole
// event step sees one pointer, one button state and one key, and a key
// arriving during a step reaches the next step, not the main loop's own key
// test after it.
#include "machine.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "dosfile.h"
#include "host.h"
#include "kit_state.h"
#include "vga.h"
#include "xkit.h"

namespace kvx {
namespace {

// Room for what a host hands over between two moments, so the queues never
// allocate while the program runs (and never count into its DOS heap).
constexpr size_t kHeldRoom = 512;

Machine& m() { return kit().machine; }

constexpr uint64_t kPaceEveryUs = 1000;

uint64_t nowUs() { return m().nowNs / 1000; }

void setNowUs(uint64_t us) {
  if (us > nowUs()) m().nowNs = us * 1000;
}

// A frame that is due is shown before the host may wait for real time to
// catch up: what the program drew never waits out the machine's lead.
void pace() {
  if (presentIfDue(false)) m().lastActivityUs = nowUs();
  setNowUs(host().pace(nowUs()));
  m().nextPaceUs = nowUs() + kPaceEveryUs;
}

void take() {
  DosHeapUncounted platformsOwn;  // a host reading its events allocates for itself
  Machine& s = m();
  s.incoming.clear();
  host().takeInput(nowUs(), s.incoming);
  for (const InputEvent& e : s.incoming) {
    if (e.kind == InputEvent::key) {
      if (s.heldKeys >= kPendingKeysMax) continue;
      s.held.push_back(HeldInput{e, false, nowUs()});
      ++s.heldKeys;
      continue;
    }
    const bool change = e.buttons != s.lastButtons;
    s.lastButtons = e.buttons;
    // Moves in a row are one move: only the last place counts.
    if (!change && !s.held.empty() && s.held.back().e.kind == InputEvent::pointer && !s.held.back().change) {
      s.held.back().e = e;
      continue;
    }
    s.held.push_back(HeldInput{e, change, 0});
  }
}

// Applies one step of the held input: at most one key press, and the pointer
// moves up to the next button change, or that change alone. A button change
// waits until the change before it was seen by a mouse read. Nothing passes
// an event that must wait, except that the pointer may pass a key that waits
// for room in the buffer (so a click still gets through a full buffer).
bool applyStep() {
  Machine& s = m();
  bool applied = false, keyApplied = false, keysBlocked = false, moved = false;
  for (auto it = s.held.begin(); it != s.held.end();) {
    if (it->e.kind == InputEvent::key) {
      if (keysBlocked) {  // behind a key that waits for room
        ++it;
        continue;
      }
      if (keyApplied) break;
      if (keyboardRoom() > 0) {
        if (it->e.count == 2)
          keyboardPushExtended(it->e.codes[1]);
        else
          keyboardPush(it->e.codes[0]);
        applied = keyApplied = true;
      } else if (nowUs() - it->sinceUs < kKeyRoomWaitUs) {
        keysBlocked = true;
        ++it;
        continue;
      }  // else: the buffer stayed full, dropped
      it = s.held.erase(it);
      --s.heldKeys;
      continue;
    }
    if (it->change && (moved || (!s.buttonsSeen && vga().mousePresent))) break;
    setMouseState(it->e.x, it->e.y, it->e.buttons);
    applied = true;
    const bool change = it->change;
    it = s.held.erase(it);
    if (change) {
      s.buttonsSeen = !vga().mousePresent;
      break;
    }
    moved = true;
  }
  return applied;
}

bool idleNow() {
  const Machine& s = m();
  return s.held.empty() && MOUSEBUTTONSTATUS == 0 && nowUs() >= s.lastActivityUs + kIdleAfterUs;
}

void idleWait() {
  uint64_t maxUs = kIdleWaitUs;
  if (const uint64_t due = frameDueUs()) maxUs = due > nowUs() ? std::min(maxUs, due - nowUs()) : 0;
  if (maxUs) setNowUs(host().idle(nowUs(), maxUs));
}

enum class Moment { poll, wait, retrace };

void moment(Moment kind) {
  Machine& s = m();
  s.readsNs = 0;
  pace();
  if (kind != Moment::retrace) {
    // A due frame first: shown, or settled when nothing visible changed (a
    // line printed again), so the wait below is not cut short by it.
    if (presentIfDue(false)) s.lastActivityUs = nowUs();
    if (kind == Moment::wait || idleNow()) idleWait();
  }
  take();
  if (applyStep()) s.lastActivityUs = nowUs();
  if (presentIfDue(kind == Moment::retrace)) s.lastActivityUs = nowUs();
}

}  // namespace

uint64_t machineUs() { return nowUs(); }

void charge(uint64_t ns) { m().nowNs += ns; }

// A program that polls reads the mouse globals after each poll: a button
// change applied at the last poll has been seen by now.
void interruptMoment() {
  charge(kPollNs);
  m().buttonsSeen = true;
  moment(Moment::poll);
}

void readPoint(uint64_t ns) {
  Machine& s = m();
  charge(ns);
  s.readsNs += ns;
  if (s.readsNs >= kPollingAloneUs * 1000) {
    moment(Moment::poll);
    return;
  }
  if (nowUs() >= s.nextPaceUs) {
    pace();
  } else if (presentIfDue(false)) {
    s.lastActivityUs = nowUs();
  }
}

void mouseRead() {
  readPoint(kMouseReadNs);
  m().buttonsSeen = true;
}

void waitForInput() {
  charge(kPollNs);
  moment(Moment::wait);
}

void waitForRetrace() {
  charge(kPollNs);
  setNowUs((nowUs() / kFrameUs + 1) * kFrameUs);
  moment(Moment::retrace);
}

// Built before the program's global objects (priority 101 comes before
// them and before the hosts' start-up at 102) and so destroyed after them.
__attribute__((init_priority(101))) KitState gKitState;

// Not constexpr, so the state is built at start-up in zeroed static storage,
// not written out whole into the executable.
KitState::KitState() {
  DosHeapUncounted platformsOwn;
  machine.held.reserve(kHeldRoom);
  machine.incoming.reserve(kHeldRoom);
}

void KitState::reset() {
  if (sound) sound->reset();  // first: the output stops before anything else goes
  regs = KitRegisters{};
  vga.reset();
  keyboard = Keyboard{};
  // A fresh machine that keeps the queues' room.
  std::vector<HeldInput> held = std::move(machine.held);
  std::vector<InputEvent> incoming = std::move(machine.incoming);
  held.clear();
  incoming.clear();
  machine = Machine{};
  machine.held = std::move(held);
  machine.incoming = std::move(incoming);
  display = Display{};
  buffers.frame.fill(0);
  text = KitText{};
  random = KitRandom{};
  dos = KitDos{};
  hosts.current = nullptr;
  hosts.owned.reset();
  for (void (*putBack)() : resetHooks)
    if (putBack) putBack();
}

void onKitReset(void (*putBack)()) {
  for (auto& hook : kit().resetHooks) {
    if (hook == putBack) return;
    if (!hook) {
      hook = putBack;
      return;
    }
  }
  // More libraries than places is the build's mistake: stop the first run.
  std::abort();
}

}  // namespace kvx
