// The host registry; the default host lives in the kit's state.
#include "host.h"

#include <cstdio>
#include <cstdlib>

#include "kit_state.h"

namespace kvx {

void setHost(Host* h) { kit().hosts.current = h; }

void setHost(std::unique_ptr<Host> h) {
  KitHosts& hosts = kit().hosts;
  hosts.current = h.get();
  hosts.owned = std::move(h);
}

Host& host() {
  KitHosts& hosts = kit().hosts;
  return hosts.current ? *hosts.current : hosts.fallback;
}

void hostExit(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace kvx
