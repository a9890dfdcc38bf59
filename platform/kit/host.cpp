// The host registry; the default host lives in the kit's state.
#include "host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit_state.h"
#ifdef _WIN32
#include "win32.h"
#endif

namespace kvx {

void setHost(Host* h) { kit().hosts.current = h; }

// Points current at the new host before the move assignment destroys the earlier owned one, so
// host() never returns a destroyed object in between. A null pointer brings back the fallback.
void setHost(std::unique_ptr<Host> h) {
  KitHosts& hosts = kit().hosts;
  hosts.current = h.get();
  hosts.owned = std::move(h);
}

Host& host() {
  KitHosts& hosts = kit().hosts;
  return hosts.current ? *hosts.current : hosts.fallback;
}

namespace {
int gExitStatus = kExitStatusUnknown;
}  // namespace

// Records the status before std::exit, so exit handlers and static destructors can already read it
// through exitStatus().
void hostExit(int status) {
  gExitStatus = status;
  std::fflush(nullptr);
  std::exit(status);
}

void noteExitStatus(int status) { gExitStatus = status; }
int exitStatus() { return gExitStatus; }

const char* programName() {
#ifdef _WIN32
  static const std::string name = [] {
    std::string n = win32::executable();
    // Without a separator, npos + 1 wraps to 0 and nothing is erased.
    n.erase(0, n.find_last_of("\\/") + 1);
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".exe") == 0) n.resize(n.size() - 4);
    return n.empty() ? std::string("kvx") : n;
  }();
  return name.c_str();
#elif defined(__GLIBC__)
  return program_invocation_short_name;
#else
  return "kvx";
#endif
}

}  // namespace kvx
