// The SDL window host: the pure pieces, so they can be tested
// without a display, and the entry point that runs the program in a window.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "keymap.h"
#include "realtime.h"

namespace kvx::window {

constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 720;

// Where the picture goes in a window of this many pixels: the largest 4:3
// rectangle, centred; the rest is the black letterbox.
struct Viewport {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Viewport&) const = default;
};
Viewport letterbox(int windowW, int windowH);

// Whole factors of the nearest-pixel upscale into the intermediate texture:
// the largest that fit the viewport on each axis, at least 1. The
// intermediate is then scaled smoothly to the viewport, so every source row
// becomes the same number of sharp rows plus at most one blended edge.
struct Upscale {
  int fx = 1, fy = 1;
  bool operator==(const Upscale&) const = default;
};
Upscale upscaleFor(const Viewport& v);

// A rectangle of pixels: its top left corner and its size.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// Where `after` differs from `before` (320 x 200 ARGB8888 each), as a few
// rectangles that together cover every changed pixel (none for equal frames):
// in each band of kBandRows rows, the columns that changed in any of its
// rows, runs less than kJoinColumns apart joined into one, each run as tall
// as the rows it changed in reach. A scattered change (the starfield's moving
// stars) gives small boxes around the stars rather than whole rows; a change
// everywhere gives one rectangle per band. Replaces the contents of `out`.
constexpr int kBandRows = 8;
constexpr int kJoinColumns = 8;
void changedRects(const uint32_t* before, const uint32_t* after, std::vector<Rect>& out);

// The picture scaled into the viewport exactly as the two steps above give
// it (nearest by the whole factors, then linear to the viewport), computed
// straight from the 320 x 200 frame: every output column and row takes one
// source column or row, or blends two with a weight. Horizontally scaled
// source rows are kept, so only the pixels that changed are scaled again.
class Scaler {
 public:
  // Tables for a viewport; all of it counts as changed at the next scale.
  void setViewport(const Viewport& v);
  const Viewport& viewport() const { return v_; }
  // All of it counts as changed at the next scale (the output was lost).
  void invalidate() { all_ = true; }
  // Brings `out` (the viewport's pixels, `pitch` pixels from row to row) up
  // to date with `frame` (ARGB8888), where the source rectangles `changed`
  // differ from the last frame scaled. Replaces the contents of `written`
  // with the output rectangles written, in viewport pixels: one for each
  // source rectangle, grown by the blended edges it reaches.
  void scale(const uint32_t* frame, const std::vector<Rect>& changed, uint32_t* out, int pitch,
             std::vector<Rect>& written);

 private:
  struct Tap {
    uint16_t a = 0, b = 0;  // source column or row
    uint16_t t = 0;         // weight of b, 0..256
  };
  // The output pixels [first, end) along an axis that read some source
  // pixels: every output pixel that reads one of them is inside.
  struct Span {
    int first = 0, end = 0;
  };
  static std::vector<Tap> taps(int outSize, int sourceSize, int factor);
  static std::vector<Span> reaches(const std::vector<Tap>& taps, int sourceSize);
  Viewport v_;
  std::vector<Tap> cols_, rows_;
  std::vector<Span> colReach_, rowReach_;  // per source column and row
  std::vector<uint32_t> scaled_;           // 200 source rows, each v_.w wide
  bool all_ = true;
};

// A window position (in the same pixels as the viewport) as a pixel of the
// visible 320 x 200 window, clamped to it. False when it lies in the letterbox.
bool windowToScreen(const Viewport& v, int wx, int wy, int& x, int& y);

// The console codes of a key that SDL reports as pressed, for the keys that
// do not type text: Enter, Esc, Backspace, Tab, the extended keys, the keypad
// without Num Lock, and Ctrl+letter. Printable characters come from text
// input instead (textToCodes), so they follow the user's keyboard layout.
// Count 0: nothing (the key types text, or means nothing to the console).
KeyCodes keyToCodes(SDL_Keycode sym, uint16_t mod);
// True for the Alt+Enter combination that toggles desktop fullscreen.
bool isFullscreenToggle(SDL_Keycode sym, uint16_t mod);
// The console codes of an SDL text-input string (UTF-8): one code-page code
// per character; characters the code page lacks are left out.
std::vector<uint8_t> textToCodes(const char* utf8);

// The window host's wall clock and its waits on SDL's event queue. The event
// that ends a wait is taken off SDL's queue and held here until the queue is
// next read, so it ends that wait only: left on the queue, it would end every
// wait until the next interrupt moment, and the machine would run far ahead
// of the wall clock while the pointer moves.
class SdlClock final : public WallClock {
 public:
  uint64_t wallUs() override;
  void waitForInput(uint64_t us) override;
  // The next event in the order it came: one a wait held first, then SDL's.
  bool nextEvent(SDL_Event& e);

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::deque<SDL_Event> held_;
};

// Where SDL shows the window through X11, a lost connection to the X server
// ends the program at once with status 1 and one line; elsewhere nothing.
// Built only where the X11 library is (KVX_HAVE_X11).
void endWhenX11ConnectionLost(SDL_Window* window);
// True where SDL shows the window through an X server that renders directly
// on a GPU (it offers DRI3, which Xvfb and remote desktops do not).
bool x11DirectRendering(SDL_Window* window);

#ifdef _WIN32
// A program started by double-click has no console: what it wrote to stderr
// is shown in a message box when it ends with an error (win32.h).
void showErrorsAtExit();
#endif

// Runs the program's entry point (kvxMain) in a window; the process's status.
int run(int argc, char** argv, int (*entry)(int, char**));

}  // namespace kvx::window
