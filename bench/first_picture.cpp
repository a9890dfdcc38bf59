// The start-up watcher: first_picture PROBE_FILE COMMAND [ARGS...] starts
// COMMAND with KVX_PROBE=PROBE_FILE and waits, asleep on inotify, for the
// probe's line of the first intro picture (logical width 648, more than
// 32000 pixels lit). Prints "MS CPU_MS FIRST_MS": the time from just before
// exec to the end of that present, the program's CPU time to it (all its
// threads, from the probe line) and the time to its first present of all.
// It then ends the program. Being a process of its own that only sleeps
// until the program writes, the watcher takes nothing from the program's
// start (a loop in the program's shell polling the display every few
// milliseconds did). Exit 1 when no such picture comes within 10 s.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

uint64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// What the probe's present lines have told so far.
struct Seen {
  uint64_t firstNs = 0;    // the first present
  uint64_t pictureNs = 0;  // the first intro picture's
  uint64_t cpuUs = 0;
};

// Reads the lines of `path` from `offset` on, whole lines only.
void readProbe(const std::string& path, std::streamoff& offset, Seen& seen) {
  std::ifstream in(path);
  if (!in) return;
  in.seekg(offset);
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // a line not yet ended: read it again next time
    offset = in.tellg();
    std::istringstream l(line);
    std::string what;
    uint64_t ns = 0, cpuUs = 0;
    unsigned width = 0;
    int lit = 0;
    std::string hash;
    if (!(l >> what >> ns >> width >> lit >> hash) || what != "present") continue;
    l >> cpuUs;  // 0 from a probe that does not log it
    if (!seen.firstNs) seen.firstNs = ns;
    if (!seen.pictureNs && width == 648 && lit > 32000) {
      seen.pictureNs = ns;
      seen.cpuUs = cpuUs;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: first_picture PROBE_FILE COMMAND [ARGS...]\n");
    return 2;
  }
  const std::string probe = argv[1];
  const size_t slash = probe.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : probe.substr(0, slash + 1);
  std::remove(probe.c_str());
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_MODIFY | IN_CREATE) < 0) {
    std::perror("first_picture: inotify");
    return 2;
  }
  int t0pipe[2];
  if (pipe2(t0pipe, O_CLOEXEC) != 0) return 2;
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("KVX_PROBE", probe.c_str(), 1);
    const uint64_t t0 = nowNs();
    (void)!write(t0pipe[1], &t0, sizeof t0);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  close(t0pipe[1]);
  uint64_t t0 = 0;
  if (pid < 0 || read(t0pipe[0], &t0, sizeof t0) != sizeof t0) return 2;
  Seen seen;
  std::streamoff offset = 0;
  const uint64_t deadline = nowNs() + 10000000000ull;
  char events[4096];
  while (!seen.pictureNs && nowNs() < deadline) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 500) > 0) (void)!read(watch, events, sizeof events);
    readProbe(probe, offset, seen);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (!seen.pictureNs) {
    std::fprintf(stderr, "first_picture: no intro picture within 10 s\n");
    return 1;
  }
  std::printf("%.1f %.1f %.1f\n", static_cast<double>(seen.pictureNs - t0) / 1e6,
              static_cast<double>(seen.cpuUs) / 1e3, static_cast<double>(seen.firstNs - t0) / 1e6);
  return 0;
}
