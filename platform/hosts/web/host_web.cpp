// The web host (a program in a browser): the page (hosts/web/page.js) draws
// the frames, hands over keys, pointer and wheel, and plays the mixed sound.
// The program runs on the page's one thread and gives the browser control
// back only where it would wait anyway: when the machine runs ahead of real
// time (pace), when it is idle, and now and then in a long computation.
// Those waits are the only Asyncify suspension points of the module.
#include "host_web.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio.h"
#include "dosfile.h"
#include "host.h"
#include "keymap.h"
#include "kit_state.h"
#include "machine.h"
#include "realtime.h"
#include "screen_text.h"
#include "web_keys.h"

// The page's side (page.js installs Module.kvxPage before the program starts).
// Sleeps up to `ms` milliseconds; input from the page ends the sleep at once.
EM_JS(void, kvx_js_sleep, (int ms),
      { Asyncify.handleSleep(function(wakeUp) { Module.kvxPage.sleep(ms, wakeUp); }); });
EM_JS(void, kvx_js_present, (const void* rgba),
      { Module.kvxPage.present(HEAPU8.subarray(rgba, rgba + 256000)); });
EM_JS(void, kvx_js_display, (int open), { Module.kvxPage.display(open); });
EM_JS(void, kvx_js_pointer_over, (int over), { Module.kvxPage.pointerOver(over); });
EM_JS(int, kvx_js_audio_start, (), { return Module.kvxPage.audioStart(); });
EM_JS(void, kvx_js_audio_stop, (), { Module.kvxPage.audioStop(); });
// The text on screen (visible pixels), one piece a line: "x y width height text".
EM_JS(void, kvx_js_text, (const char* lines, int bytes),
      { Module.kvxPage.text(UTF8ToString(lines, bytes)); });

namespace kvx::web {
namespace {

// The machine may run this far ahead of real time before it sleeps. Less
// than the window host allows: a browser shows only the last frame drawn
// before the page gives control back, so a burst of frames would be seen as
// one.
constexpr uint64_t kLeadUs = 10000;
// A computation that runs longer than this without a wait gives the browser
// control once (events, drawing, the sound's next block), then goes on.
constexpr uint64_t kYieldEveryUs = 30000;

class WebHost;
WebHost* gHost = nullptr;  // the kit owns it; the page's calls reach it here

class WebHost final : public Host, private WallClock {
 public:
  ~WebHost() override { gHost = nullptr; }  // the page may still call after the exit
  void openDisplay() override { kvx_js_display(1); }
  void closeDisplay() override {
    kvx_js_display(0);
    pointerOver(false);
  }
  void takeInput(uint64_t, std::vector<InputEvent>& out) override {
    out.insert(out.end(), queue_.begin(), queue_.end());
    queue_.clear();
  }
  uint64_t pace(uint64_t machineUs) override { return pacer_.pace(machineUs); }
  uint64_t idle(uint64_t machineUs, uint64_t maxUs) override { return pacer_.idle(machineUs, maxUs); }
  void present(const uint32_t* argb) override {
    // ARGB words to the canvas's bytes R, G, B, A.
    for (int i = 0; i < 320 * 200; ++i) {
      const uint32_t p = argb[i];
      rgba_[i] = 0xff000000u | (p & 0x0000ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16);
    }
    kvx_js_present(rgba_);
    sendText();
  }

  // Input from the page, in the order it came.
  void key(const std::vector<InputEvent>& presses) {
    queue_.insert(queue_.end(), presses.begin(), presses.end());
  }
  void wheel(int notches) { wheelInput(notches, queue_); }
  void pointer(int x, int y, bool inside, int bit, int change) {
    if (change == 0) {
      pointerOver(inside);
      pointer_.moved(x, y, queue_);
    } else {
      pointer_.button(bit, change > 0, x, y, inside, queue_);
    }
  }

 private:
  // The page mirrors the text on screen for readers that cannot see the
  // picture; it hears of it only when it changed.
  void sendText() {
    const Vga& v = vga();
    const KitRegisters& r = kit().regs;
    const TextView seen{v.text.generation, r.visiblePageOffs, r.startX, r.startY, v.lineBytes};
    if (seen == textSent_) return;
    textSent_ = seen;
    std::string lines;
    for (const VisibleText& t : visibleText(v.text, r.visiblePageOffs, v.lineBytes, r.startX, r.startY))
      lines += std::to_string(t.x) + ' ' + std::to_string(t.y) + ' ' + std::to_string(t.width) + ' ' +
               std::to_string(t.height) + ' ' + t.text + '\n';
    kvx_js_text(lines.data(), static_cast<int>(lines.size()));
  }
  struct TextView {
    uint32_t generation = ~0u;
    uint16_t page = 0, startX = 0, startY = 0, lineBytes = 0;
    bool operator==(const TextView&) const = default;
  };
  TextView textSent_;

  // The page's sleep; input from the page ends it at once and is already
  // in queue_, so it ends that sleep only.
  uint64_t wallUs() override { return static_cast<uint64_t>(emscripten_get_now() * 1000.0); }
  void waitForInput(uint64_t us) override { kvx_js_sleep(static_cast<int>((us + 999) / 1000)); }
  void pointerOver(bool over) {
    if (over == pointerHidden_) return;
    pointerHidden_ = over;
    kvx_js_pointer_over(over);
  }
  Pacer pacer_{*this, kLeadUs, kYieldEveryUs};
  PointerRules pointer_;
  std::vector<InputEvent> queue_;
  uint32_t rgba_[320 * 200] = {};
  bool pointerHidden_ = false;
};

// The page's sound output: a block of mixed frames at a time, pulled by the
// page while the program waits. One thread: the lock has nothing to guard.
class WebAudioDevice final : public AudioDevice {
 public:
  bool start() override { return kvx_js_audio_start() != 0; }
  void stop() override { kvx_js_audio_stop(); }
  void lock() override {}
  void unlock() override {}
};

constexpr int kMixFramesMax = 8192;
int16_t gMix[kMixFramesMax * 2];
float gMixOut[kMixFramesMax * 2];

}  // namespace

int run(int argc, char** argv, int (*entry)(int, char**)) {
  setAudioDevice(std::make_unique<WebAudioDevice>());
  // The kit keeps the host until its state goes, after the program's global
  // objects (their destructors may still poll).
  auto host = std::make_unique<WebHost>();
  gHost = host.get();
  setHost(std::move(host));
  dosHeapStart();
  return entry(argc, argv);
}

}  // namespace kvx::web

// Called by the page.
extern "C" {

// The page writes a key's name (KeyboardEvent.key, UTF-8, NUL-terminated)
// here before it calls kvx_web_key.
EMSCRIPTEN_KEEPALIVE char* kvx_web_key_name() {
  static char name[64];
  return name;
}

// A key press named in kvx_web_key_name; 1 when it means something to the
// console (the page then keeps it from the browser), 2 for the fullscreen
// toggle, 0 otherwise.
EMSCRIPTEN_KEEPALIVE int kvx_web_key(int mods) {
  using namespace kvx::web;
  const char* key = kvx_web_key_name();
  if (isFullscreenToggle(key, static_cast<unsigned>(mods))) return 2;
  const std::vector<kvx::InputEvent> presses = keyToInput(key, static_cast<unsigned>(mods));
  if (gHost) gHost->key(presses);
  return presses.empty() ? 0 : 1;
}

// The pointer at pixel (x, y) of the picture (`inside`: over it, not in the
// letterbox); `change` 0 a move, 1 a press, -1 a release of button `bit`.
EMSCRIPTEN_KEEPALIVE void kvx_web_pointer(int x, int y, int inside, int bit, int change) {
  if (kvx::web::gHost) kvx::web::gHost->pointer(x, y, inside != 0, bit, change);
}

// Wheel notches away from the reader (positive) or towards (negative).
EMSCRIPTEN_KEEPALIVE void kvx_web_wheel(int notches) {
  if (kvx::web::gHost) kvx::web::gHost->wheel(notches);
}

// 1 while the program waits for a key (it read or tested the keyboard in
// the last 200 ms of its clock) and has no pointer (the mouse is not
// connected: the intro and the closing picture): the page then takes a tap
// on the picture for Enter, where a touch screen has no other key. A pointer
// hidden for a moment while a window is drawn does not count.
EMSCRIPTEN_KEEPALIVE int kvx_web_waits_for_key() {
  const uint64_t now = kvx::machineUs(), read = kvx::kit().machine.lastKeyReadUs;
  return !kvx::vga().mousePresent && read != 0 && now - read < 200000 ? 1 : 0;
}

// Mixes up to 8192 stereo frames as the browser plays them: at the address
// returned, `frames` floats of the left channel, then as many of the right.
EMSCRIPTEN_KEEPALIVE float* kvx_web_mix(int frames) {
  using namespace kvx::web;
  const int n = std::clamp(frames, 0, kMixFramesMax);
  kvx::audioMix(gMix, n);
  for (int i = 0; i < n; ++i) {
    gMixOut[i] = gMix[2 * i] / 32768.0f;
    gMixOut[n + i] = gMix[2 * i + 1] / 32768.0f;
  }
  return gMixOut;
}

}  // extern "C"
