// The SDL window host: a resizable 4:3 window opened at the first mode set,
// sharp scaling (whole-factor nearest upscale, then smooth to the window),
// the pointer mapped straight into the 320 x 200 picture.
#include "host_window.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "win32.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "audio.h"
#include "dosfile.h"
#include "host.h"
#include "startup.h"
#include "xkit.h"

namespace kvx::window {
namespace {

// Measurement probe, on when KVX_PROBE names a file: one line per input
// taken ("input NS") and per frame presented ("present NS WIDTH LIT HASH":
// the logical screen width, the pixels that are not black and a hash of the
// frame), NS on the system clock, so a script can set them against the
// moment it started the program; a present after an input also gets
// "latency US" from the input to the end of that present.
class Probe {
 public:
  Probe() {
    if (const char* path = std::getenv("KVX_PROBE")) file_ = std::fopen(path, "w");
  }
  bool on() const { return file_ != nullptr; }
  void input() {
    if (!file_) return;
    const uint64_t t = ns();
    std::fprintf(file_, "input %llu\n", static_cast<unsigned long long>(t));
    if (!inputPending_) inputNs_ = t;
    inputPending_ = true;
  }
  void presented(const uint32_t* argb) {
    if (!file_) return;
    const uint64_t t = ns();
    uint64_t hash = 1469598103934665603ull;
    int lit = 0;
    for (int i = 0; i < 320 * 200; ++i) {
      hash = (hash ^ (argb[i] & 0xffffffu)) * 1099511628211ull;
      lit += (argb[i] & 0xffffffu) != 0;
    }
    std::fprintf(file_, "present %llu %u %d %016llx\n", static_cast<unsigned long long>(t),
                 static_cast<unsigned>(SCRNLOGICALPIXELWIDTH), lit, static_cast<unsigned long long>(hash));
    if (inputPending_)
      std::fprintf(file_, "latency %llu\n", static_cast<unsigned long long>((t - inputNs_) / 1000));
    inputPending_ = false;
    std::fflush(file_);
  }

 private:
  static uint64_t ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
  }
  std::FILE* file_ = nullptr;
  bool inputPending_ = false;
  uint64_t inputNs_ = 0;
};

// The machine may run this far ahead of real time before it waits: a burst
// of drawing (a picture decoded, the window stack redrawn) shows at once.
constexpr uint64_t kLeadUs = 50000;

class WindowHost final : public Host {
 public:
  void openDisplay() override;
  void closeDisplay() override;
  [[noreturn]] void closedByReader();
  void takeInput(uint64_t nowUs, std::vector<InputEvent>& out) override;
  uint64_t pace(uint64_t machineUs) override { return pacer_.pace(machineUs); }
  uint64_t idle(uint64_t machineUs, uint64_t maxUs) override { return pacer_.idle(machineUs, maxUs); }
  void present(const uint32_t* argb) override;

 private:
  // Shows frame_ in the window: all of it (`all`: exposed, resized, the first
  // frame), else the rows flagged in changed_.
  void render(bool all);
  // A mouse position in window coordinates as a pixel of the picture.
  bool mapMouse(int wx, int wy, int& x, int& y);
  void setCursorOverPicture(bool over);

  SdlClock clock_;
  Pacer pacer_{clock_, kLeadUs};
  SDL_Window* window_ = nullptr;
  Scaler scaler_;
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(320 * 200, 0xff000000u);
  bool changed_[200] = {};
  std::vector<uint32_t> staging_;  // the viewport, for a window surface of another pixel format
  PointerRules pointer_;
  bool cursorHidden_ = false;
  Probe probe_;
};

void WindowHost::openDisplay() {
  if (window_) return;
  window_ = SDL_CreateWindow(startup::program().title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kDefaultWidth, kDefaultHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_ || !SDL_GetWindowSurface(window_)) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", startup::names().name, SDL_GetError());
    hostExit(1);
  }
  SDL_StartTextInput();
#ifdef _WIN32
  win32::fineTimer(true);
#endif
  scaler_ = Scaler{};
  render(true);
}

// The reader closed the window (the window manager's close, Alt+F4, a
// signal): the window goes at once, the sound fades out, and the program
// ends without its exit handlers. Closing the audio device there waits for
// the sound server, with PulseAudio up to two seconds soon after the stream
// opened; the system closes it as well when the process ends.
void WindowHost::closedByReader() {
  closeDisplay();
  audioFadeOut();
  std::fflush(nullptr);
  noteExitStatus(0);
#ifdef _WIN32
  (void)win32::errorText();  // removes the file that stands in for stderr without a console
#endif
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();  // the check the exit handlers would have made
#endif
  std::_Exit(0);
}

void WindowHost::closeDisplay() {
  if (!window_) return;
  SDL_StopTextInput();
#ifdef _WIN32
  win32::fineTimer(false);
#endif
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  SDL_ShowCursor(SDL_ENABLE);
  cursorHidden_ = false;
}

// The window's own surface, in software: the scaler writes the rows that
// changed and only those reach the display.
void WindowHost::render(bool all) {
  SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
  if (!surface) return;
  const Viewport v = letterbox(surface->w, surface->h);
  if (!(v == scaler_.viewport())) {
    scaler_.setViewport(v);
    all = true;
  }
  if (v.w <= 0 || v.h <= 0) return;
  if (all) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    scaler_.invalidate();
  }
  const bool direct = (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                       surface->format->format == SDL_PIXELFORMAT_ARGB8888) &&
                      surface->pitch % 4 == 0;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  Scaler::Rows rows;
  if (direct) {
    auto* base =
        static_cast<uint32_t*>(surface->pixels) + static_cast<size_t>(v.y) * (surface->pitch / 4) + v.x;
    rows = scaler_.scale(frame_.data(), changed_, base, surface->pitch / 4);
  } else {
    staging_.resize(static_cast<size_t>(v.w) * v.h);
    rows = scaler_.scale(frame_.data(), changed_, staging_.data(), v.w);
    if (rows.last > rows.first)
      SDL_ConvertPixels(
          v.w, rows.last - rows.first, SDL_PIXELFORMAT_ARGB8888,
          staging_.data() + static_cast<size_t>(rows.first) * v.w, v.w * 4, surface->format->format,
          static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(v.y + rows.first) * surface->pitch +
              v.x * surface->format->BytesPerPixel,
          surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  std::fill(std::begin(changed_), std::end(changed_), false);
  if (all) {
    SDL_UpdateWindowSurface(window_);
  } else if (rows.last > rows.first) {
    const SDL_Rect r{v.x, v.y + rows.first, v.w, rows.last - rows.first};
    SDL_UpdateWindowSurfaceRects(window_, &r, 1);
  }
}

void WindowHost::present(const uint32_t* argb) {
  for (int j = 0; j < 200; ++j) {
    uint32_t* row = frame_.data() + j * 320;
    if (std::memcmp(row, argb + j * 320, 320 * 4) == 0) continue;
    std::memcpy(row, argb + j * 320, 320 * 4);
    changed_[j] = true;
  }
  render(false);
  if (probe_.on()) probe_.presented(argb);
}

bool WindowHost::mapMouse(int wx, int wy, int& x, int& y) {
  // Mouse events come in window coordinates, the viewport in output pixels.
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetWindowSizeInPixels(window_, &ow, &oh);
  const int px = ww > 0 ? static_cast<int>(int64_t{wx} * ow / ww) : wx;
  const int py = wh > 0 ? static_cast<int>(int64_t{wy} * oh / wh) : wy;
  return windowToScreen(scaler_.viewport(), px, py, x, y);  // where the picture is drawn
}

void WindowHost::setCursorOverPicture(bool over) {
  if (over == cursorHidden_) return;
  SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
  cursorHidden_ = over;
}

void WindowHost::takeInput(uint64_t /*nowUs*/, std::vector<InputEvent>& out) {
  const size_t before = out.size();
  SDL_Event e;
  while (clock_.nextEvent(e)) {
    switch (e.type) {
      case SDL_QUIT:
        closedByReader();
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closedByReader();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          render(true);
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) setCursorOverPicture(false);
        break;
      case SDL_KEYDOWN: {
        const uint16_t mod = e.key.keysym.mod;
        if (isFullscreenToggle(e.key.keysym.sym, mod)) {
          if (!e.key.repeat) {
            const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
          }
          break;
        }
        const KeyCodes k = keyToCodes(e.key.keysym.sym, mod);
        if (k.count == 1) out.push_back(InputEvent::keyPress(k.code[0]));
        if (k.count == 2) out.push_back(InputEvent::extendedKey(k.code[1]));
        break;
      }
      case SDL_TEXTINPUT:
        for (uint8_t c : textToCodes(e.text.text)) out.push_back(InputEvent::keyPress(c));
        break;
      case SDL_MOUSEWHEEL:
        wheelInput(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y, out);
        break;
      case SDL_MOUSEMOTION: {
        int x = 0, y = 0;
        setCursorOverPicture(mapMouse(e.motion.x, e.motion.y, x, y));
        pointer_.moved(x, y, out);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int bit = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2 : 0;
        int x = 0, y = 0;
        const bool inside = mapMouse(e.button.x, e.button.y, x, y);
        pointer_.button(bit, e.type == SDL_MOUSEBUTTONDOWN, x, y, inside, out);
        break;
      }
      default:
        break;
    }
  }
  if (out.size() > before && probe_.on()) probe_.input();
}

// Sends what is written to stderr to /dev/null while it lives.
class QuietStderr {
 public:
#ifdef _WIN32
  QuietStderr() : saved_(_dup(2)) {
    std::fflush(stderr);
    const int null = _open("NUL", _O_WRONLY);
    if (saved_ >= 0 && null >= 0) _dup2(null, 2);
    if (null >= 0) _close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    _dup2(saved_, 2);
    _close(saved_);
  }
#else
  QuietStderr() : saved_(::dup(2)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
  }
#endif
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

// The display the environment names, for messages.
std::string displayNamed() {
  if (const char* x = std::getenv("DISPLAY"); x && *x) return std::string("display ") + x;
  if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w) return std::string("Wayland display ") + w;
  return {};
}

// Ends the program: no window can be opened on the display the environment
// names (`named`, empty for none) for `reason`.
[[noreturn]] void noDisplay(const std::string& named, const std::string& reason) {
  const std::string what = named.empty()
                               ? "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)"
                               : "cannot open the window on " + named + " (" + reason + ")";
  const startup::Names& n = startup::names();
  const std::string headless = *n.headless ? std::string(" (") + n.headless + " runs " +
                                                 startup::program().called + " without a display)"
                                           : "";
  std::fprintf(stderr, "%s: %s: start it in a desktop session or set DISPLAY to a running X server%s\n",
               n.name, what.c_str(), headless.c_str());
  hostExit(1);
}

// Starts SDL's video on a display the reader can see, or ends the program
// with status 1 and one line. Where no display answers, SDL falls back to
// its offscreen or dummy driver, whose windows nobody sees: unless
// SDL_VIDEODRIVER asked for one of those, that counts as no display. A
// hidden window is made once, so a display that refuses windows is found
// here too. The display libraries' own complaints while SDL tries them in
// turn (a Wayland client without XDG_RUNTIME_DIR, say) are kept off stderr:
// the line printed here tells what matters. Nothing else runs yet, so no
// other output is lost meanwhile.
void startVideo() {
  const std::string named = displayNamed();
  int started = 0;
  SDL_Window* probe = nullptr;
  {
    QuietStderr quiet;
    started = SDL_Init(SDL_INIT_VIDEO);
    if (started == 0) {
      const char* driver = SDL_GetCurrentVideoDriver();
      const bool invisible =
          driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
      if (invisible && !std::getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        started = 1;
        SDL_SetError("no display answers there");
      } else {
        probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);  // untitled: nothing looks for it
      }
    }
  }
  if (started != 0) noDisplay(named, SDL_GetError());
  if (!probe) {
    const std::string error = SDL_GetError();
    SDL_Quit();
    noDisplay(named, error);
  }
#if KVX_HAVE_X11
  endWhenX11ConnectionLost(probe);
#endif
  SDL_DestroyWindow(probe);
}

}  // namespace

uint64_t SdlClock::wallUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_)
          .count());
}

void SdlClock::waitForInput(uint64_t us) {
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>((us + 999) / 1000))) held_.push_back(e);
}

bool SdlClock::nextEvent(SDL_Event& e) {
  if (held_.empty()) return SDL_PollEvent(&e) != 0;
  e = held_.front();
  held_.pop_front();
  return true;
}

#ifdef _WIN32
void showErrorsAtExit() {
  std::atexit([] {
    const std::string text = win32::errorText();
    if (!text.empty() && exitStatus() != 0)
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, startup::program().title, text.c_str(), nullptr);
  });
}
#endif

int run(int argc, char** argv, int (*entry)(int, char**)) {
#ifdef _WIN32
  SDL_SetMainReady();  // main is the program's own (SDL_MAIN_HANDLED)
#endif
  // A 320 x 200 picture needs no GPU: the window's plain framebuffer in
  // software starts in a fraction of the time and memory of an OpenGL context
  // (under Xvfb with Mesa: about 20 MB instead of 105 MB), and the scaler
  // sends it only the rows that changed. SDL_FRAMEBUFFER_ACCELERATION in the
  // environment still chooses otherwise.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  startVideo();
  std::atexit(SDL_Quit);
  installSdlAudio();
  // The kit keeps the host until its state goes, after the program's global
  // objects (their destructors may still poll).
  setHost(std::make_unique<WindowHost>());
  dosHeapStart();
  return entry(argc, argv);
}

}  // namespace kvx::window
