// The PCX picture as a hostile file, shown through SHOWPCX at any distance
// from the end of the picture file and at any column.
//
// Input: 4 bytes (the distance from the end, 32-bit signed), 2 bytes (the
// column oxx), then the picture file.
#include "fuzz_support.h"
#include "showpcx.h"
#include "xkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvxfuzz::freshScreen(650);
  kvxfuzz::Taker t{data, size};
  const auto offset = static_cast<int32_t>(t.dword());
  const auto oxx = static_cast<int16_t>(t.word());
  kvxfuzz::writeFile("fuzz.dat", t.p, t.n);
  X_SET_START_ADDR(321, 0);
  SHOWPCX("fuzz.dat", oxx, offset);
  // The same bytes as a whole picture, from the file's first byte.
  SHOWPCX("fuzz.dat", 1, static_cast<int32_t>(t.n));
  return 0;
}
