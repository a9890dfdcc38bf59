// What the window host does only where SDL shows its windows through X11;
// built only where the X11 library is installed.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <string>

#include "host_window.h"
#include "startup.h"

namespace kvx::window {

void endWhenX11ConnectionLost(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  // A display that goes away (the X server ends) would leave the program
  // spinning in SDL's shutdown, which talks to the dead connection: end at
  // once instead, without running the exit handlers.
  // Made now: the handler only writes it.
  static const std::string message = std::string(startup::names().name) + ": the display was lost\n";
  XSetIOErrorHandler([](Display*) -> int {
    (void)!::write(2, message.data(), message.size());
    ::_exit(1);
  });
}

bool x11DirectRendering(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(info.info.x11.display, "DRI3", &opcode, &event, &error) == True;
}

}  // namespace kvx::window
