// The web host's keyboard: a browser key press (KeyboardEvent.key and its
// modifiers) as the console codes the window host gives for the same key.
// Plain C++, so it is checked natively beside the window host's table.
#pragma once

#include <string_view>
#include <vector>

#include "host.h"

namespace kvx::web {

// Modifier bits as the page passes them.
enum : unsigned { modShift = 1, modCtrl = 2, modAlt = 4, modMeta = 8 };

// The key presses one browser key press gives: a named key (Enter, Esc,
// Backspace, Tab, the extended keys, Ctrl+letter) as its codes, a key that
// types one character as that character's code-page-437 code. Empty for
// modifiers, dead keys, characters the code page lacks and Alt+Enter.
std::vector<InputEvent> keyToInput(std::string_view key, unsigned mods);

// Alt+Enter: toggles fullscreen.
bool isFullscreenToggle(std::string_view key, unsigned mods);

}  // namespace kvx::web
