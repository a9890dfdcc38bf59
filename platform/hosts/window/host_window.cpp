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
// taken ("input NS") and per frame presented ("present NS WIDTH LIT HASH
// CPU": the logical screen width, the pixels that are not black, a hash of
// the frame and the process's CPU time so far in microseconds, all threads),
// NS on the system clock, so a script can set them against the moment it
// started the program; a present after an input also gets "latency US" from
// the input to the end of that present. The hash (FNV-1a over the 24-bit
// pixels, as the window tests compute it from replay shots) costs about
// 0.08 ms a frame: CPU figures are taken with the probe off.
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
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const auto cpuUs = static_cast<unsigned long long>(cpu.tv_sec) * 1000000ull +
                       static_cast<unsigned long long>(cpu.tv_nsec) / 1000u;
    std::fprintf(file_, "present %llu %u %d %016llx %llu\n", static_cast<unsigned long long>(t),
                 static_cast<unsigned>(SCRNLOGICALPIXELWIDTH), lit, static_cast<unsigned long long>(hash),
                 cpuUs);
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
  // `accelerated`: the display has a GPU to scale with; `told`: the
  // environment asked for it, so a renderer that draws on the CPU will do
  // (see run).
  WindowHost(bool accelerated, bool told) : accelerated_(accelerated), told_(told) {}
  void openDisplay() override;
  void closeDisplay() override;
  [[noreturn]] void closedByReader();
  void takeInput(uint64_t nowUs, std::vector<InputEvent>& out) override;
  uint64_t pace(uint64_t machineUs) override { return pacer_.pace(machineUs); }
  uint64_t idle(uint64_t machineUs, uint64_t maxUs) override { return pacer_.idle(machineUs, maxUs); }
  void present(const uint32_t* argb) override;

 private:
  // Shows frame_ in the window: all of it (`all`: exposed, resized, the first
  // frame), else the rectangles in pending_.
  void render(bool all);
  void renderSurface(bool all);
  void renderTextures(bool all);
  // The window's pixels were lost (exposed): shown again as they are.
  void showAgain();
  // The renderer and its two textures; false (and none) where SDL has no
  // accelerated renderer for the window.
  bool openRenderer();
  void closeRenderer();
  // A mouse position in window coordinates as a pixel of the picture.
  bool mapMouse(int wx, int wy, int& x, int& y);
  void setCursorOverPicture(bool over);

  SdlClock clock_;
  Pacer pacer_{clock_, kLeadUs};
  bool accelerated_;
  bool told_;
  SDL_Window* window_ = nullptr;
  Viewport viewport_;  // where the picture is in the window's pixels
  // Software: the scaler writes into the window's surface.
  Scaler scaler_;
  std::vector<uint32_t> staging_;  // the viewport, for a window surface of another pixel format
  std::vector<Rect> written_;
  std::vector<SDL_Rect> sent_;
  void* shown_ = nullptr;  // the pixels of the surface the scaler last wrote
  // Accelerated: the frame goes to a 320 x 200 texture, scaled by the GPU
  // by whole factors (nearest) into the intermediate, then smoothly into
  // the viewport, the two steps the scaler folds into one.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;
  SDL_Texture* intermediate_ = nullptr;
  Viewport intermediateFor_;
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(320 * 200, 0xff000000u);
  std::vector<Rect> pending_;  // where frame_ changed since it was last shown
  std::vector<Rect> changes_;
  PointerRules pointer_;
  bool cursorHidden_ = false;
  Probe probe_;
};

void WindowHost::openDisplay() {
  if (window_) return;
  window_ = SDL_CreateWindow(startup::program().title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kDefaultWidth, kDefaultHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ && accelerated_ && !openRenderer()) accelerated_ = false;
  if (!window_ || (!accelerated_ && !SDL_GetWindowSurface(window_))) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", startup::names().name, SDL_GetError());
    hostExit(1);
  }
  SDL_StartTextInput();
#ifdef _WIN32
  win32::fineTimer(true);
#endif
  scaler_ = Scaler{};
  viewport_ = Viewport{};
  render(true);
}

// A renderer whose OpenGL is Mesa's on the CPU (llvmpipe, softpipe) scales a
// large window many times slower than the scaler: under Xvfb the starfield
// at 3840 x 2400 took six cores.
bool drawsOnGpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED)) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return true;
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const auto* name = getString ? reinterpret_cast<const char*>(getString(0x1F01)) : nullptr;  // GL_RENDERER
  return name && !std::strstr(name, "llvmpipe") && !std::strstr(name, "softpipe");
}

bool WindowHost::openRenderer() {
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ && !told_ && !drawsOnGpu(renderer_)) {
    closeRenderer();
    return false;
  }
  if (renderer_)
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  if (!source_) {
    closeRenderer();
    return false;
  }
  SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
  intermediateFor_ = Viewport{};
  return true;
}

void WindowHost::closeRenderer() {
  if (intermediate_) SDL_DestroyTexture(intermediate_);
  if (source_) SDL_DestroyTexture(source_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  intermediate_ = source_ = nullptr;
  renderer_ = nullptr;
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
  shown_ = nullptr;
  SDL_StopTextInput();
#ifdef _WIN32
  win32::fineTimer(false);
#endif
  closeRenderer();
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  SDL_ShowCursor(SDL_ENABLE);
  cursorHidden_ = false;
}

void WindowHost::render(bool all) {
  if (!window_) return;
  if (renderer_)
    renderTextures(all);
  else
    renderSurface(all);
}

// The window's own surface, in software: the scaler writes the pixels that
// changed and only those reach the display, as a few rectangles.
void WindowHost::renderSurface(bool all) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const Viewport v = letterbox(surface->w, surface->h);
  viewport_ = v;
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
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  if (direct) {
    auto* base = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(v.y) * surface->pitch) + v.x;
    scaler_.scale(frame_.data(), pending_, base, surface->pitch / 4, written_);
  } else {
    staging_.resize(static_cast<size_t>(v.w) * v.h);
    scaler_.scale(frame_.data(), pending_, staging_.data(), v.w, written_);
    for (const Rect& r : written_)
      SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888,
                        staging_.data() + static_cast<size_t>(r.y) * v.w + r.x, v.w * 4,
                        surface->format->format,
                        pixels + static_cast<size_t>(v.y + r.y) * surface->pitch +
                            (v.x + r.x) * surface->format->BytesPerPixel,
                        surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  shown_ = surface->pixels;
  pending_.clear();
  if (all) {
    SDL_UpdateWindowSurface(window_);
    return;
  }
  sent_.clear();
  for (const Rect& r : written_) sent_.push_back(SDL_Rect{v.x + r.x, v.y + r.y, r.w, r.h});
  if (!sent_.empty()) SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size()));
}

// The GPU scales: the changed rectangles go into the 320 x 200 texture, the
// rest is two copies on the GPU and the present.
void WindowHost::renderTextures(bool all) {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  const Viewport v = letterbox(ow, oh);
  viewport_ = v;
  if (!(v == intermediateFor_)) {
    if (intermediate_) SDL_DestroyTexture(intermediate_);
    const Upscale up = upscaleFor(v);
    intermediate_ = v.w > 0 && v.h > 0 ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                                           SDL_TEXTUREACCESS_TARGET, 320 * up.fx, 200 * up.fy)
                                       : nullptr;
    if (intermediate_) SDL_SetTextureScaleMode(intermediate_, SDL_ScaleModeLinear);
    intermediateFor_ = v;
    all = true;
  }
  if (!intermediate_) return;
  if (all) {
    SDL_UpdateTexture(source_, nullptr, frame_.data(), 320 * 4);
  } else {
    if (pending_.empty()) return;
    for (const Rect& r : pending_) {
      const SDL_Rect at{r.x, r.y, r.w, r.h};
      SDL_UpdateTexture(source_, &at, frame_.data() + r.y * 320 + r.x, 320 * 4);
    }
  }
  pending_.clear();
  SDL_SetRenderTarget(renderer_, intermediate_);
  SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect to{v.x, v.y, v.w, v.h};
  SDL_RenderCopy(renderer_, intermediate_, nullptr, &to);
  SDL_RenderPresent(renderer_);
}

// What the window shows is still in its surface: sent again as it is, not
// scaled again, unless the surface is a new one.
void WindowHost::showAgain() {
  SDL_Surface* surface = renderer_ || !window_ ? nullptr : SDL_GetWindowSurface(window_);
  if (surface && surface->pixels == shown_ && letterbox(surface->w, surface->h) == scaler_.viewport()) {
    SDL_UpdateWindowSurface(window_);
    return;
  }
  render(true);
}

void WindowHost::present(const uint32_t* argb) {
  changedRects(frame_.data(), argb, changes_);
  for (const Rect& r : changes_)
    for (int j = r.y; j < r.y + r.h; ++j)
      std::memcpy(frame_.data() + j * 320 + r.x, argb + j * 320 + r.x, static_cast<size_t>(r.w) * 4);
  // Changes not yet shown (no surface to draw on) pile up; past a few
  // hundred rectangles the whole frame is simpler.
  if (pending_.size() + changes_.size() > 512) {
    pending_.assign(1, Rect{0, 0, 320, 200});
  } else {
    pending_.insert(pending_.end(), changes_.begin(), changes_.end());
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
  return windowToScreen(viewport_, px, py, x, y);  // where the picture is drawn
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
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) render(true);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) showAgain();
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) setCursorOverPicture(false);
        break;
      case SDL_RENDER_TARGETS_RESET:
        render(true);
        break;
      case SDL_RENDER_DEVICE_RESET:  // the textures are gone: make them again
        if (renderer_) {
          closeRenderer();
          if (!openRenderer() && !SDL_GetWindowSurface(window_)) hostExit(1);
        }
        render(true);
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
// other output is lost meanwhile. True when the display has a GPU (the GPU
// then scales, see run).
bool startVideo() {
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
  bool gpu = false;
#if KVX_HAVE_X11
  endWhenX11ConnectionLost(probe);
  gpu = x11DirectRendering(probe);
#endif
  SDL_DestroyWindow(probe);
  return gpu;
}

// Whether SDL_FRAMEBUFFER_ACCELERATION in the environment asks for the GPU
// to scale the picture ("0", "false" or "software": no; anything else: yes);
// `gpu` where it says nothing.
bool scaleOnGpu(bool gpu, bool& told) {
  const char* say = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
  told = say && *say;
  if (!told) return gpu;
  return !(std::strcmp(say, "0") == 0 || SDL_strcasecmp(say, "false") == 0 ||
           SDL_strcasecmp(say, "software") == 0);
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
  // Where the display has a GPU (direct rendering on X11), SDL's
  // accelerated renderer scales a 320 x 200 texture and the CPU only uploads
  // what changed. Elsewhere (Xvfb, remote desktops, Windows) the window's
  // plain framebuffer in software, which starts in a fraction of the time and
  // memory of an OpenGL context emulated on the CPU (under Xvfb with Mesa:
  // about 20 MB instead of 105 MB); the scaler writes and sends only the
  // rectangles that changed. SDL_FRAMEBUFFER_ACCELERATION in the environment
  // chooses either way.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
#ifndef _WIN32
  // Xlib's input method reads the locale's whole Compose table (thousands of
  // dead-key and Compose-key sequences, about 5 ms) when SDL starts; a
  // program whose keys are only commands has no use for it. An empty table
  // still gives every key's own character.
  if (!startup::program().readsTypedText) setenv("XCOMPOSEFILE", "/dev/null", 1);
#endif
  bool told = false;
  const bool gpu = scaleOnGpu(startVideo(), told);
  std::atexit(SDL_Quit);
  installSdlAudio();
  // The kit keeps the host until its state goes, after the program's global
  // objects (their destructors may still poll).
  setHost(std::make_unique<WindowHost>(gpu, told));
  dosHeapStart();
  return entry(argc, argv);
}

}  // namespace kvx::window
