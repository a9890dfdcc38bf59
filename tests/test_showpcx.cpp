// PCX pictures drawn by SHOWPCX (runs, line ends, the 200-line limit, the
// palette, damaged files, pictures from an independent encoder and from our
// tools) and the starfield (projection, drawing through colour 0, erasing,
// pacing and the waiting key), and the runtime's generator behind it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "byteorder.h"
#include "conio.h"
#include "crt_rand.h"
#include "host.h"
#include "kvxtest.h"
#include "showpcx.h"
#include "vga.h"
#include "xkit.h"

namespace {

using kvxtest::Bytes;
using kvxtest::readBytes;
using kvxtest::TempDir;
using kvxtest::writeBytes;

bool haveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string tool(const char* name) { return std::string(KVX_BINARY_DIR) + "/" + name; }

// Encoded-data builders: a run (count 0..63) and a line of one value.
void putRun(Bytes& out, int count, uint8_t value) {
  out.push_back(static_cast<uint8_t>(192 + count));
  out.push_back(value);
}
void putLine(Bytes& out, uint8_t value, int pixels = 320) {
  while (pixels > 0) {
    const int n = std::min(pixels, 63);
    putRun(out, n, value);
    pixels -= n;
  }
}

Bytes pcxHeader() {
  Bytes h(128, 0);
  h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 8;
  kvx::putLe16(&h[8], 319);
  kvx::putLe16(&h[10], 199);
  h[65] = 1;
  kvx::putLe16(&h[66], 320);
  return h;
}

Bytes pcxFile(const Bytes& encoded, const Bytes& palette) {
  Bytes f = pcxHeader();
  f.insert(f.end(), encoded.begin(), encoded.end());
  f.push_back(12);
  f.insert(f.end(), palette.begin(), palette.end());
  return f;
}

Bytes testPalette() {
  Bytes p(768);
  for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>((i * 37 + 11) & 0xff);
  p[0] = 255, p[1] = 130, p[2] = 0;
  return p;
}

// Row y of the logical screen, columns x .. x + n - 1.
Bytes row(int x, int y, int n) { return kvxtest::area(x, y, n, 1); }
Bytes same(int n, uint8_t v) { return Bytes(n, v); }

TEST(ShowPcx, RunsCrossLinesAndTheLastRunIsCutAtLine200) {
  TempDir dir;
  kvxtest::freshKit(648);
  Bytes enc;
  putRun(enc, 0, 9);                               // a run of 0 adds nothing
  for (int i = 0; i < 5; ++i) putRun(enc, 62, 1);  // 310 pixels
  putRun(enc, 63, 7);                              // 10 end line 0, 53 start line 1
  putLine(enc, 3, 267);
  for (int line = 2; line < 199; ++line) putLine(enc, static_cast<uint8_t>(line % 50 + 20));
  putLine(enc, 4, 300);
  putRun(enc, 63, 5);  // 20 pixels end line 199, 43 are dropped
  const Bytes pal = testPalette();
  writeBytes(dir.file("kvx-mag.dat"), pcxFile(enc, pal));
  const long size = static_cast<long>(readBytes(dir.file("kvx-mag.dat")).size());

  SHOWPCX(dir.file("KVX-MAG.DAT").c_str(), 1, size);
  EXPECT_EQ(row(0, 0, 330), same(330, 0));  // row 0 is not drawn
  EXPECT_EQ(row(1, 1, 310), same(310, 1));
  EXPECT_EQ(row(311, 1, 10), same(10, 7));
  EXPECT_EQ(row(1, 2, 53), same(53, 7));
  EXPECT_EQ(row(54, 2, 267), same(267, 3));
  EXPECT_EQ(row(1, 100, 320), same(320, 99 % 50 + 20));
  EXPECT_EQ(row(1, 200, 300), same(300, 4));
  EXPECT_EQ(row(301, 200, 20), same(20, 5));
  EXPECT_EQ(row(0, 201, 330), same(330, 0));
  for (int y = 0; y < 202; ++y) {
    ASSERT_EQ(X_GET_PIX(0, y, 0), 0) << y;  // columns oxx .. oxx + 319 only
    ASSERT_EQ(X_GET_PIX(321, y, 0), 0) << y;
  }
  // Palette bytes divided by 4: 255 -> 63, 130 -> 32; the marker is skipped.
  const auto& dac = kvx::vga().dac;
  EXPECT_EQ(dac[0], 63);
  EXPECT_EQ(dac[1], 32);
  EXPECT_EQ(dac[2], 0);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(dac[i], pal[i] / 4) << i;
}

TEST(ShowPcx, ExactlyTwoHundredLinesHoweverLongTheData) {
  TempDir dir;
  kvxtest::freshKit(648);
  Bytes enc;
  for (int line = 0; line < 200; ++line) putLine(enc, 6);
  // Ten more lines of single bytes 8: what follows line 200 is read as the
  // marker and the palette.
  enc.insert(enc.end(), 3200, 8);
  Bytes file = pcxFile(enc, testPalette());
  file.insert(file.begin(), 1000, 0xcc);  // picture in the middle of the file
  file.insert(file.end(), 500, 0xdd);
  writeBytes(dir.file("kvx-mag.dat"), file);

  SHOWPCX(dir.file("kvx-mag.dat").c_str(), 100, static_cast<int32_t>(file.size() - 1000));
  EXPECT_EQ(row(100, 1, 320), same(320, 6));
  EXPECT_EQ(row(100, 200, 320), same(320, 6));
  EXPECT_EQ(row(0, 201, 648), same(648, 0));
  EXPECT_EQ(row(0, 1, 100), same(100, 0));
  EXPECT_EQ(row(420, 1, 228), same(228, 0));
  for (int i = 0; i < 768; ++i) ASSERT_EQ(kvx::vga().dac[i], 2) << i;
}

TEST(ShowPcx, DamagedFilesDrawWhatWasDecodedAndKeepTheDac) {
  TempDir dir;
  Bytes enc;
  for (int line = 0; line < 200; ++line) putLine(enc, static_cast<uint8_t>(line + 1));
  const Bytes good = pcxFile(enc, testPalette());
  const long lineBytes = 12;  // five runs of 63 and one of 5
  constexpr int32_t kKept = INT32_MIN;
  struct Case {
    const char* what;
    long keep;       // bytes of the good file kept (-1: no file)
    int32_t offset;  // kKept: the kept length
    int lines;       // complete lines expected
    int partial;     // pixels of the next line drawn
    bool palette;
  };
  const Case cases[] = {
      {"no file", -1, 1000, 0, 0, false},
      {"offset beyond the file", static_cast<long>(good.size()), static_cast<int32_t>(good.size() + 1), 0, 0,
       false},
      {"offset 0", static_cast<long>(good.size()), 0, 0, 0, false},
      {"negative offset", static_cast<long>(good.size()), -5, 0, 0, false},
      {"empty file", 0, kKept, 0, 0, false},
      {"header cut", 100, kKept, 0, 0, false},
      {"after the header", 128, kKept, 0, 0, false},
      {"after 50 lines", 128 + 50 * lineBytes, kKept, 50, 0, false},
      // three runs of 63 and a run byte without its value
      {"inside a run", 128 + 50 * lineBytes + 7, kKept, 50, 189, false},
      {"before the marker", 128 + 200 * lineBytes, kKept, 200, 0, false},
      {"palette cut", static_cast<long>(good.size()) - 1, kKept, 200, 0, false},
      {"whole", static_cast<long>(good.size()), kKept, 200, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvxtest::freshKit(648);
    const auto dacBefore = kvx::vga().dac;
    const std::string path = dir.file(std::string(c.what) + ".dat");
    if (c.keep >= 0) writeBytes(path, Bytes(good.begin(), good.begin() + c.keep));
    SHOWPCX(path.c_str(), 1, c.offset != kKept ? c.offset : static_cast<int32_t>(c.keep));
    for (int y = 1; y <= 200; ++y) {
      Bytes expect = same(320, y <= c.lines ? static_cast<uint8_t>(y) : 0);
      if (y == c.lines + 1) std::fill(expect.begin(), expect.begin() + c.partial, static_cast<uint8_t>(y));
      ASSERT_EQ(row(1, y, 320), expect) << "row " << y;
    }
    if (c.palette) {
      EXPECT_EQ(kvx::vga().dac[0], 63);
    } else {
      EXPECT_EQ(kvx::vga().dac, dacBefore);
    }
  }

  // Runs of 0 for a megabyte: nothing drawn, the file's end stops it.
  kvxtest::freshKit(648);
  Bytes zeros = pcxHeader();
  zeros.insert(zeros.end(), 1 << 20, 192);
  writeBytes(dir.file("zeros.dat"), zeros);
  SHOWPCX(dir.file("zeros.dat").c_str(), 1, static_cast<int32_t>(zeros.size()));
  EXPECT_EQ(kvxtest::area(0, 0, 648, 202), same(648 * 202, 0));
  SHOWPCX(nullptr, 1, 10);
}

TEST(ShowPcx, PartialLineBeforeTheEndIsDrawn) {
  TempDir dir;
  kvxtest::freshKit(648);
  Bytes enc;
  putLine(enc, 5);
  putRun(enc, 40, 6);
  enc.push_back(7);
  writeBytes(dir.file("p.dat"), pcxFile(enc, {}));  // the marker, then nothing
  SHOWPCX(dir.file("p.dat").c_str(), 1, static_cast<int32_t>(128 + enc.size() + 1));
  EXPECT_EQ(row(1, 1, 320), same(320, 5));
  EXPECT_EQ(row(1, 2, 40), same(40, 6));
  EXPECT_EQ(X_GET_PIX(41, 2, 0), 7);
  EXPECT_EQ(X_GET_PIX(42, 2, 0), 12);  // the marker byte was the next pixel
  EXPECT_EQ(X_GET_PIX(43, 2, 0), 0);
}

// Every visible pixel of the picture against ImageMagick's own decode of it.
void expectPicture(const std::string& rgbPath) {
  const Bytes rgb = readBytes(rgbPath);
  ASSERT_EQ(rgb.size(), 320u * 200u * 3u);
  const auto& dac = kvx::vga().dac;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t index = X_GET_PIX(1 + x, 1 + y, 0);
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(dac[3 * index + k], rgb[3 * (y * 320 + x) + k] / 4) << "pixel " << x << "," << y;
      }
    }
  }
}

// A picture at the end of a file past 4 GiB (sparse: nothing is written
// before it), whose length and offsets no 32-bit long can hold.
TEST(ShowPcx, APictureAtTheEndOfAFilePast4GiB) {
  TempDir dir;
  const std::string dat = dir.file("big.dat");
  Bytes enc;
  for (int y = 0; y < 200; ++y) putLine(enc, static_cast<uint8_t>(y));
  const Bytes picture = pcxFile(enc, testPalette());
  const int32_t offset = static_cast<int32_t>(picture.size());
  writeBytes(dat, {});
  std::filesystem::resize_file(dat, (uint64_t{5} << 30) - picture.size());
  std::ofstream(dat, std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
  ASSERT_EQ(std::filesystem::file_size(dat), uint64_t{5} << 30);
  EXPECT_TRUE(PCXWHOLE(dat.c_str(), offset));
  // The same as from a file of the picture alone.
  const std::string small = dir.file("small.pcx");
  writeBytes(small, picture);
  kvxtest::freshKit(648);
  SHOWPCX(small.c_str(), 1, offset);
  const Bytes expected = kvxtest::area(0, 0, 320, 200);
  ASSERT_NE(expected, Bytes(320 * 200, 0));
  kvxtest::freshKit(648);
  SHOWPCX(dat.c_str(), 1, offset);
  EXPECT_EQ(kvxtest::area(0, 0, 320, 200), expected);
}

TEST(ShowPcx, ShowsAPictureWrittenByImageMagick) {
  if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  const std::string pcx = dir.file("im.pcx"), rgb = dir.file("im.rgb");
  ASSERT_EQ(run("convert -seed 7 -size 320x200 plasma:fractal -colors 240 -type Palette PCX:'" + pcx + "'"),
            0);
  ASSERT_EQ(run("convert '" + pcx + "' -depth 8 rgb:'" + rgb + "'"), 0);
  kvxtest::freshKit(648);
  SHOWPCX(pcx.c_str(), 1, static_cast<int32_t>(readBytes(pcx).size()));
  expectPicture(rgb);
}

TEST(PictureTools, ZelDatPlacesZelPcxPicturesAtTheirDistances) {
  if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  const int distances[] = {160290, 147890, 97374, 41332};
  std::string args;
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    const std::string png = dir.file(n + ".png"), pcx = dir.file(n + ".pcx");
    // Flat shapes in a few colours, as the magazine's pictures are.
    const std::string draw = "convert -size 320x200 xc:'#000010' +antialias -fill '#f0c020' -draw 'circle " +
                             std::to_string(60 + 60 * i) + ",100 " + std::to_string(60 + 60 * i) +
                             ",40' -fill '#3060ff' -draw 'rectangle 5,5 " + std::to_string(100 + 40 * i) +
                             ",30' -type Palette PNG8:'" + png + "'";
    ASSERT_EQ(run(draw), 0);
    ASSERT_EQ(run(tool("kvx-pcx") + " '" + png + "' '" + pcx + "'"), 0);
    ASSERT_EQ(run("convert '" + png + "' -depth 8 rgb:'" + dir.file(n + ".rgb") + "'"), 0);
    args += " " + std::to_string(distances[i]) + "='" + pcx + "'";
  }
  const std::string dat = dir.file("kvx-mag.dat");
  ASSERT_EQ(run(tool("kvx-dat") + " '" + dat + "'" + args), 0);
  const Bytes file = readBytes(dat);
  ASSERT_EQ(file.size(), 160290u);
  EXPECT_EQ(file[0], 10);  // the first picture starts the file
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    kvxtest::freshKit(648);
    SHOWPCX(dat.c_str(), 1, distances[i]);
    expectPicture(dir.file(std::to_string(i) + ".rgb"));
  }
  // A slot left over after a picture is zero-filled.
  const Bytes last = readBytes(dir.file("3.pcx"));
  EXPECT_TRUE(std::all_of(file.end() - 41332 + static_cast<long>(last.size()), file.end(),
                          [](uint8_t b) { return b == 0; }));
}

TEST(PictureTools, RefuseWhatDoesNotFit) {
  if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  const std::string big = dir.file("big.png"), rgb = dir.file("rgb.png"), small = dir.file("small.png");
  ASSERT_EQ(run("convert -size 320x200 xc:black -type Palette PNG8:'" + big + "'"), 0);
  ASSERT_EQ(run("convert -size 320x200 gradient: -type TrueColor PNG24:'" + rgb + "'"), 0);
  ASSERT_EQ(run("convert -size 100x50 xc:black -type Palette PNG8:'" + small + "'"), 0);
  EXPECT_NE(run(tool("kvx-pcx") + " '" + rgb + "' '" + dir.file("x.pcx") + "'"), 0);
  EXPECT_NE(run(tool("kvx-pcx") + " '" + small + "' '" + dir.file("x.pcx") + "'"), 0);
  ASSERT_EQ(run(tool("kvx-pcx") + " '" + big + "' '" + dir.file("b.pcx") + "'"), 0);
  const size_t size = readBytes(dir.file("b.pcx")).size();
  writeBytes(dir.file("tiny.bin"), Bytes(100, 1));  // fills the last slot exactly
  // One byte too small a slot: refused, with the excess named.
  const std::string out = dir.file("out.txt");
  const std::string cmd = tool("kvx-dat") + " '" + dir.file("x.dat") + "' " + std::to_string(size + 99) +
                          "='" + dir.file("b.pcx") + "' 100='" + dir.file("b.pcx") + "' 2>'" + out + "'";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  const Bytes msg = readBytes(out);
  EXPECT_NE(std::string(msg.begin(), msg.end()).find("1 byte too many"), std::string::npos);
  EXPECT_FALSE(std::ifstream(dir.file("x.dat")).good());
  EXPECT_EQ(run(tool("kvx-dat") + " '" + dir.file("x.dat") + "' " + std::to_string(size + 100) + "='" +
                dir.file("b.pcx") + "' 100='" + dir.file("tiny.bin") + "'"),
            0);
  EXPECT_EQ(readBytes(dir.file("x.dat")).size(), size + 100);
}

// ---- The runtime's generator -------------------------------------------------

class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = kvx::crtRandState();
    kvx::setCrtRandState(1);  // as at program start
  }
  void TearDown() override { kvx::setCrtRandState(saved_); }
  uint32_t saved_ = 0;
};

TEST_F(Generator, FirstNumbersOfARun) {
  // The article window's colours: three draws scaled below 256.
  EXPECT_EQ(kvx::crtRandBelow(256), 2);
  EXPECT_EQ(kvx::crtRandBelow(256), 1);
  EXPECT_EQ(kvx::crtRandBelow(256), 85);
  kvx::setCrtRandState(1);
  EXPECT_EQ(kvx::crtRand(), 346);  // bits 16..30 of 22695478
}

TEST_F(Generator, InitStarsDrawsThreeNumbersPerStar) {
  INITSTARS();
  uint32_t s = 1;
  auto next = [&s] {
    s = s * 22695477u + 1u;
    return static_cast<int32_t>((s >> 16) & 0x7fff);
  };
  for (int i = 0; i < kStars; ++i) {
    ASSERT_EQ(STARAX[i], 1 + next() * 320 / 32768) << i;
    ASSERT_EQ(STARAY[i], 1 + next() * 200 / 32768) << i;
    ASSERT_EQ(STARAZ[i], 50 + next() * 450 / 32768) << i;
  }
  EXPECT_EQ(kvx::crtRandState(), s);  // 300 draws, no more
}

// ---- Starfield -----------------------------------------------------------------

class Starfield : public ::testing::Test {
 protected:
  void SetUp() override {
    kvxtest::freshKit(648);
    // Every star far off screen and not drawn, unless a test places it.
    for (int i = 0; i < kStars; ++i) park(i);
  }
  static void park(int i) {
    STARAX[i] = 128;  // P = -32768: far left at any depth below 100
    STARAY[i] = 128;
    STARAZ[i] = 60;
    STARADONE[i] = 0;
  }
  static void place(int i, int16_t x, int16_t y, int16_t z) {
    STARAX[i] = x;
    STARAY[i] = y;
    STARAZ[i] = z;
  }
  static int count17() {
    const auto v = kvxtest::area(0, 0, 648, 202);
    return static_cast<int>(std::count(v.begin(), v.end(), kStarColor));
  }
};

TEST_F(Starfield, ProjectionAndTheVisibleRange) {
  struct Case {
    int16_t x, y, z;
    bool drawn;
    int sx, sy;
  };
  const Case cases[] = {
      {100, 50, 256, true, 260, 150},
      {200, 25, 100, true, 17, 164},  // P(200) = -14336, div 100 = -143
      {10, 150, 200, false, 0, 0},    // row -35
      {320, 200, 500, true, 160 + 16384 / 500, 100 + (-14336) / 500},
      {64, 1, 50, false, 0, 0},  // column 160 + 16384 / 50 = 487
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    kvxtest::freshKit(648);
    park(0);
    place(0, c.x, c.y, c.z);
    SHOWSTARS();
    EXPECT_EQ(STARADONE[0], c.drawn ? 1 : 0);
    EXPECT_EQ(count17(), c.drawn ? 1 : 0);
    if (c.drawn) {
      EXPECT_EQ(X_GET_PIX(c.sx, c.sy, 0), kStarColor);
    }
  }
}

TEST_F(Starfield, PicturePixelsStayInFront) {
  place(0, 100, 50, 256);
  X_PUT_PIX(260, 150, 0, 5);
  SHOWSTARS();
  EXPECT_EQ(X_GET_PIX(260, 150, 0), 5);
  EXPECT_EQ(STARADONE[0], 0);
  STARAZ[0] = 254;  // next frame, at the same screen position: not erased
  SHOWSTARS();
  EXPECT_EQ(X_GET_PIX(260, 150, 0), 5);
}

TEST_F(Starfield, StarsMoveAndEraseTheirLastPixel) {
  place(0, 10, 10, 100);  // (185, 125), then (186, 126) at depth 98
  SHOWSTARS();
  EXPECT_EQ(X_GET_PIX(185, 125, 0), kStarColor);
  MOVESTARS();
  EXPECT_EQ(STARAZ[0], 98);
  SHOWSTARS();
  EXPECT_EQ(X_GET_PIX(185, 125, 0), 0);
  EXPECT_EQ(X_GET_PIX(186, 126, 0), kStarColor);
  EXPECT_EQ(count17(), 1);

  // A star at depth 3 goes back to 500; the pixel at depth 3 is cleared.
  place(1, 1, 1, 3);
  SHOWSTARS();
  EXPECT_EQ(X_GET_PIX(160 + 85, 100 + 85, 0), kStarColor);
  MOVESTARS();
  EXPECT_EQ(STARAZ[1], 500);
  SHOWSTARS();
  EXPECT_EQ(X_GET_PIX(160 + 85, 100 + 85, 0), 0);
  EXPECT_EQ(X_GET_PIX(160, 100, 0), kStarColor);

  // Depths below 3 after the step go back to 500.
  STARAZ[2] = 5, STARAZ[3] = 4;
  MOVESTARS();
  EXPECT_EQ(STARAZ[2], 3);
  EXPECT_EQ(STARAZ[3], 500);
}

TEST_F(Starfield, SamePositionTwoFramesRunningShowsEverySecondFrame) {
  place(0, 1, 1, 256);  // (161, 101) at depths 256 down to 129
  Bytes seen;
  for (int frame = 0; frame < 6; ++frame) {
    SHOWSTARS();
    seen.push_back(X_GET_PIX(161, 101, 0));
    MOVESTARS();
  }
  EXPECT_EQ(seen, (Bytes{17, 0, 17, 0, 17, 0}));
}

TEST_F(Starfield, AKeyAlreadyWaitingEndsItBeforeTheFirstFrame) {
  const uint32_t state = kvx::crtRandState();
  INITSTARS();
  const std::vector<int16_t> placed(STARAZ, STARAZ + kStars);
  kvx::setCrtRandState(state);
  for (int i = 0; i < kStars; ++i) park(i);
  kvx::keyboardPush('x');
  DOSTARS();
  EXPECT_EQ(std::vector<int16_t>(STARAZ, STARAZ + kStars), placed);  // placed, never moved
  EXPECT_EQ(count17(), 0);
  ASSERT_TRUE(kbhit());
  EXPECT_EQ(getch(), 'x');  // left for the caller
}

TEST_F(Starfield, RunsOneFramePerRetraceUntilAKey) {
  kvxtest::TestHost& h = kvxtest::freshKit(648);
  h.idle(20);  // one step per retrace: the key comes at the 21st
  h.key(27);
  const std::vector<int16_t> before = [] {
    const uint32_t state = kvx::crtRandState();
    INITSTARS();
    std::vector<int16_t> z(STARAZ, STARAZ + kStars);
    kvx::setCrtRandState(state);
    return z;
  }();
  const uint64_t start = h.nowUs();
  DOSTARS();
  const int frames = (before[0] - STARAZ[0]) / 2;  // no star gets near in so few frames
  EXPECT_GT(frames, 10);
  for (int i = 0; i < kStars; ++i) ASSERT_EQ(before[i] - STARAZ[i], 2 * frames) << i;
  const double usPerFrame = static_cast<double>(h.nowUs() - start) / frames;
  EXPECT_NEAR(usPerFrame, 1e6 / 70, 1e6 / 70 * 0.1);
  EXPECT_GT(count17(), 0);
  EXPECT_EQ(getch(), 27);
}

}  // namespace

namespace {

// Random bytes behind a header, at random offsets: SHOWPCX never reads or
// draws outside its buffers (run under AddressSanitizer to see it).
TEST(ShowPcx, RandomFilesAreSafe) {
  TempDir dir;
  uint32_t s = 99;
  auto next = [&s] { return (s = s * 1103515245u + 12345u) >> 16; };
  for (int n = 0; n < 40; ++n) {
    kvxtest::freshKit(n % 2 ? 648 : 640);
    Bytes b = pcxHeader();
    b.resize(128 + next() % 70000);
    for (size_t i = 128; i < b.size(); ++i) b[i] = static_cast<uint8_t>(next());
    writeBytes(dir.file("r.dat"), b);
    const int32_t offsets[] = {static_cast<int32_t>(b.size()),
                               static_cast<int32_t>(next() % (b.size() + 10))};
    for (int32_t off : offsets) SHOWPCX(dir.file("r.dat").c_str(), static_cast<int16_t>(next() % 400), off);
  }
}

}  // namespace
