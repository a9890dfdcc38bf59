// Palettes: the three file layouts, moving entries to and from the DAC, and
// the in-memory edits with their limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvxtest.h"
#include "vga.h"
#include "xkit.h"
#include "zellib.h"
#include "zelpal.h"

namespace {

using kvxtest::Bytes;
using kvxtest::readBytes;
using kvxtest::TempDir;
using kvxtest::writeBytes;

// Test data that fits a six-bit DAC component: the values stay in 0..63. Seed 3 starts 3, 10, 17,
// so data shifted by a byte does not compare equal. The pattern repeats every 64 bytes, which
// makes entries 64 apart identical.
Bytes ramp(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + seed) % 64);
  return b;
}

// Copies the three bytes of one entry, so e must be in 0..255. dacEntry does the same for the
// emulated DAC, and comparing the two shows which side a call has changed.
Bytes entry(const zelPalette& p, int e) { return Bytes(p.paletteData + 3 * e, p.paletteData + 3 * e + 3); }
Bytes dacEntry(int e) { return Bytes(kvx::vga().dac.begin() + 3 * e, kvx::vga().dac.begin() + 3 * e + 3); }

TEST(ZelPalette, FileLayouts) {
  TempDir dir;
  const Bytes pal = ramp(768, 3);
  writeBytes(dir.file("a.ypl"), pal);
  zelPalette p(dir.file("a.ypl").c_str(), nullptr);
  EXPECT_EQ(Bytes(p.paletteData, p.paletteData + 768), pal);
  p.save(dir.file("b.ypl").c_str());
  EXPECT_EQ(readBytes(dir.file("b.ypl")), pal);

  // The filler 0xee lies outside the 0..63 of the ramp, so a load from a wrong offset shows. The
  // palette goes in reversed to differ from the one loaded above.
  Bytes dm(19 + 768 + 1, 0xee);  // bytes 0..18 and the one after are not used
  std::copy(pal.rbegin(), pal.rend(), dm.begin() + 19);
  writeBytes(dir.file("a.dm"), dm);
  zelPalette q;
  q.loadDM256(dir.file("a.dm").c_str());
  EXPECT_EQ(Bytes(q.paletteData, q.paletteData + 768), Bytes(pal.rbegin(), pal.rend()));

  // PCX: the last 768 bytes divided by 4; the byte in front is not looked at.
  Bytes pcx(500, 0x55);
  Bytes eight(768);
  for (int i = 0; i < 768; ++i) eight[i] = static_cast<uint8_t>(i * 5);
  // The last entry pins the division: 255 gives 63, 128 gives 32, and 3 is cut down to 0.
  eight[765] = 255, eight[766] = 128, eight[767] = 3;
  pcx.insert(pcx.end(), eight.begin(), eight.end());
  writeBytes(dir.file("a.pcx"), pcx);
  zelPalette r;
  r.loadPCX(dir.file("a.pcx").c_str());
  EXPECT_EQ(entry(r, 255), (Bytes{63, 32, 0}));
  for (int i = 0; i < 765; ++i) ASSERT_EQ(r.paletteData[i], eight[i] / 4) << i;
}

TEST(ZelPalette, ShortOrMissingFilesLeaveTheRestAsItWas) {
  TempDir dir;
  zelPalette p;
  // 9 marks the bytes that no load has touched. Each later step relies on what the earlier ones
  // left in the same palette.
  std::memset(p.paletteData, 9, sizeof p.paletteData);
  // Ten bytes fill entries 0 to 2 and the first byte of entry 3, which is why the checks sit on
  // bytes 9 and 10.
  writeBytes(dir.file("short.ypl"), Bytes(10, 1));
  p.load(dir.file("short.ypl").c_str(), nullptr);
  EXPECT_EQ(p.paletteData[9], 1);
  EXPECT_EQ(p.paletteData[10], 9);
  p.load(dir.file("none.ypl").c_str(), nullptr);
  p.loadDM256(dir.file("none.dm").c_str());
  p.loadPCX(dir.file("none.pcx").c_str());
  EXPECT_EQ(p.paletteData[767], 9);

  writeBytes(dir.file("short.dm"), Bytes(22, 40));  // 3 bytes from byte 19 on
  p.loadDM256(dir.file("short.dm").c_str());
  EXPECT_EQ(entry(p, 0), (Bytes{40, 40, 40}));
  EXPECT_EQ(entry(p, 1), (Bytes{1, 1, 1}));  // from the earlier short load
  EXPECT_EQ(entry(p, 4), (Bytes{9, 9, 9}));

  // A PCX file shorter than a palette supplies the entries its bytes end.
  writeBytes(dir.file("short.pcx"), Bytes(6, 200));
  // The data is aligned to the end of the palette: six bytes of 200 become 50 each and land in
  // bytes 762..767, entries 254 and 255.
  p.loadPCX(dir.file("short.pcx").c_str());
  EXPECT_EQ(entry(p, 254), (Bytes{50, 50, 50}));
  EXPECT_EQ(entry(p, 255), (Bytes{50, 50, 50}));
  EXPECT_EQ(entry(p, 253), (Bytes{9, 9, 9}));
}

TEST(ZelPalette, GetAndPutStartAtEntryZeroOfTheArray) {
  kvxtest::freshKit(640);
  zelPalette p;
  const Bytes pal = ramp(768, 11);
  std::memcpy(p.paletteData, pal.data(), 768);
  p.put(0, 256);
  EXPECT_TRUE(std::equal(pal.begin(), pal.end(), kvx::vga().dac.begin()));

  zelPalette q;
  // The first argument counts in the DAC only: DAC entries 16..19 arrive in array entries 0..3,
  // and entry 4 keeps its initial zeros.
  q.get(16, 4);
  for (int e = 0; e < 4; ++e) EXPECT_EQ(entry(q, e), dacEntry(16 + e)) << e;
  EXPECT_EQ(entry(q, 4), (Bytes{0, 0, 0}));
  q.paletteData[0] = 63;
  q.put(100, 4);  // array entries 0..3 to DAC 100..103
  EXPECT_EQ(dacEntry(100), entry(q, 0));
  EXPECT_EQ(dacEntry(103), entry(q, 3));
  EXPECT_EQ(dacEntry(104), entry(p, 104));

  // Nothing happens for no entries or beyond the DAC.
  const auto before = kvx::vga().dac;
  q.put(0, 0);
  // 200 + 57 is 257, one more than the DAC holds. The whole call is dropped, not cut to the part
  // that fits.
  q.put(200, 57);
  q.put(0, 300);
  EXPECT_EQ(kvx::vga().dac, before);
  std::memset(q.paletteData, 7, 768);
  q.get(0, 0);
  // Again one entry too many, 250 + 7. Byte 0 would be the first one filled, so its 7 shows that
  // nothing was read.
  q.get(250, 7);
  EXPECT_EQ(q.paletteData[0], 7);
}

TEST(ZelPalette, SetColorChangesTheDacAlone) {
  kvxtest::freshKit(640);
  zelPalette p;
  p.setColor(17, 1, 2, 3);
  EXPECT_EQ(dacEntry(17), (Bytes{1, 2, 3}));
  EXPECT_EQ(entry(p, 17), (Bytes{0, 0, 0}));
}

TEST(ZelPalette, RotateAndFade) {
  // The three entries as the table below reads them.
  const Bytes P = {1, 2, 3}, Q = {4, 5, 6}, R = {7, 8, 9};  // NOLINT(readability-identifier-naming)
  struct Case {
    const char* what;
    zelPalette::direction dir;
    uint16_t start, count;
    std::vector<Bytes> expect;  // entries 0..3 afterwards
  };
  // Down moves each entry to the next higher index and brings the last one round to the start; up
  // does the reverse. From entry 1 with count 3 the range is Q, R and zero, which turns into zero,
  // Q, R while P stays.
  const Case cases[] = {
      {"down", zelPalette::down, 0, 3, {R, P, Q, {0, 0, 0}}},
      {"up", zelPalette::up, 0, 3, {Q, R, P, {0, 0, 0}}},
      {"one entry", zelPalette::down, 0, 1, {P, Q, R, {0, 0, 0}}},
      {"from entry 1", zelPalette::down, 1, 3, {P, {0, 0, 0}, Q, R}},
      {"beyond the array", zelPalette::down, 250, 7, {P, Q, R, {0, 0, 0}}},
      {"no entries", zelPalette::up, 0, 0, {P, Q, R, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zelPalette p;
    std::memcpy(p.paletteData, P.data(), 3);
    std::memcpy(p.paletteData + 3, Q.data(), 3);
    std::memcpy(p.paletteData + 6, R.data(), 3);
    // A guard in the last byte. The row with 250 + 7 would move it if the range were shortened to
    // the array's end instead of refused.
    p.paletteData[767] = 42;
    p.rotate(c.dir, c.start, c.count);
    for (int e = 0; e < 4; ++e) EXPECT_EQ(entry(p, e), c.expect[e]) << e;
    EXPECT_EQ(p.paletteData[767], 42);
  }

  zelPalette f;
  const uint8_t start[] = {5, 20, 63, 200, 0, 0};
  std::memcpy(f.paletteData, start, 6);
  // Each component is limited on its own: 5 - 10 stops at 0, while 20 and 63 become 10 and 53.
  f.fade(-10, 0, 1);
  EXPECT_EQ(entry(f, 0), (Bytes{0, 10, 53}));
  // The upper limit is 255, not the DAC's 63: 200 + 100 stops at 255.
  f.fade(100, 1, 1);
  EXPECT_EQ(entry(f, 1), (Bytes{255, 100, 100}));
  f.fade(100, 0, 0);
  f.fade(100, 255, 2);  // beyond the array: nothing
  EXPECT_EQ(entry(f, 0), (Bytes{0, 10, 53}));
  EXPECT_EQ(entry(f, 255), (Bytes{0, 0, 0}));
  // Both ends of the signed 8-bit range, on the last entry. 0 - 128 must stop at 0; had it wrapped
  // to 128, adding 127 would give 255 and not 127.
  f.fade(-128, 255, 1);
  f.fade(127, 255, 1);
  EXPECT_EQ(entry(f, 255), (Bytes{127, 127, 127}));
}

TEST(ZelPalette, LoadsFromTheArchive) {
  TempDir dir;
  const Bytes pal = ramp(768, 5);
  writeBytes(dir.file("main.ypl"), pal);
  zelLib lib(dir.file("pal.zar").c_str());
  // An array, because a string literal cannot be passed as a non-const char pointer. The palette
  // is then asked for in capitals, so the lookup must ignore case.
  char name[] = "main.ypl";
  ASSERT_EQ(lib.addFile(name, dir.file("main.ypl").c_str()), zelLib::done);
  zelPalette p("MAIN.YPL", &lib);
  EXPECT_EQ(Bytes(p.paletteData, p.paletteData + 768), pal);
  zelPalette q("none.ypl", &lib);
  EXPECT_EQ(q.paletteData[0], 0);
}

}  // namespace
