// The web host: the program on WebAssembly in a page (platform/hosts/web/page.js).
#pragma once

namespace kvx::web {

// Runs the program's entry point (kvxMain) on the page; the process's status.
int run(int argc, char** argv, int (*entry)(int, char**));

}  // namespace kvx::web
