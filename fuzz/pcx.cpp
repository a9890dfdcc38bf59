// The PCX picture as a hostile file, shown through SHOWPCX at any distance
// from the end of the picture file and at any column.
//
// Input: 4 bytes (the distance from the end), 2 bytes (the column oxx),
// then the picture file.
#include "fuzz_support.h"
#include "showpcx.h"
#include "xkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvxfuzz::freshScreen(650);
  kvxfuzz::Taker t{data, size};
  const uint32_t raw = t.dword();
  const auto oxx = static_cast<int16_t>(t.word());
  // A distance with the top bit set is taken as it is (negative, or far
  // beyond any file); any other is folded into 0 .. length + 4, so most
  // inputs start a picture somewhere inside the file or just past its end.
  const int32_t offset =
      (raw & 0x80000000u) ? static_cast<int32_t>(raw) : static_cast<int32_t>(raw % (t.n + 5));
  kvxfuzz::writeFile("fuzz.dat", t.p, t.n);
  SHOWPCX("fuzz.dat", oxx, offset);
  return 0;
}
