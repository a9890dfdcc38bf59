// kvx-replay SCRIPT [ARG]: runs the magazine from the current directory on a
// script of input, headless and in virtual time (docs/replay.md).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host.h"
#include "host_replay.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kvx-replay SCRIPT [ARG]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kvx-replay: cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  kvx::replay::Script script = kvx::replay::parseScript(text.str());
  if (!script.ok()) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], script.errorLine, script.error.c_str());
    return 2;
  }
  // Lives until the process ends: globals destroyed after main may still poll.
  kvx::ReplayHost& host = *new kvx::ReplayHost(std::move(script.commands));
  kvx::setHost(&host);
  char name[] = "kvx-mag";
  char* args[3] = {name, argc == 3 ? argv[2] : nullptr, nullptr};
  const int status = kvx::kvxMain(argc == 3 ? 2 : 1, args);
  host.finish();
  return status;
}
