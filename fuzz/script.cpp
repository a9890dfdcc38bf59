// The replay script parser on any text.
#include <string_view>

#include "host_replay_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvx::replay::Script s =
      kvx::replay::parseScript(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!s.ok() && s.error.empty()) __builtin_trap();  // an error always says why
  for (const kvx::replay::Command& c : s.commands)
    if (c.kind == kvx::replay::Command::keys && (c.codes.empty() || c.codes.size() > 2)) __builtin_trap();
  return 0;
}
