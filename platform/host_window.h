// The SDL window host (kvx-mag): the pure pieces, so they can be tested
// without a display, and the entry point that runs the program in a window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keymap.h"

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

// Runs the program's entry point (kvxMain) in a window; the process's status.
int run(int argc, char** argv, int (*entry)(int, char**));

}  // namespace kvx::window
