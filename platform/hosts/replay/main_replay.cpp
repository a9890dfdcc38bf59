// main() of a program run headless on a script of input, in virtual time
// (docs/replay.md): NAME [--issue DIR] SCRIPT [ARG...], the issue found as
// the program's window finds it. The build compiles it into each executable
// of the replay host, naming it (KVX_PROGRAM_NAME).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dosfile.h"
#include "host.h"
#include "host_replay.h"
#include "machine.h"
#include "startup.h"

namespace {

constexpr kvx::startup::Host kHost{"headless on a script of input (docs/replay.md)", "SCRIPT", 1};

#ifdef _WIN32
// At priority 102 this runs after the kit's state is built (101) and before
// the program's global objects; the arguments come from the wide command line.
__attribute__((constructor(102))) void takeHostOptions() {
  kvx::startup::beginWithCommandLine({KVX_PROGRAM_NAME}, kvx::kProgram, kHost, true);
}
#else
// glibc calls the initialisers of the executable with its arguments; at
// priority 102 this one runs after the kit's state is built (101) and before
// the program's global objects.
__attribute__((constructor(102))) void takeHostOptions(int argc, char** argv, char**) {
  kvx::startup::begin({KVX_PROGRAM_NAME}, kvx::kProgram, kHost, argc, argv);
}
#endif

// With KVX_REPLAY_STATS set, counts the machine's interrupt moments (each
// takes the host's input) and the presented frames, and prints them with the
// virtual time when the process ends.
class CountingHost final : public kvx::Host {
 public:
  explicit CountingHost(std::unique_ptr<kvx::Host> inner) : inner_(std::move(inner)) {}
  void openDisplay() override { inner_->openDisplay(); }
  void closeDisplay() override { inner_->closeDisplay(); }
  void takeInput(uint64_t nowUs, std::vector<kvx::InputEvent>& out) override {
    ++pumps;
    inner_->takeInput(nowUs, out);
  }
  uint64_t pace(uint64_t nowUs) override { return inner_->pace(nowUs); }
  uint64_t idle(uint64_t nowUs, uint64_t maxUs) override { return inner_->idle(nowUs, maxUs); }
  void present(const uint32_t* argb) override {
    ++presents;
    inner_->present(argb);
  }
  uint64_t pumps = 0, presents = 0;

 private:
  std::unique_ptr<kvx::Host> inner_;
};

// The kit owns the host; this only looks at it.
CountingHost* gCounting = nullptr;

void printStats() {
  if (!gCounting) return;
  std::fprintf(stderr, "%s stats: polls %llu, frames %llu, virtual %.3f s\n", kvx::startup::names().name,
               static_cast<unsigned long long>(gCounting->pumps),
               static_cast<unsigned long long>(gCounting->presents),
               static_cast<double>(kvx::machineUs()) / 1e6);
}

}  // namespace

int main(int, char**) {
  const int argc = kvx::startup::argc();
  char** argv = kvx::startup::argv();
  std::ifstream in(kvx::dosFsPath(argv[1]), std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read the script %s: %s\n", kvx::startup::names().name,
                 kvx::dosAbsolute(argv[1]).c_str(), std::strerror(errno));
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  kvx::replay::Script script = kvx::replay::parseScript(text.str());
  if (!script.ok()) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], script.errorLine, script.error.c_str());
    return 2;
  }
  // The kit keeps the host until its state goes, after the program's global
  // objects (their destructors may still poll).
  auto replay = std::make_unique<kvx::ReplayHost>(std::move(script.commands));
  kvx::ReplayHost& host = *replay;
  if (std::getenv("KVX_REPLAY_STATS")) {
    auto counting = std::make_unique<CountingHost>(std::move(replay));
    gCounting = counting.get();
    std::atexit(printStats);
    kvx::setHost(std::move(counting));
  } else {
    kvx::setHost(std::move(replay));
  }
  // The program sees its own arguments after its name, as in a window.
  std::vector<char*> args{argv[0]};
  args.insert(args.end(), argv + 2, argv + argc + 1);
  kvx::dosHeapStart();
  const int status = kvx::kvxMain(argc - 1, args.data());
  host.finish();
  return status;
}
