// Shared helpers of the fuzz targets: a private scratch directory, input
// bytes written to a file there, quiet standard output, a fresh kit screen.
//
// Every target defines LLVMFuzzerTestOneInput (and may use these); the same
// source links either with libFuzzer (clang, -fsanitize=fuzzer) or with
// replay_main.cpp, which feeds saved inputs through the same entry point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "byteorder.h"

namespace kvxfuzz {

// A directory of this process alone (under /dev/shm when it exists), made the
// working directory on first use, so whatever a loader writes lands there.
const std::string& scratch();
// Writes the bytes to scratch()/name (replacing it); returns the full path.
std::string writeFile(const char* name, const uint8_t* data, size_t size);
// Removes every file of scratch() except `keep` (a name, or null).
void clearScratch(const char* keep = nullptr);
// Sends standard output to /dev/null: listings and dumps are not wanted.
void quietStdout();
// X_SET_MODE(0, width) and the kit's 8 x 8 font, with no display open.
void freshScreen(int width);

// Reads values off the front of the input; zero when it runs out.
struct Taker {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  // Little-endian; the braces take the bytes in order.
  uint16_t word() {
    const uint8_t b[2] = {byte(), byte()};
    return kvx::le16(b);
  }
  uint32_t dword() {
    const uint8_t b[4] = {byte(), byte(), byte(), byte()};
    return kvx::le32(b);
  }
};

}  // namespace kvxfuzz
