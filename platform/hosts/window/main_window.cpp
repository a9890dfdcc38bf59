// kvx-mag [--issue DIR] [ARG]: the magazine in a window (kvx-demo: the
// demonstration, which reads no issue).
#include "host.h"
#include "host_window.h"
#include "startup.h"
#ifdef _WIN32
#include "win32.h"
#endif

namespace {

#ifdef KVX_READS_ISSUE
constexpr kvx::startup::Program kProgram{
    "kvx-mag",
    "[--issue DIR] [p | +]",
    "Reads KVX Magazine in a window: p for speaker mode, + for the free memory.",
    0,
    -1,
    true};
#else
constexpr kvx::startup::Program kProgram{
    "kvx-demo", "", "The graphics kit's and the GUI library's demonstration in a window.", 0, -1, false};
#endif

#ifdef _WIN32
// At priority 102 this runs after the kit's state is built (101) and before
// the program's global objects; the arguments come from the wide command line.
__attribute__((constructor(102))) void takeHostOptions() {
  const bool console = kvx::win32::attachConsole();
  kvx::window::showErrorsAtExit();
  kvx::startup::beginWithCommandLine(kProgram, console);
}
#else
// glibc calls the initialisers of the executable with its arguments; at
// priority 102 this one runs after the kit's state is built (101) and before
// the program's global objects.
__attribute__((constructor(102))) void takeHostOptions(int argc, char** argv, char**) {
  kvx::startup::begin(kProgram, argc, argv);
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
