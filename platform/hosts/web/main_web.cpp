// kvx-mag on a web page: the page fetches the issue's files into /issue and
// starts the program from its title card with the page's argument (p or +).
#include <emscripten.h>
#include <unistd.h>

#include "host.h"
#include "host_web.h"
#include "startup.h"

namespace {

constexpr kvx::startup::Program kProgram{
    "kvx-mag", "[p | +]", "Reads KVX Magazine on a web page: p for speaker mode, + for the free memory.",
    0,         1,         true};

// Runs after the kit's state is built (101) and before the program's global
// objects (the archive is opened by one): the issue's folder is the one the
// page filled.
__attribute__((constructor(102))) void findIssue() {
  static char name[] = "kvx-mag";
  char* args[] = {name, nullptr};
  (void)!::chdir("/issue");
  kvx::startup::begin(kProgram, 1, args);
}

}  // namespace

// The program waits inside the browser's event loop, so main's return does
// not reach the page, and the waits keep the runtime alive: the forced exit
// ends the run (the exit handlers and destructors run) and tells the page.
int main(int argc, char** argv) { emscripten_force_exit(kvx::web::run(argc, argv, kvx::kvxMain)); }
