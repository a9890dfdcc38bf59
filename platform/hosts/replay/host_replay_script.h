// The replay script: one command per line (grammar in docs/replay.md).
// A pure parser: text in, commands or the first error out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::replay {

// A click holds the button this long, then leaves it up this long, so the
// program sees the press and the release at moments of their own.
constexpr int kClickHoldMs = 40;
// Longest wait one command may ask for: one day of virtual time.
constexpr int64_t kMaxWaitMs = 86400000;

struct Command {
  enum Kind : uint8_t { keys, move, press, release, wait, shot, vram, quit, record, stopRecord };
  Kind kind = quit;
  int line = 0;                // 1-based line of the script
  int x = 0, y = 0;            // move: pixels of the visible window
  int button = 0;              // press, release: 1 left, 2 right
  int64_t us = 0;              // wait: microseconds
  std::vector<uint8_t> codes;  // keys: the codes of one key press (1 or 2)
  std::string path;            // shot, vram, record
};

struct Script {
  std::vector<Command> commands;
  int errorLine = 0;  // 0: no error
  std::string error;
  bool ok() const { return errorLine == 0; }
};

// Parses a whole script. `click` and `type` expand into the primitive
// commands above; every command keeps the line it came from.
Script parseScript(std::string_view text);

}  // namespace kvx::replay
