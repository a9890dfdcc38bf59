// The host registry and the default host: headless, silent, with a virtual
// clock, so unit tests run the kit without a display.
#include "host.h"

#include <cstdio>
#include <cstdlib>

namespace kvx {
namespace {

class NullHost final : public Host {
 public:
  void openDisplay() override {}
  void closeDisplay() override {}
  bool pump() override { return false; }
  uint64_t nowUs() override { return now_; }
  void sleepUs(uint64_t us) override { now_ += us; }
  void present(const uint32_t*) override {}

 private:
  uint64_t now_ = 0;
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
