// The palette layouts as hostile files: the same bytes loaded as a palette
// resource (archive and plain file), a DM256 file and a PCX picture, then
// moved to and from the colour registers, rotated and faded with counts
// taken from the input, and saved.
//
// Input: 8 bytes (start 1, count 2, rotate start 1, rotate count 2, fade 1,
// direction 1), then the file.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "zellib.h"
#include "zelpal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvxfuzz::freshScreen(640);
  kvxfuzz::Taker t{data, size};
  const uint16_t start = t.byte();
  const uint16_t count = static_cast<uint16_t>(t.word() % 300);
  const uint16_t rotStart = t.byte();
  const uint16_t rotCount = static_cast<uint16_t>(t.word() % 300);
  const auto fade = static_cast<int8_t>(t.byte());
  const uint8_t dir = t.byte();
  kvxfuzz::writeFile("fuzz.pal", t.p, t.n);

  std::string a(reinterpret_cast<const char*>(t.p), t.n);
  char e[23] = {};
  std::strcpy(e, "fuzz.ypl");
  const uint32_t index = 0, length = static_cast<uint32_t>(t.n);
  std::memcpy(e + 15, &index, 4);
  std::memcpy(e + 19, &length, 4);
  a.append(e, sizeof e);
  a.append("\x01\x00", 2);
  kvxfuzz::writeFile("pal.zar", reinterpret_cast<const uint8_t*>(a.data()), a.size());

  zelLib lib("pal");
  zelPalette p("fuzz.ypl", &lib);
  p.put(start, count);
  zelPalette q("fuzz.pal", nullptr);
  q.loadDM256("fuzz.pal");
  q.rotate((dir & 1) ? zelPalette::up : zelPalette::down, rotStart, rotCount);
  q.put(0, 256);
  q.loadPCX("fuzz.pal");
  q.fade(fade, rotStart, rotCount);
  q.get(start, count);
  q.setColor(static_cast<uint8_t>(start), 63, 0, static_cast<uint8_t>(fade));
  q.save("saved.ypl");
  return 0;
}
