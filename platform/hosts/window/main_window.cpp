// kvx-mag [--issue DIR] [ARG]: the magazine in a window (kvx-demo: the
// demonstration, which reads no issue).
#include "host.h"
#include "host_window.h"
#include "startup.h"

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

// glibc calls the initialisers of the executable with its arguments; at
// priority 102 this one runs after the kit's state is built (101) and before
// the program's global objects.
__attribute__((constructor(102))) void takeHostOptions(int argc, char** argv, char**) {
  kvx::startup::begin(kProgram, argc, argv);
}

}  // namespace

int main(int, char**) { return kvx::window::run(kvx::startup::argc(), kvx::startup::argv(), kvx::kvxMain); }
