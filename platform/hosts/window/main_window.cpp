// main() of a program in a window: the build compiles it into each
// executable of the window host, naming it (KVX_PROGRAM_NAME, and the same
// program's other executables, KVX_PROGRAM_ON_<HOST>).
#include "host.h"
#include "host_window.h"
#include "startup.h"
#ifdef _WIN32
#include "win32.h"
#endif

namespace {

constexpr kvx::startup::Host kHost{"in a window"};
// Where the program runs without a display, named when it cannot open one.
#ifdef KVX_PROGRAM_ON_REPLAY
constexpr const char* kHeadless = KVX_PROGRAM_ON_REPLAY;
#else
constexpr const char* kHeadless = "";
#endif

#ifdef _WIN32
// At priority 102 this runs after the kit's state is built (101) and before
// the program's global objects; the arguments come from the wide command line.
__attribute__((constructor(102))) void takeHostOptions() {
  const bool console = kvx::win32::attachConsole();
  kvx::window::showErrorsAtExit();
  kvx::startup::beginWithCommandLine({KVX_PROGRAM_NAME, kHeadless}, kvx::kProgram, kHost, console);
}
#else
// glibc calls the initialisers of the executable with its arguments; at
// priority 102 this one runs after the kit's state is built (101) and before
// the program's global objects.
__attribute__((constructor(102))) void takeHostOptions(int argc, char** argv, char**) {
  kvx::startup::begin({KVX_PROGRAM_NAME, kHeadless}, kvx::kProgram, kHost, argc, argv);
}
#endif

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitized window programs: what the system's D-Bus library keeps of
// its shared bus connection, which SDL opens and never closes, is no leak of
// ours; reported, it would turn every exit status into 1.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int, char**) {
  const int status = kvx::window::run(kvx::startup::argc(), kvx::startup::argv(), kvx::kvxMain);
  kvx::noteExitStatus(status);
  return status;
}
