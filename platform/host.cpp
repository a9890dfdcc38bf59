// The host registry and the default host: headless, silent, without input,
// so unit tests run the kit without a display.
#include "host.h"

#include <cstdio>
#include <cstdlib>

namespace kvx {
namespace {

class NullHost final : public Host {
 public:
  void openDisplay() override {}
  void closeDisplay() override {}
  void takeInput(uint64_t, std::vector<InputEvent>&) override {}
  uint64_t pace(uint64_t nowUs) override { return nowUs; }
  uint64_t idle(uint64_t nowUs, uint64_t maxUs) override { return nowUs + maxUs; }
  void present(const uint32_t*) override {}
};

Host* gHost = nullptr;

}  // namespace

void setHost(Host* h) { gHost = h; }

Host& host() {
  static NullHost fallback;
  return gHost ? *gHost : fallback;
}

void hostExit(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace kvx
