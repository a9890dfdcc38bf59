// main() of a program on a web page: the page fetches the issue's files
// into the program's issue folder and starts the program from its title
// card with the page's argument. The build compiles it into the web host's
// executable, naming it (KVX_PROGRAM_NAME: the module NAME.js).
#include <emscripten.h>
#include <unistd.h>

#include <string>

#include "host.h"
#include "host_web.h"
#include "startup.h"

namespace {

constexpr kvx::startup::Host kHost{"on a web page"};

// Runs after the kit's state is built (101) and before the program's global
// objects (an issue's archive may be opened by one): the issue's folder is
// the one the page filled.
__attribute__((constructor(102))) void findIssue() {
  static char name[] = KVX_PROGRAM_NAME;
  char* args[] = {name, nullptr};
  if (!kvx::kProgram.issueFiles.empty())
    (void)!::chdir((std::string("/") + kvx::kProgram.issueFolder).c_str());
  kvx::startup::begin({KVX_PROGRAM_NAME}, kvx::kProgram, kHost, 1, args);
}

}  // namespace

// What the page shows of the program before it runs, and the issue's files
// it fetches: read from the module before the program's start-up.
extern "C" {
EMSCRIPTEN_KEEPALIVE const char* kvx_web_title() { return kvx::kProgram.title; }
EMSCRIPTEN_KEEPALIVE const char* kvx_web_called() { return kvx::kProgram.called; }
EMSCRIPTEN_KEEPALIVE const char* kvx_web_issue_folder() { return kvx::kProgram.issueFolder; }
EMSCRIPTEN_KEEPALIVE int kvx_web_issue_files() { return static_cast<int>(kvx::kProgram.issueFiles.size()); }
EMSCRIPTEN_KEEPALIVE const char* kvx_web_issue_file(int i) {
  return i >= 0 && i < kvx_web_issue_files() ? kvx::kProgram.issueFiles[static_cast<size_t>(i)] : "";
}
}

// The program waits inside the browser's event loop, so main's return does
// not reach the page, and the waits keep the runtime alive: the forced exit
// ends the run (the exit handlers and destructors run) and tells the page.
int main(int argc, char** argv) { emscripten_force_exit(kvx::web::run(argc, argv, kvx::kvxMain)); }
