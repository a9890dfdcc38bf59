// Font resources: the count worked out at load, save, the kit's glyph lookup
// through use(), and damaged fonts that must leave the current font alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "byteorder.h"
#include "kvxtest.h"
#include "xkit.h"
#include "zelfont.h"
#include "zellib.h"

namespace {

using kvxtest::Bytes;
using kvxtest::readBytes;
using kvxtest::TempDir;
using kvxtest::writeBytes;

// A fixed-width font: `count` glyphs of `height` rows; glyph g's rows all
// hold the byte g + 1 (so each glyph is recognisable on screen).
Bytes fixedFont(uint16_t first, uint8_t height, uint8_t width, int count) {
  Bytes b;
  kvx::appendLe(b, first, 2);
  b.insert(b.end(), {height, width});
  for (int g = 0; g < count; ++g) b.insert(b.end(), height, static_cast<uint8_t>(g + 1));
  return b;
}

// The row bits of a cell on screen as a byte (bit 0 leftmost), 1 = fg.
uint8_t cellRow(int x, int y, uint8_t fg, int width = 8) {
  uint8_t bits = 0;
  for (int c = 0; c < width && c < 8; ++c)
    if (X_GET_PIX(x + c, y, 0) == fg) bits = static_cast<uint8_t>(bits | (1 << c));
  return bits;
}

TEST(ZelFont, CountAndSaveFollowTheResourceLength) {
  TempDir dir;
  struct Case {
    const char* what;
    Bytes font;
    uint8_t chars;
    size_t saved;
  };
  Bytes ragged = fixedFont(32, 8, 8, 2);
  ragged.insert(ragged.end(), 5, 0xaa);  // 4 + 21 bytes: 2 glyphs and a remainder
  const Case cases[] = {
      {"header only", fixedFont(32, 8, 8, 0), 0, 4},
      {"95 glyphs of 8", fixedFont(32, 8, 8, 95), 95, 764},
      {"remainder dropped", ragged, 2, 20},
      {"300 glyphs kept to 8 bits", fixedFont(0, 8, 8, 300), 44, 4 + 44 * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(dir.file("in.fnt"), c.font);
    zelFont f(dir.file("in.fnt").c_str(), nullptr);
    EXPECT_EQ(f.numberOfChars, c.chars);
    EXPECT_EQ(f.startChar, kvx::le16(c.font.data()));
    EXPECT_EQ(f.charHeight, c.font[2]);
    EXPECT_EQ(f.charWidth, c.font[3]);
    f.save(dir.file("out.fnt").c_str());
    const Bytes out = readBytes(dir.file("out.fnt"));
    EXPECT_EQ(out, Bytes(c.font.begin(), c.font.begin() + c.saved));
  }
}

TEST(ZelFont, ProportionalFontCountsByHeightAlone) {
  TempDir dir;
  // 10 glyphs of height 6, each followed by its width byte: 4 + 70 bytes.
  Bytes b = {65, 0, 6, 0};
  for (int g = 0; g < 10; ++g) {
    b.insert(b.end(), 6, 0x05);
    b.push_back(static_cast<uint8_t>(3 + g % 3));
  }
  writeBytes(dir.file("p.fnt"), b);
  zelFont f(dir.file("p.fnt").c_str(), nullptr);
  EXPECT_EQ(f.numberOfChars, 70 / 6);
  kvxtest::freshKit(640);
  f.use();
  EXPECT_EQ(CHARWIDTH, 0);
  EXPECT_EQ(CHARHEIGHT, 6);
  // "AB": widths 3 and 4; the pen stops at x = 7, the cell after is untouched.
  X_PRINT_TEXT(0, 0, 0, 9, 2, "AB");
  // Columns 0, 2 (A) and 3, 5 (B) in the text colour, 1, 4 and 6 background.
  EXPECT_EQ(cellRow(0, 0, 9, 8), 0x2d) << kvxtest::hexArea(0, 0, 10, 6);
  EXPECT_EQ(X_GET_PIX(6, 0, 0), 2);
  EXPECT_EQ(X_GET_PIX(7, 0, 0), 0);
}

TEST(ZelFont, UseSetsTheCellAndTheKitFindsGlyphsModulo256) {
  TempDir dir;
  kvxtest::freshKit(640);
  // 256 glyphs of 10 rows from code 33: code 32 looks up glyph index 255.
  writeBytes(dir.file("big.fnt"), fixedFont(33, 10, 6, 256));
  zelFont f(dir.file("big.fnt").c_str(), nullptr);
  f.use();
  EXPECT_EQ(CHARWIDTH, 6);
  EXPECT_EQ(CHARHEIGHT, 10);
  X_PRINT_TEXT(0, 0, 0, 15, 1, " !\"");
  EXPECT_EQ(cellRow(0, 9, 15, 6), 0);     // glyph 255 holds rows of 256 & 0xff = 0
  EXPECT_EQ(cellRow(6, 9, 15, 6), 0x01);  // '!' is glyph 0: rows of 1
  EXPECT_EQ(cellRow(12, 0, 15, 6), 0x02);
  EXPECT_EQ(X_GET_PIX(1, 0, 0), 1);   // background of the cell
  EXPECT_EQ(X_GET_PIX(18, 0, 0), 0);  // three cells of 6, nothing beyond

  // A font of 95 glyphs from 33: glyph index 255 lies beyond it, an empty cell.
  writeBytes(dir.file("small.fnt"), fixedFont(33, 10, 6, 95));
  zelFont g(dir.file("small.fnt").c_str(), nullptr);
  g.use();
  X_PRINT_TEXT(0, 20, 0, 15, 1, " ");
  EXPECT_EQ(kvxtest::area(0, 20, 6, 10), std::vector<uint8_t>(60, 1));
}

TEST(ZelFont, DamagedFontsLeaveTheCurrentFont) {
  TempDir dir;
  kvxtest::freshKit(640);
  writeBytes(dir.file("good.fnt"), fixedFont(0, 7, 5, 256));
  zelFont good(dir.file("good.fnt").c_str(), nullptr);
  good.use();
  ASSERT_EQ(CHARHEIGHT, 7);

  struct Case {
    const char* what;
    Bytes bytes;  // empty: no file at all
    size_t saved;
  };
  const Case cases[] = {
      {"missing", {}, 0},
      {"two bytes", {32, 0}, 2},
      {"height 0", {32, 0, 0, 8, 1, 2, 3}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file(std::string(c.what) + ".fnt");
    if (!c.bytes.empty()) writeBytes(path, c.bytes);
    zelFont bad(path.c_str(), nullptr);
    EXPECT_EQ(bad.numberOfChars, 0);
    EXPECT_FALSE(bad.isUsable());
    bad.use();
    EXPECT_EQ(CHARHEIGHT, 7);
    EXPECT_EQ(CHARWIDTH, 5);
    X_PRINT_TEXT(0, 0, 0, 15, 0, "A");  // still drawn with the good font
    EXPECT_EQ(cellRow(0, 0, 15, 5), 66 & 0x1f);
    bad.save(dir.file("out.fnt").c_str());
    EXPECT_EQ(readBytes(dir.file("out.fnt")).size(), c.saved);
    std::remove(dir.file("out.fnt").c_str());
  }
}

TEST(ZelFont, ReloadAndEndOfTheRegisteredFontKeepTheKitSafe) {
  TempDir dir;
  kvxtest::freshKit(640);
  writeBytes(dir.file("a.fnt"), fixedFont(0, 12, 8, 256));
  writeBytes(dir.file("b.fnt"), fixedFont(0, 6, 4, 256));
  {
    zelFont f(dir.file("a.fnt").c_str(), nullptr);
    f.use();
    EXPECT_EQ(CHARHEIGHT, 12);
    f.load(dir.file("b.fnt").c_str(), nullptr);  // the kit now draws from the new bytes
    EXPECT_EQ(CHARHEIGHT, 6);
    X_PRINT_TEXT(0, 0, 0, 15, 0, "\x05");
    EXPECT_EQ(cellRow(0, 0, 15, 4), 6 & 0x0f);
    f.load(dir.file("none.fnt").c_str(), nullptr);  // unusable: the kit's own set
    EXPECT_EQ(CHARHEIGHT, 8);
    f.load(dir.file("a.fnt").c_str(), nullptr);
    f.use();
  }
  // The font object is gone: the kit is back on its 8 x 8 set.
  EXPECT_EQ(CHARWIDTH, 8);
  EXPECT_EQ(CHARHEIGHT, 8);
  X_PRINT_TEXT(0, 0, 0, 15, 0, "A");
}

// The cell X_PRINT_TEXT draws now, as "width x height", and whether that
// is the cell CHARWIDTH and CHARHEIGHT report.
std::string drawnCell() {
  X_RECT_FILL(0, 0, 40, 40, 0, 0);
  X_PRINT_TEXT(0, 0, 0, 15, 3, "\x01");
  int w = 0, h = 0;
  while (w < 40 && X_GET_PIX(w, 0, 0) != 0) ++w;
  while (h < 40 && X_GET_PIX(0, h, 0) != 0) ++h;
  std::ostringstream out;
  out << w << " x " << h;
  if (w != CHARWIDTH || h != CHARHEIGHT) out << " (kit says " << +CHARWIDTH << " x " << +CHARHEIGHT << ")";
  return out.str();
}

// Only use() switches fonts; when a font goes, the kit draws with a live font
// the program chose: the one set by use() if it is still there, else its own.
TEST(ZelFont, RegisteringDoesNotSwitchAndAnEndedFontLeavesALiveOne) {
  TempDir dir;
  writeBytes(dir.file("a.fnt"), fixedFont(0, 12, 6, 256));
  writeBytes(dir.file("b.fnt"), fixedFont(0, 5, 3, 256));
  const std::string a = dir.file("a.fnt"), b = dir.file("b.fnt");
  enum class Ends { fontA, fontB };
  struct Case {
    const char* what;
    bool bUsed;                 // B.use() after A.use(), else B.registerMe()
    Ends ends;                  // the font destroyed
    const char* after;          // what draws after that
    const char* afterSetFont2;  // what draws after X_SET_FONT(2)
  };
  const Case cases[] = {
      {"B registered, B ends", false, Ends::fontB, "6 x 12", "6 x 12"},
      {"B registered, A ends", false, Ends::fontA, "8 x 8", "3 x 5"},
      {"B used, B ends", true, Ends::fontB, "8 x 8", "8 x 8"},
      {"B used, A ends", true, Ends::fontA, "3 x 5", "3 x 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvxtest::freshKit(640);
    auto fa = std::make_unique<zelFont>(a.c_str(), nullptr);
    auto fb = std::make_unique<zelFont>(b.c_str(), nullptr);
    fa->use();
    if (c.bUsed) {
      fb->use();
      EXPECT_EQ(drawnCell(), "3 x 5");
    } else {
      fb->registerMe();
      EXPECT_EQ(drawnCell(), "6 x 12") << "registering switched the font";
    }
    (c.ends == Ends::fontA ? fa : fb).reset();
    EXPECT_EQ(drawnCell(), c.after);
    X_SET_FONT(2);
    EXPECT_EQ(drawnCell(), c.afterSetFont2);
  }

  // A registered font reloaded with something unusable gives way likewise.
  kvxtest::freshKit(640);
  zelFont fa(a.c_str(), nullptr), fb(b.c_str(), nullptr);
  fa.use();
  fb.registerMe();
  fb.load(dir.file("none.fnt").c_str(), nullptr);
  X_SET_FONT(2);
  EXPECT_EQ(drawnCell(), "6 x 12");
}

TEST(ZelFont, LoadsFromTheArchive) {
  TempDir dir;
  const Bytes font = fixedFont(32, 8, 8, 95);
  writeBytes(dir.file("thin.fnt"), font);
  {
    zelLib lib(dir.file("fonts.zar").c_str());
    char name[] = "thin.fnt";
    ASSERT_EQ(lib.addFile(name, dir.file("thin.fnt").c_str()), zelLib::done);
  }
  zelLib lib(dir.file("fonts.zar").c_str());
  zelFont f("THIN.FNT", &lib);
  EXPECT_EQ(f.numberOfChars, 95);
  EXPECT_EQ(f.dataSize(), font.size());
  f.save(dir.file("out.fnt").c_str());
  EXPECT_EQ(readBytes(dir.file("out.fnt")), font);
  zelFont missing("nothere.fnt", &lib);
  EXPECT_FALSE(missing.isUsable());
}

TEST(KitFont, HoldsTheCodePageGlyphs) {
  kvxtest::freshKit(640);
  // Code 16 is the right-pointing marker: widest in the middle row.
  X_PRINT_TEXT(0, 0, 0, 15, 0, "\x10");
  int widest = 0, widestRow = -1;
  for (int r = 0; r < 8; ++r) {
    int n = 0;
    for (int c = 0; c < 8; ++c) n += X_GET_PIX(c, r, 0) == 15;
    if (n > widest) widest = n, widestRow = r;
  }
  EXPECT_EQ(widestRow, 3);
  EXPECT_EQ(X_GET_PIX(0, 0, 0), 15);  // the point's base at the left
  // A full block fills its cell; a horizontal box line joins across cells.
  X_PRINT_TEXT(0, 10, 0, 15, 0, "\xdb\xc4\xc4");
  EXPECT_EQ(kvxtest::area(0, 10, 8, 8), std::vector<uint8_t>(64, 15));
  for (int x = 8; x < 24; ++x) EXPECT_EQ(X_GET_PIX(x, 13, 0), 15) << x;
  // Every printable ASCII character has a glyph; the space has none.
  for (int c = 33; c < 127; ++c) {
    const char s[2] = {static_cast<char>(c), 0};
    X_PRINT_TEXT(0, 30, 0, 15, 0, s);
    const auto cell = kvxtest::area(0, 30, 8, 8);
    EXPECT_NE(std::count(cell.begin(), cell.end(), 15), 0) << c;
  }
  X_PRINT_TEXT(0, 30, 0, 15, 0, " ");
  EXPECT_EQ(kvxtest::area(0, 30, 8, 8), std::vector<uint8_t>(64, 0));
}

}  // namespace

namespace {

// Random headers and lengths: every code of every font draws without reading
// outside the resource (run under AddressSanitizer to see it).
TEST(ZelFont, RandomResourcesDrawWithinTheirBytes) {
  TempDir dir;
  kvxtest::freshKit(640);
  uint32_t s = 12345;
  auto next = [&s] { return (s = s * 1103515245u + 12345u) >> 16; };
  for (int n = 0; n < 60; ++n) {
    Bytes b(next() % 600);
    for (uint8_t& v : b) v = static_cast<uint8_t>(next());
    if (b.size() > 3 && n % 2) b[3] = 0;  // half of them proportional
    const std::string path = dir.file("r" + std::to_string(n) + ".fnt");
    writeBytes(path, b);
    zelFont f(path.c_str(), nullptr);
    f.use();
    char text[33] = {};
    for (int c = 0; c < 256; c += 32) {
      for (int i = 0; i < 32; ++i) text[i] = static_cast<char>(c + i == 0 ? 1 : c + i);
      X_PRINT_TEXT(0, 0, 0, 15, 1, text);
    }
  }
}

}  // namespace
