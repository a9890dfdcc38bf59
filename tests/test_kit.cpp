// The emulated VGA and the kit's operations, tested on video memory and the
// visible window.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "conio.h"
#include "dosfile.h"
#include "font8x8.h"
#include "kvxtest.h"
#include "machine.h"
#include "present.h"
#include "vga.h"
#include "xkit.h"

using kvx::vga;
using kvxtest::area;
using kvxtest::freshKit;

namespace {

// A deterministic pattern of colours 1..255 (never 0) over a rectangle.
uint8_t patternAt(int x, int y) { return static_cast<uint8_t>(1 + (x * 7 + y * 13) % 255); }
void paintPattern(int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) X_PUT_PIX(x, y, 0, patternAt(x, y));
}

// Byte offsets of all plane bytes that differ between two snapshots.
using Planes = std::array<std::array<uint8_t, 65536>, 4>;
std::vector<std::pair<int, int>> changedBytes(const Planes& before) {
  std::vector<std::pair<int, int>> out;
  for (int p = 0; p < 4; ++p)
    for (int a = 0; a < 65536; ++a)
      if (vga().plane[p][a] != before[p][a]) out.push_back({p, a});
  return out;
}

}  // namespace

// ---- Modes and addressing ---------------------------------------------------------

TEST(KitMode, LogicalWidthAndHeight) {
  struct Case {
    int asked, width, height;
  } cases[] = {{320, 320, 819}, {100, 320, 819}, {645, 640, 409},
               {650, 648, 404}, {647, 640, 409}, {1024, 1024, 255}};
  for (const Case& c : cases) {
    freshKit(c.asked);
    EXPECT_EQ(SCRNLOGICALPIXELWIDTH, c.width) << "asked " << c.asked;
    EXPECT_EQ(SCRNLOGICALHEIGHT, c.height) << "asked " << c.asked;
    EXPECT_EQ(vga().lineBytes, c.width / 4) << "asked " << c.asked;
  }
}

TEST(KitMode, SetModeClearsMemoryAndResetsTheView) {
  freshKit(640);
  X_RECT_FILL(0, 0, 640, 409, 0, 9);
  X_SET_START_ADDR(321, 7);
  HIDDENPAGEOFFS = 1234;
  X_SET_MODE(0, 640);
  for (const auto& p : vga().plane)
    for (uint8_t b : p) ASSERT_EQ(b, 0);
  EXPECT_EQ(PHYSICALSTARTPIXELX, 0);
  EXPECT_EQ(PHYSICALSTARTY, 0);
  EXPECT_EQ(VISIBLEPAGEOFFS, 0);
  EXPECT_EQ(HIDDENPAGEOFFS, 0);
}

TEST(KitMode, WideModeHas162BytesPerRow) {
  freshKit(650);
  X_PUT_PIX(0, 1, 0, 7);
  X_PUT_PIX(647, 0, 0, 8);  // plane 3, byte 161: the last of row 0
  X_PUT_PIX(5, 403, 0, 9);  // plane 1, byte 403 * 162 + 1
  EXPECT_EQ(vga().plane[0][162], 7);
  EXPECT_EQ(vga().plane[3][161], 8);
  EXPECT_EQ(vga().plane[1][403 * 162 + 1], 9);
  EXPECT_EQ(X_GET_PIX(0, 1, 0), 7);
  EXPECT_EQ(X_GET_PIX(647, 0, 0), 8);
}

TEST(KitMode, AddressesWrapAcross65535) {
  freshKit(640);
  // Page 65530 + 10 bytes into row 0 is byte 4 after the wrap.
  X_PUT_PIX(40, 0, 65530, 5);
  EXPECT_EQ(vga().plane[0][4], 5);
  EXPECT_EQ(X_GET_PIX(40, 0, 65530), 5);
  EXPECT_EQ(X_GET_PIX(0, 0, 4), 5);
  // Row 410 of a 640-wide screen starts at 65600: byte 64.
  X_PUT_PIX(2, 410, 0, 6);
  EXPECT_EQ(vga().plane[2][64], 6);
  // Negative coordinates wrap the same way.
  X_PUT_PIX(-4, 0, 0, 3);
  EXPECT_EQ(vga().plane[0][65535], 3);
}

TEST(KitMode, RectangleAcrossTheWrapTouchesOnlyItsBytes) {
  freshKit(640);
  Planes before = vga().plane;
  // Rows 408..410: 408 * 160 = 65280, row 409 ends at 65599 -> wraps.
  X_RECT_FILL(8, 408, 16, 411, 0, 4);
  std::vector<std::pair<int, int>> expected;
  for (int p = 0; p < 4; ++p)
    for (int y = 408; y < 411; ++y)
      for (int col = 2; col < 4; ++col) expected.push_back({p, (y * 160 + col) & 0xffff});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(changedBytes(before), expected);
}

TEST(KitMode, ExtremeArgumentsStayInsideThePlanes) {
  // Under the sanitizers this proves no access leaves the planes; it also
  // proves the operations finish.
  freshKit(640);
  X_RECT_FILL(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 65535, 1);
  X_RECT_FILL(-100000, -100000, 100000, 100000, 1, 2);
  X_LINE(-70000, -70000, 70000, 70001, 3, 40000);
  X_PUT_PIX(INT_MIN, INT_MAX, 65535, 4);
  (void)X_GET_PIX(INT_MAX, INT_MIN, 65535);
  uint8_t pbm[2 + 4 * 255 * 255];
  X_GET_PBM(INT_MAX - 3, INT_MIN, 255, 255, 65535, pbm);
  X_PUT_PBM(INT_MIN, INT_MAX - 100, 65535, pbm);
  X_PUT_MASKED_PBM(-1, -1, 65535, pbm);
  X_CP_VID_RECT(INT_MIN, INT_MIN, INT_MIN + 1000, INT_MIN + 1000, INT_MAX - 2000, INT_MAX - 2000, 1, 2, 648,
                640);
  X_PRINT_TEXT(INT_MAX - 8, INT_MAX - 8, 65535, 1, 2, "wrap");
  X_PUT_CURSOR(INT_MIN, INT_MIN, INT_MIN, INT_MAX, 65535);
  // Filling everything with one colour reaches every byte.
  X_RECT_FILL(0, 0, 640, 410, 0, 7);
  for (const auto& p : vga().plane)
    for (uint8_t b : p) ASSERT_EQ(b, 7);
}

TEST(KitMode, StartAddressPicksTheVisibleWindow) {
  freshKit(640);
  paintPattern(300, 0, 340, 30);
  X_SET_START_ADDR(321, 5);
  const std::vector<uint8_t> win = kvxtest::visibleWindow();
  EXPECT_EQ(win[0], patternAt(321, 5));
  EXPECT_EQ(win[3 * 320 + 318], patternAt(321 + 318, 8));
  EXPECT_EQ(PHYSICALSTARTPIXELX, 321);
  EXPECT_EQ(PHYSICALSTARTY, 5);
}

TEST(KitMode, PageFlipSwapsTheOffsets) {
  freshKit(320);
  HIDDENPAGEOFFS = 16000;
  X_PUT_PIX(0, 0, 16000, 9);
  X_PAGE_FLIP(0, 0);
  EXPECT_EQ(VISIBLEPAGEOFFS, 16000);
  EXPECT_EQ(HIDDENPAGEOFFS, 0);
  EXPECT_EQ(kvxtest::visiblePixel(0, 0), 9);
}

// ---- Rectangles and lines ---------------------------------------------------------

TEST(KitDraw, RectangleExcludesTheSecondCornerAtEveryAlignment) {
  for (int x1 = 0; x1 < 8; ++x1) {
    for (int w = 0; w < 10; ++w) {
      freshKit(320);
      X_RECT_FILL(10 + x1, 3, 10 + x1 + w, 6, 0, 12);
      for (int y = 1; y < 8; ++y)
        for (int x = 8; x < 30; ++x) {
          const bool inside = x >= 10 + x1 && x < 10 + x1 + w && y >= 3 && y < 6;
          ASSERT_EQ(X_GET_PIX(x, y, 0), inside ? 12 : 0)
              << "x1 " << 10 + x1 << " w " << w << " at " << x << "," << y;
        }
    }
  }
}

TEST(KitDraw, EmptyOrReversedRectangleDrawsNothing) {
  freshKit(320);
  X_RECT_FILL(10, 10, 10, 20, 0, 5);
  X_RECT_FILL(10, 10, 20, 10, 0, 5);
  X_RECT_FILL(20, 20, 10, 10, 0, 5);
  EXPECT_EQ(area(0, 0, 40, 40), std::vector<uint8_t>(40 * 40, 0));
}

TEST(KitDraw, LinesDrawBothEnds) {
  struct Case {
    int x0, y0, x1, y1;
    const char* picture;  // 6 x 4 at the origin
  } cases[] = {
      {0, 0, 5, 0, "111111\n000000\n000000\n000000\n"}, {5, 3, 0, 3, "000000\n000000\n000000\n111111\n"},
      {2, 0, 2, 3, "001000\n001000\n001000\n001000\n"}, {0, 0, 3, 3, "100000\n010000\n001000\n000100\n"},
      {4, 1, 4, 1, "000000\n000010\n000000\n000000\n"}, {0, 0, 5, 2, "110000\n001100\n000011\n000000\n"},
  };
  for (const Case& c : cases) {
    freshKit(320);
    X_LINE(c.x0, c.y0, c.x1, c.y1, 1, 0);
    EXPECT_EQ(kvxtest::hexArea(0, 0, 6, 4), c.picture)
        << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}

// ---- Planar bitmaps -------------------------------------------------------------------

TEST(KitPbm, LayoutFollowsTheScreenPlaneOfX) {
  freshKit(320);
  paintPattern(0, 0, 40, 10);
  uint8_t buf[2 + 4 * 3 * 2];
  X_GET_PBM(5, 1, 3, 2, 0, buf);
  ASSERT_EQ(buf[0], 3);
  ASSERT_EQ(buf[1], 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(buf[2 + (x % 4) * 3 * 2 + y * 3 + x / 4], patternAt(5 + x, 1 + y)) << x << "," << y;
}

TEST(KitPbm, RoundTripAtEveryAlignment) {
  for (int from = 0; from < 4; ++from) {
    for (int to = 0; to < 4; ++to) {
      freshKit(640);
      paintPattern(0, 0, 64, 20);
      std::vector<uint8_t> buf(2 + 4 * 5 * 9);
      X_GET_PBM(8 + from, 3, 5, 9, 0, buf.data());
      X_PUT_PBM(100 + to, 40, 0, buf.data());
      EXPECT_EQ(area(100 + to, 40, 20, 9), area(8 + from, 3, 20, 9))
          << "from x mod 4 " << from << " to " << to;
      // Nothing beside the 20 x 9 block changed.
      EXPECT_EQ(X_GET_PIX(99 + to, 40, 0), 0);
      EXPECT_EQ(X_GET_PIX(120 + to, 40, 0), 0);
      EXPECT_EQ(X_GET_PIX(100 + to, 49, 0), 0);
    }
  }
}

TEST(KitPbm, MaskedPutLeavesZeroPixelsAlone) {
  for (int align = 0; align < 4; ++align) {
    freshKit(320);
    X_RECT_FILL(0, 0, 320, 50, 0, 9);
    uint8_t bm[2 + 4 * 2 * 3] = {2, 3};
    for (int i = 0; i < 4 * 2 * 3; ++i) bm[2 + i] = (i % 3 == 0) ? 0 : static_cast<uint8_t>(20 + i);
    X_PUT_MASKED_PBM(16 + align, 10, 0, bm);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint8_t v = bm[2 + (x % 4) * 6 + y * 2 + x / 4];
        EXPECT_EQ(X_GET_PIX(16 + align + x, 10 + y, 0), v ? v : 9)
            << "align " << align << " " << x << "," << y;
      }
    X_PUT_PBM(16 + align, 10, 0, bm);  // the plain put writes the zeros
    EXPECT_EQ(X_GET_PIX(16 + align, 10, 0), 0);
  }
}

// ---- Compiled bitmaps ---------------------------------------------------------------

TEST(KitCompiled, DrawsExactlyTheNonZeroPixels) {
  const int w = 13, h = 5;
  std::vector<uint8_t> lin(2 + w * h);
  lin[0] = w;
  lin[1] = h;
  for (int i = 0; i < w * h; ++i) lin[2 + i] = (i % 5 == 0 || i % 7 == 3) ? 0 : static_cast<uint8_t>(100 + i);
  for (int align = 0; align < 4; ++align) {
    freshKit(640);
    X_RECT_FILL(0, 0, 640, 40, 0, 3);
    std::vector<uint8_t> out((w * h * 7) / 2 + 25);
    const int size = X_COMPILE_BITMAP(160, lin.data(), out.data());
    EXPECT_EQ(size, X_SIZEOF_CBITMAP(160, lin.data()));
    EXPECT_LE(size, static_cast<int>(out.size()));
    X_PUT_CBITMAP(20 + align, 7, 0, out.data());
    for (int y = -1; y <= h; ++y)
      for (int x = -1; x <= w; ++x) {
        const bool in = x >= 0 && y >= 0 && x < w && y < h;
        const uint8_t v = in ? lin[2 + y * w + x] : 0;
        ASSERT_EQ(X_GET_PIX(20 + align + x, 7 + y, 0), v ? v : 3)
            << "align " << align << " " << x << "," << y;
      }
  }
}

TEST(KitCompiled, WorstCaseFitsTheCallersBufferAndOtherWidthsDrawNothing) {
  // Every other pixel set: the most runs per pixel.
  const int w = 255, h = 255;
  std::vector<uint8_t> lin(2 + w * h);
  lin[0] = w;
  lin[1] = h;
  for (int i = 0; i < w * h; ++i) lin[2 + i] = (i % 2) ? 0 : 1;
  EXPECT_LE(X_SIZEOF_CBITMAP(160, lin.data()), (w * h * 7) / 2 + 25);
  freshKit(648);
  std::vector<uint8_t> out((w * h * 7) / 2 + 25);
  X_COMPILE_BITMAP(160, lin.data(), out.data());  // compiled for 640, shown at 648
  X_PUT_CBITMAP(0, 0, 0, out.data());
  EXPECT_EQ(X_GET_PIX(0, 0, 0), 0);
}

// ---- Page copies ----------------------------------------------------------------------

TEST(KitCopy, CopiesARectangleBetweenPagesAndWidths) {
  freshKit(640);
  paintPattern(0, 0, 40, 20);
  X_CP_VID_RECT(3, 2, 20, 9, 61, 30, 0, 0, 640, 640);
  EXPECT_EQ(area(61, 30, 17, 7), area(3, 2, 17, 7));
  EXPECT_EQ(X_GET_PIX(60, 30, 0), 0);
  EXPECT_EQ(X_GET_PIX(78, 30, 0), 0);
  EXPECT_EQ(X_GET_PIX(61, 37, 0), 0);
}

TEST(KitCopy, OverlappingCopyDownwardsKeepsTheSource) {
  freshKit(320);
  paintPattern(0, 0, 16, 10);
  const std::vector<uint8_t> src = area(0, 0, 16, 10);
  X_CP_VID_RECT(0, 0, 16, 10, 2, 3, 0, 0, 320, 320);
  EXPECT_EQ(area(2, 3, 16, 10), src);
}

// ---- Palette ----------------------------------------------------------------------------

TEST(KitPalette, RawPutAndGetKeepSixBits) {
  freshKit(320);
  uint8_t in[3 * 4] = {1, 2, 3, 63, 64, 255, 10, 20, 30, 0, 0, 0};
  X_PUT_PAL_RAW(in, 4, 100);
  uint8_t out[3 * 4] = {};
  X_GET_PAL_RAW(out, 4, 100);
  const uint8_t expect[3 * 4] = {1, 2, 3, 63, 0, 63, 10, 20, 30, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(out, expect, sizeof out));
  EXPECT_EQ(vga().dac[300], 1);
}

TEST(KitPalette, OutOfRangeCallsChangeNothing) {
  freshKit(320);
  const auto before = vga().dac;
  uint8_t buf[3 * 300] = {};
  X_PUT_PAL_RAW(buf, 10, 250);
  X_PUT_PAL_RAW(buf, -1, 0);
  X_PUT_PAL_RAW(buf, 1, -1);
  X_GET_PAL_RAW(buf, 257, 0);
  EXPECT_EQ(vga().dac, before);
  X_GET_PAL_RAW(buf, 256, 0);  // the whole DAC
  EXPECT_EQ(0, std::memcmp(buf, vga().dac.data(), 768));
}

TEST(KitPalette, SetRgbAndRotate) {
  freshKit(320);
  X_SET_RGB(255, 70, 1, 63);
  uint8_t e[3];
  X_GET_PAL_RAW(e, 1, 255);
  EXPECT_EQ(e[0], 70 & 63);
  EXPECT_EQ(e[1], 1);
  EXPECT_EQ(e[2], 63);

  const auto dac = vga().dac;
  uint8_t buf[12] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  X_ROT_PAL_RAW(buf, 0, 4);  // toward the end: the last comes first
  const uint8_t down[12] = {4, 4, 4, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  EXPECT_EQ(0, std::memcmp(buf, down, 12));
  X_ROT_PAL_RAW(buf, 1, 4);  // toward the start: back again
  const uint8_t orig[12] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  EXPECT_EQ(0, std::memcmp(buf, orig, 12));
  X_ROT_PAL_RAW(buf + 3, 1, 2);  // a part of the buffer only
  const uint8_t part[12] = {1, 1, 1, 3, 3, 3, 2, 2, 2, 4, 4, 4};
  EXPECT_EQ(0, std::memcmp(buf, part, 12));
  EXPECT_EQ(vga().dac, dac);  // the DAC is not touched
}

// ---- Text --------------------------------------------------------------------------------

TEST(KitText, EveryCellIsFilledWithTheBackground) {
  freshKit(320);
  X_RECT_FILL(0, 0, 320, 20, 0, 9);
  X_BGPRINTF(3, 2, 0, 14, 1, "A %");
  const uint8_t* font = kvx::kKitFont8x8.data() + 4;
  const char text[] = "A %";
  for (int n = 0; n < 3; ++n)
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const bool set = (font[static_cast<uint8_t>(text[n]) * 8 + r] >> c) & 1;
        ASSERT_EQ(X_GET_PIX(3 + n * 8 + c, 2 + r, 0), set ? 14 : 1) << "char " << n << " " << c << "," << r;
      }
  EXPECT_EQ(X_GET_PIX(2, 2, 0), 9);
  EXPECT_EQ(X_GET_PIX(27, 2, 0), 9);
  EXPECT_EQ(X_GET_PIX(3, 10, 0), 9);
  EXPECT_EQ(CHARWIDTH, 8);
  EXPECT_EQ(CHARHEIGHT, 8);
}

TEST(KitText, TextWithoutArgumentsIsPrintedLiterally) {
  freshKit(320);
  X_BGPRINTF(0, 0, 0, 15, 0, "50%d %s %n");
  const std::vector<uint8_t> literal = area(0, 0, 80, 8);
  X_BGPRINTF(0, 10, 0, 15, 0, "%s", "50%d %s %n");
  EXPECT_EQ(area(0, 10, 80, 8), literal);
  X_BGPRINTF(0, 20, 0, 15, 0, "%d%%", 42);
  X_BGPRINTF(0, 30, 0, 15, 0, "42%");
  EXPECT_EQ(area(0, 20, 24, 8), area(0, 30, 24, 8));
}

TEST(KitText, AtMost99Characters) {
  freshKit(1024);
  const std::string text(120, 'H');
  const std::vector<uint8_t> blank(64, 0);
  X_BGPRINTF(0, 0, 0, 15, 4, text.c_str());
  EXPECT_NE(area(98 * 8, 0, 8, 8), blank);  // cell 99 drawn
  EXPECT_EQ(area(99 * 8, 0, 8, 8), blank);  // cell 100 not
  X_BGPRINTF(0, 10, 0, 15, 4, "%s", text.c_str());
  EXPECT_NE(area(98 * 8, 10, 8, 8), blank);
  EXPECT_EQ(area(99 * 8, 10, 8, 8), blank);
}

TEST(KitText, ProportionalUserFont) {
  freshKit(320);
  // First code 'a' (97), height 3, proportional: glyph rows then a width byte.
  const uint8_t font[] = {97,   0,    3,    0,   //
                          0x01, 0x01, 0x01, 2,   // 'a': left column, 2 wide
                          0x07, 0x00, 0x07, 4};  // 'b': 3 wide bars, 4 wide
  X_REGISTER_USERFONT(font, sizeof font);
  X_SET_FONT(2);
  EXPECT_EQ(CHARWIDTH, 0);
  EXPECT_EQ(CHARHEIGHT, 3);
  X_RECT_FILL(0, 0, 20, 5, 0, 9);
  X_BGPRINTF(1, 1, 0, 15, 2, "abz");  // 'z' lies beyond the resource: no cell
  EXPECT_EQ(kvxtest::hexArea(0, 0, 9, 5),
            "999999999\n"
            "9f2fff299\n"
            "9f2222299\n"
            "9f2fff299\n"
            "999999999\n");
  X_SET_FONT(0);
  EXPECT_EQ(CHARWIDTH, 8);
  EXPECT_EQ(CHARHEIGHT, 8);
}

TEST(KitText, TextCutAtAColumn) {
  freshKit(320);
  // Proportional glyphs 2 and 4 wide: "ab" covers columns 1..6.
  const uint8_t font[] = {97, 0, 1, 0, 0x01, 2, 0x05, 4};
  X_REGISTER_USERFONT(font, sizeof font);
  X_SET_FONT(2);
  struct Case {
    int clipX;
    const char* row;
  } cases[] = {
      {1, "99999999"}, {-5, "99999999"}, {2, "9f999999"},
      {4, "9f2f9999"}, {7, "9f2f2f29"},  {1000, "9f2f2f29"},
  };
  for (const Case& c : cases) {
    X_RECT_FILL(0, 0, 8, 1, 0, 9);
    X_PRINT_TEXT_LEFT_OF(1, 0, 0, 15, 2, "ab", c.clipX);
    EXPECT_EQ(kvxtest::hexArea(0, 0, 8, 1), std::string(c.row) + "\n") << c.clipX;
  }
  X_SET_FONT(0);
}

TEST(KitText, UnusableUserFontLeavesTheCurrentOne) {
  freshKit(320);
  const uint8_t empty[] = {0, 0, 0, 8};  // height 0
  X_REGISTER_USERFONT(empty, sizeof empty);
  X_SET_FONT(2);
  EXPECT_EQ(CHARHEIGHT, 8);
  X_REGISTER_USERFONT(nullptr, 0);
  X_SET_FONT(2);
  EXPECT_EQ(CHARHEIGHT, 8);
  X_BGPRINTF(0, 0, 0, 15, 3, "x");
  EXPECT_EQ(X_GET_PIX(0, 7, 0), 3);
}

TEST(KitText, GlyphIndexWrapsBelowTheFirstCode) {
  freshKit(320);
  // Fixed 1 x 1 font from code 1: code 0 looks up glyph 255, outside -> empty cell.
  std::vector<uint8_t> font = {1, 0, 1, 2};
  for (int i = 0; i < 256; ++i) font.push_back(i == 255 ? 0x3 : 0x1);
  X_REGISTER_USERFONT(font.data(), font.size());
  X_SET_FONT(2);
  char text[] = {static_cast<char>(2), 0};
  X_BGPRINTF(0, 0, 0, 7, 5, text);  // glyph index 1
  EXPECT_EQ(kvxtest::hexArea(0, 0, 2, 1), "75\n");
  font.resize(4 + 255);  // glyph 255 is now past the end
  X_REGISTER_USERFONT(font.data(), font.size());
  X_SET_FONT(2);
  X_BGPRINTF(0, 1, 0, 7, 5, "\x01");  // index 0
  EXPECT_EQ(kvxtest::hexArea(0, 1, 2, 1), "75\n");
}

// ---- Text on screen ------------------------------------------------------------------------

// The visible text as "x,y,w,h:text" pieces, one per line.
std::string shownText() {
  std::string out;
  const kvx::Vga& v = vga();
  for (const kvx::VisibleText& t :
       kvx::visibleText(v.text, VISIBLEPAGEOFFS, v.lineBytes, PHYSICALSTARTPIXELX, PHYSICALSTARTY))
    out += std::to_string(t.x) + "," + std::to_string(t.y) + "," + std::to_string(t.width) + "," +
           std::to_string(t.height) + ":" + t.text + "\n";
  return out;
}

TEST(KitScreenText, TextCallsAndWhatCoversThem) {
  struct Case {
    const char* what;
    void (*draw)();
    const char* shown;
  } cases[] = {
      {"a printed line, blanks at its ends left out", [] { X_BGPRINTF(16, 10, 0, 15, 1, " Hello  "); },
       "24,10,40,8:Hello\n"},
      {"blanks only keep their box", [] { X_BGPRINTF(8, 0, 0, 15, 1, "   "); }, "8,0,24,8:\n"},
      {"a rectangle over the middle splits it",
       [] {
         X_BGPRINTF(0, 0, 0, 15, 1, "abcdef");
         X_RECT_FILL(17, 3, 23, 4, 0, 2);  // inside the third cell only
       },
       "0,0,16,8:ab\n24,0,24,8:def\n"},
      {"a rectangle above or below leaves it",
       [] {
         X_BGPRINTF(0, 8, 0, 15, 1, "abc");
         X_RECT_FILL(0, 0, 320, 8, 0, 2);
         X_RECT_FILL(0, 16, 320, 20, 0, 2);
       },
       "0,8,24,8:abc\n"},
      {"text over text replaces what it covers",
       [] {
         X_BGPRINTF(0, 0, 0, 15, 1, "first line");
         X_BGPRINTF(4, 4, 0, 15, 1, "xy");
       },
       "24,0,56,8:st line\n4,4,16,8:xy\n"},
      {"a pixel, a line and a bitmap each drop the cells they touch",
       [] {
         X_BGPRINTF(0, 0, 0, 15, 1, "abcdefgh");
         X_PUT_PIX(0, 7, 0, 3);
         X_LINE(20, 20, 20, 0, 3, 0);
         static const uint8_t pbm[] = {1, 1, 5, 5, 5, 5};
         X_PUT_PBM(56, 2, 0, pbm);
       },
       "8,0,8,8:b\n24,0,32,8:defg\n"},
      {"a cut line holds the cells drawn", [] { X_PRINT_TEXT_LEFT_OF(0, 0, 0, 15, 1, "Title bar", 36); },
       "0,0,36,8:Title\n"},
      {"code page 437 becomes Unicode",
       [] {
         X_BGPRINTF(0, 0, 0, 15, 1,
                    "\x10 Gr\x81\xe1"
                    "e \xc9\xcd");
       },
       "0,0,80,8:\u25BA Gr\u00FC\u00DFe \u2554\u2550\n"},
      {"another page lies whole rows further on",
       [] {
         X_BGPRINTF(0, 0, 80 * 10, 15, 1, "low");  // 10 rows down in a 320-wide mode
         X_BGPRINTF(0, 0, 0, 15, 1, "top");
         X_RECT_FILL(0, 10, 8, 11, 0, 2);  // covers the first cell of "low"
       },
       "8,10,16,8:ow\n0,0,24,8:top\n"},
      {"the start address moves the window",
       [] {
         X_BGPRINTF(0, 0, 0, 15, 1, "gone");
         X_BGPRINTF(8, 204, 0, 15, 1, "kept");
         X_SET_START_ADDR(4, 200);
       },
       "4,4,32,8:kept\n"},
      {"a mode change clears it",
       [] {
         X_BGPRINTF(0, 0, 0, 15, 1, "old");
         X_SET_MODE(0, 320);
       },
       ""},
      {"text mode clears it",
       [] {
         X_BGPRINTF(0, 0, 0, 15, 1, "old");
         X_TEXT_MODE();
       },
       ""},
  };
  for (const Case& c : cases) {
    freshKit(320);
    c.draw();
    EXPECT_EQ(shownText(), c.shown) << c.what;
  }
}

// ---- Keyboard ---------------------------------------------------------------------------

TEST(KitKeyboard, ReadsCodesInOrderAndHoldsFifteen) {
  freshKit(320);
  EXPECT_EQ(kbhit(), 0);
  for (int i = 1; i <= 20; ++i) kvx::keyboardPush(i);
  EXPECT_EQ(kvx::keyboardRoom(), 0);
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(getch(), i);
  EXPECT_EQ(kbhit(), 0);
  kvx::keyboardPush(0x141);  // codes are 8 bits
  EXPECT_EQ(getch(), 0x41);
}

// The buffer holds 15 keystrokes; an extended key is one of them and reads as
// 0 then its scan code, and its 0 frees its place at once.
TEST(KitKeyboard, AnExtendedKeyIsOneOfTheFifteenKeystrokes) {
  freshKit(320);
  for (int i = 0; i < 16; ++i) kvx::keyboardPushExtended(60 + i);
  EXPECT_EQ(kvx::keyboardRoom(), 0);
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(kvx::keyboardRoom(), 1);
  kvx::keyboardPush('a');
  EXPECT_EQ(kbhit(), 1);
  EXPECT_EQ(getch(), 60);
  for (int i = 1; i < 15; ++i) {
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 60 + i);
  }
  EXPECT_EQ(getch(), 'a');  // the 16th extended key was dropped
  EXPECT_EQ(kbhit(), 0);
  // A code pushed back between the two codes comes before the scan code.
  kvx::keyboardPushExtended(80);
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(ungetch(0), 0);
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 80);
  EXPECT_EQ(kbhit(), 0);
}

TEST(KitKeyboard, PushBackComesFirstOnce) {
  freshKit(320);
  kvx::keyboardPush(65);
  EXPECT_EQ(ungetch(0), 0);
  EXPECT_EQ(ungetch(72), -1);  // one code at most
  EXPECT_EQ(kbhit(), 1);
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 65);
  EXPECT_EQ(ungetch(27), 27);
  EXPECT_EQ(kbhit(), 1);
  EXPECT_EQ(getch(), 27);
  EXPECT_EQ(kbhit(), 0);
  // A full buffer still takes the pushed-back code.
  for (int i = 0; i < 15; ++i) kvx::keyboardPush(1);
  EXPECT_EQ(ungetch(9), 9);
  EXPECT_EQ(getch(), 9);
}

TEST(KitKeyboard, GetchWaitsIdleThroughInterruptMoments) {
  kvxtest::TestHost& h = freshKit(320);
  h.idle(5);
  h.extended(72);
  const uint64_t t0 = h.nowUs();
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 72);
  EXPECT_EQ(h.pending(), 0u);
  EXPECT_GE(h.nowUs() - t0, 5 * kvx::kIdleWaitUs);  // each empty moment waited for input
}

// ---- Mouse and pointer -------------------------------------------------------------------

TEST(KitMouse, WithoutAMouseTheGlobalsStayZero) {
  kvxtest::TestHost& h = freshKit(320);
  h.mouse(100, 50, 3);
  X_POLL();
  EXPECT_EQ(MOUSEX, 0);
  EXPECT_EQ(MOUSEY, 0);
  EXPECT_EQ(MOUSEBUTTONSTATUS, 0);
  X_SHOW_MOUSE();
  EXPECT_FALSE(vga().cursorShown);
}

TEST(KitMouse, GlobalsFollowTheHostAndClamp) {
  kvxtest::TestHost& h = freshKit(320, true);
  h.mouse(100, 50, 1);
  h.mouse(400, -5, 6);
  X_POLL();
  EXPECT_EQ(MOUSEX, 100);
  EXPECT_EQ(MOUSEY, 50);
  EXPECT_EQ(MOUSEBUTTONSTATUS, 1);
  X_POLL();
  EXPECT_EQ(MOUSEX, 320);
  EXPECT_EQ(MOUSEY, 0);
  EXPECT_EQ(MOUSEBUTTONSTATUS, 2);
}

TEST(KitMouse, PointerIsAnOverlayNotVideoMemory) {
  kvxtest::TestHost& h = freshKit(320, true);
  const uint8_t img[14] = {0x03, 0x01};
  X_DEFINE_MOUSE_CURSOR(img, 14);
  X_RECT_FILL(0, 0, 320, 200, 0, 2);
  X_SHOW_MOUSE();
  X_SHOW_MOUSE();
  h.mouse(10, 20, 0);
  X_POLL();
  EXPECT_EQ(X_GET_PIX(10, 20, 0), 2);  // the picture, not the pointer
  std::vector<uint32_t> argb(320 * 200);
  kvx::currentFrame(argb.data());
  uint32_t table[256];
  kvx::dacToArgb(vga().dac.data(), table);
  EXPECT_EQ(argb[20 * 320 + 10], table[14]);
  EXPECT_EQ(argb[20 * 320 + 11], table[14]);
  EXPECT_EQ(argb[20 * 320 + 12], table[2]);
  EXPECT_EQ(argb[21 * 320 + 11], table[2]);
  X_HIDE_MOUSE();
  kvx::currentFrame(argb.data());
  EXPECT_EQ(argb[20 * 320 + 10], table[2]);
}

TEST(KitMouse, PutCursorDrawsOnceWithVerticalClipping) {
  freshKit(320, true);
  const uint8_t img[14] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  X_DEFINE_MOUSE_CURSOR(img, 6);
  X_PUT_CURSOR(5, 10, 12, 20, 0);  // rows 10, 11 cut off above; 21..23 below
  for (int y = 8; y < 26; ++y) EXPECT_EQ(X_GET_PIX(5, y, 0), (y >= 12 && y <= 20) ? 6 : 0) << "row " << y;
}

// ---- Presentation -------------------------------------------------------------------------

TEST(KitPresent, FramesOnlyWhenSomethingChangedAndDue) {
  kvxtest::TestHost& h = freshKit(320);
  X_POLL();
  const int settled = h.frames();
  EXPECT_EQ(settled, 1);  // the cleared screen was shown
  for (int i = 0; i < 100; ++i) {
    kvx::charge(1000000);
    X_POLL();
  }
  EXPECT_EQ(h.frames(), settled);  // nothing changed: nothing presented
  X_PUT_PIX(0, 0, 0, 15);
  for (int i = 0; i < 15; ++i) {  // within one 70 Hz frame
    kvx::charge(1000000);
    X_POLL();
  }
  EXPECT_EQ(h.frames(), settled + 1);
  uint32_t table[256];
  kvx::dacToArgb(vga().dac.data(), table);
  EXPECT_EQ(h.lastFrame()[0], table[15]);
  // Changes faster than 70 Hz are presented at most once per frame.
  for (int i = 0; i < 1000; ++i) {
    X_PUT_PIX(1, 0, 0, static_cast<uint8_t>(i));
    kvx::charge(1000000);
    X_POLL();
  }
  EXPECT_LE(h.frames() - settled - 1, 1000 * 70 / 1000 + 1);
  EXPECT_GE(h.frames() - settled - 1, 60);  // each at the first poll after it is due
}

// Drawing the same pixels again presents nothing; a change presents a frame
// equal to the whole screen composed afresh, although only the rows written
// were composed again. Writes outside the visible window show nothing.
TEST(KitPresent, OnlyFramesThatDifferArePresented) {
  kvxtest::TestHost& h = freshKit(640, true);
  const auto nextFrame = [] {
    kvx::charge(20 * 1000000);
    X_POLL();
  };
  const auto shownIsCurrent = [&h] {
    std::vector<uint32_t> now(320 * 200);
    kvx::currentFrame(now.data());
    return h.lastFrame() == now;
  };
  X_BGPRINTF(2, 180, 0, 15, 0, "Free Mem: %d  ", 123);
  nextFrame();
  const int frames = h.frames();
  for (int i = 0; i < 10; ++i) {
    X_BGPRINTF(2, 180, 0, 15, 0, "Free Mem: %d  ", 123);
    nextFrame();
  }
  EXPECT_EQ(h.frames(), frames);
  X_RECT_FILL(400, 0, 500, 100, 0, 7);  // right of the visible window
  nextFrame();
  EXPECT_EQ(h.frames(), frames);
  uint32_t s = 1;
  const auto rnd = [&s](int n) { return static_cast<int>(((s = s * 22695477u + 1u) >> 16) % n); };
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    switch (rnd(4)) {
      case 0:
        X_RECT_FILL(rnd(330), rnd(210), rnd(330), rnd(210), 0, static_cast<uint8_t>(rnd(256)));
        break;
      case 1:
        X_BGPRINTF(rnd(320), rnd(200), 0, static_cast<uint8_t>(rnd(256)), 0, "text");
        break;
      case 2:
        X_PUT_PIX(rnd(320), rnd(200), 0, static_cast<uint8_t>(rnd(256)));
        break;
      default:
        X_SHOW_MOUSE();
        h.mouse(rnd(320), rnd(200), 0);
        break;
    }
    nextFrame();
    ASSERT_TRUE(shownIsCurrent());
  }
  X_SET_START_ADDR(400, 0);  // the filled block comes into view
  EXPECT_TRUE(shownIsCurrent());
}

TEST(KitPresent, RetraceWaitsForTheNextFrameBoundary) {
  kvxtest::TestHost& h = freshKit(320);
  kvx::charge(5000000);
  X_WAIT_RETRACE();
  EXPECT_EQ(h.nowUs() % (1000000 / 70), 0u);
  const uint64_t t = h.nowUs();
  X_WAIT_RETRACE();
  EXPECT_EQ(h.nowUs() - t, 1000000u / 70);
}

TEST(KitPresent, DisplayOpensAtTheFirstModeSetAndClosesInTextMode) {
  kvxtest::TestHost& h = freshKit(320);
  EXPECT_TRUE(h.displayOpen());
  X_SET_MODE(0, 640);
  EXPECT_EQ(h.displayOpens(), 1);
  X_TEXT_MODE();
  EXPECT_FALSE(h.displayOpen());
}

TEST(KitPresent, DacToEightBitsAndTheArgbTable) {
  const struct {
    uint8_t six, eight;
  } cases[] = {{0, 0}, {1, 4}, {31, 125}, {32, 130}, {62, 251}, {63, 255}, {64 + 63, 255}};
  for (const auto& c : cases) EXPECT_EQ(kvx::dac6To8(c.six), c.eight) << int{c.six};
  uint8_t dac[768] = {};
  dac[3 * 7] = 63;
  dac[3 * 7 + 1] = 32;
  dac[3 * 7 + 2] = 1;
  uint32_t table[256];
  kvx::dacToArgb(dac, table);
  EXPECT_EQ(table[7], 0xffff8204u);
  EXPECT_EQ(table[0], 0xff000000u);
}

TEST(KitPresent, ComposedPointerIsClippedAtTheEdges) {
  std::vector<uint8_t> idx(320 * 200, 1);
  uint32_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint32_t>(i);
  uint8_t cursor[14];
  std::memset(cursor, 0xff, sizeof cursor);
  std::vector<uint32_t> out(320 * 200);
  kvx::composeFrame(idx.data(), table, true, 316, 195, cursor, 9, out.data());
  int pointer = 0;
  for (uint32_t p : out) pointer += p == 9;
  EXPECT_EQ(pointer, 4 * 5);  // columns 316..319, rows 195..199
  EXPECT_EQ(out[199 * 320 + 319], 9u);
  kvx::composeFrame(idx.data(), table, false, 316, 195, cursor, 9, out.data());
  EXPECT_EQ(out[199 * 320 + 319], 1u);
}

// A row put is the same as its pixels put one by one, wrap and planes included.
TEST(KitDraw, PixelRowEqualsPixelByPixel) {
  struct Case {
    int width, x, y, count;
    uint16_t page;
  } cases[] = {
      {640, 1, 1, 320, 0},          // the picture row of SHOWPCX
      {640, 3, 7, 5, 0},            // shorter than the four planes
      {648, -6, 2, 11, 0},          // left of the screen
      {640, 100, 408, 300, 65000},  // across the 16-bit wrap
      {320, INT_MAX - 2, 0, 8, 0},  // coordinates near the int limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.x << "," << c.y << " n=" << c.count);
    std::vector<uint8_t> row(c.count);
    for (int i = 0; i < c.count; ++i) row[i] = static_cast<uint8_t>(i * 7 + 1);
    kvxtest::freshKit(c.width);
    for (int i = 0; i < c.count; ++i) X_PUT_PIX(kvx::wrapAdd(c.x, i), c.y, c.page, row[i]);
    const auto byPixel = kvx::vga().plane;
    kvxtest::freshKit(c.width);
    X_PUT_PIX_ROW(c.x, c.y, c.page, row.data(), c.count);
    EXPECT_TRUE(kvx::vga().plane == byPixel);
  }
}

// ---- Interrupt moments ----------------------------------------------------------------

// A burst of 15 keys handed over at once reaches the 15-keystroke buffer, one key
// press per moment, even while the program reads nothing; a 16th waits for room.
TEST(KitMoments, A15KeyBurstIsAllRead) {
  kvxtest::TestHost& h = freshKit(320);
  h.burst("abcdefghijklmnop");
  for (int i = 0; i < 16; ++i) X_POLL();
  EXPECT_EQ(kvx::keyboardRoom(), 0);
  std::string got;
  for (int i = 0; i < 16; ++i) got += static_cast<char>(getch());
  EXPECT_EQ(got, "abcdefghijklmnop");
}

// Reads cost the program microseconds and see the state of the last moment;
// only a loop of its own that reads for a millisecond becomes a moment.
TEST(KitMoments, ReadsAreCheapAndSeeOneState) {
  kvxtest::TestHost& h = freshKit(320, true);
  h.mouse(10, 10, 1);
  h.key('x');
  X_POLL();
  const uint64_t t0 = h.nowUs();
  int reads = 0;
  while (!kbhit()) {  // the key comes only at the next moment
    ++reads;
    X_READ_MOUSE();
    ASSERT_EQ(MOUSEBUTTONSTATUS, 1);
  }
  const uint64_t spent = h.nowUs() - t0;
  EXPECT_GE(spent, kvx::kPollingAloneUs);
  EXPECT_LT(spent, 2 * kvx::kPollingAloneUs);
  EXPECT_GT(reads, 50);
  EXPECT_EQ(getch(), 'x');
}

// A press and a release handed over together are two moments, the release
// only once the press was read: a click is never lost, however short.
TEST(KitMoments, PressAndReleaseTogetherStayOneClick) {
  kvxtest::TestHost& h = freshKit(320, true);
  h.burstClick(40, 50);
  kvx::waitForRetrace();  // a moment: the press
  kvx::waitForRetrace();  // nobody read the press yet: the release waits
  EXPECT_EQ(MOUSEBUTTONSTATUS, 1);
  X_READ_MOUSE();
  kvx::waitForRetrace();
  EXPECT_EQ(MOUSEBUTTONSTATUS, 0);
  EXPECT_EQ(MOUSEX, 40);
}

// Drawing costs what the VGA took: a pixel alone 0.3 us, a block byte 0.06 us.
TEST(KitMoments, DrawingChargesTheVgaTime) {
  kvxtest::TestHost& h = freshKit(320);
  struct Case {
    const char* what;
    void (*draw)();
    uint64_t ns;
  } cases[] = {
      {"pixel", [] { X_PUT_PIX(1, 1, 0, 3); }, kvx::kVgaPixelNs},
      {"text, two 8 x 8 cells", [] { X_BGPRINTF(0, 0, 0, 15, 0, "ab"); }, 128 * kvx::kVgaPixelNs},
      {"fill 320 x 10, four pixels a byte", [] { X_RECT_FILL(0, 0, 320, 10, 0, 1); }, 800 * kvx::kVgaByteNs},
      {"row of 100",
       [] {
         static uint8_t px[100];
         X_PUT_PIX_ROW(0, 0, 0, px, 100);
       },
       100 * kvx::kVgaByteNs},
  };
  for (const Case& c : cases) {
    const uint64_t t0 = h.nowUs();
    for (int i = 0; i < 1000; ++i) c.draw();
    EXPECT_EQ(h.nowUs() - t0, c.ns) << c.what;  // 1000 draws: nanoseconds become microseconds
  }
}

// The whole-file read: measured first, placed where the caller says, refused
// when too large or unreadable (a directory opens here but does not read).
TEST(DosFiles, WholeFileReadMeasuresThenPlaces) {
  namespace fs = std::filesystem;
  const std::string dir = KVX_BINARY_DIR "/tests/dos_read";
  fs::remove_all(dir);
  fs::create_directories(dir + "/sub");
  std::ofstream(dir + "/Ten.Bin") << "0123456789";
  std::ofstream(dir + "/empty.bin").flush();
  struct Case {
    const char* what;
    std::string path;
    size_t maxBytes;
    bool memory;
    kvx::DosRead result;
    int64_t length;
    int placed;  // the size asked of place(), -1 when it is not asked
    int error;   // errno after a failure
  } cases[] = {
      {"whole, found without regard to case", dir + "/TEN.BIN", 10, true, kvx::DosRead::ok, 10, 10, 0},
      {"empty", dir + "/empty.bin", 10, true, kvx::DosRead::ok, 0, 0, 0},
      {"missing", dir + "/none.bin", 10, true, kvx::DosRead::cannotOpen, 0, -1, ENOENT},
#ifdef _WIN32
      // Windows opens no folder as a file.
      {"a directory", dir + "/sub", 10, true, kvx::DosRead::cannotOpen, 0, -1, EISDIR},
#else
      {"a directory", dir + "/sub", 10, true, kvx::DosRead::unreadable, -1, -1, EISDIR},
#endif
      {"too large", dir + "/ten.bin", 9, true, kvx::DosRead::tooLarge, 10, -1, 0},
      {"no memory", dir + "/ten.bin", 10, false, kvx::DosRead::noMemory, 10, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(16, 0xEE);
    int placed = -1;
    int64_t length = 99;
    errno = 0;
    const kvx::DosRead r = kvx::dosReadFile(
        c.path.c_str(), c.maxBytes,
        [&](size_t n) {
          placed = static_cast<int>(n);
          return c.memory ? bytes.data() : nullptr;
        },
        length);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(placed, c.placed);
    if (c.error) {
      EXPECT_EQ(errno, c.error);
    }
    if (r == kvx::DosRead::ok) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + length),
                std::string("0123456789", size_t(length)));
    }
  }
}

// The folder a host roots the program in: relative names lead there (the
// DOS way, case folded), and nothing there is created, written, removed or
// renamed; absolute names are untouched.
// A folder named in the reader's own language (UTF-8 names): the file is
// made with the name as given, found again without regard to case, and
// shown as the folder spells it (on Windows through the wide-character API).
TEST(DosFiles, NamesInTheReadersLanguageOpen) {
  kvxtest::TempDir dir;
  const std::string folder = dir.path() + "/J\xc3\xb6rg/Magazine";
  std::filesystem::create_directories(kvx::dosFsPath(folder));
  std::FILE* f = kvx::dosOpen((folder + "/Kvx-Mag.Zar").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("zar", f);
  std::fclose(f);
  EXPECT_TRUE(std::filesystem::is_regular_file(kvx::dosFsPath(folder) / "Kvx-Mag.Zar"));
  bool notRegular = true;
  std::FILE* g = kvx::dosOpenRegular((folder + "/kvx-mag.zar").c_str(), notRegular);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(notRegular);
  std::fclose(g);
  EXPECT_EQ(kvx::dosShownPath((folder + "/KVX-MAG.ZAR").c_str()), kvx::dosAbsolute(folder + "/Kvx-Mag.Zar"));
  EXPECT_EQ(kvx::dosFsString(kvx::dosFsPath(folder)), folder);
  EXPECT_EQ(kvx::dosRemove((folder + "/kvx-mag.zar").c_str()), 0);
}

TEST(DosFolder, RelativeNamesLeadThereAndNothingIsWritten) {
  namespace fs = std::filesystem;
  const std::string dir = KVX_BINARY_DIR "/tests/dos_folder";
  fs::remove_all(dir);
  fs::create_directories(dir + "/issue");
  std::ofstream(dir + "/issue/Kvx-Mag.DAT") << "pictures";
  kvx::dosSetFolder(dir + "/issue");
  std::FILE* f = kvx::dosOpen("KVX-MAG.DAT", "rb");
  ASSERT_NE(f, nullptr);
  char got[9] = {};
  EXPECT_EQ(std::fread(got, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_STREQ(got, "pictures");
  EXPECT_EQ(kvx::dosShownPath("kvx-mag.dat"),
            fs::absolute(dir + "/issue/Kvx-Mag.DAT").lexically_normal().string());
  EXPECT_EQ(kvx::dosUnreadable("kvx-mag.dat"), "");
  EXPECT_EQ(kvx::dosUnreadable("kvx-mag.zar"), "is missing");
  for (const char* mode : {"r+b", "wb", "ab", "a+b"}) {
    SCOPED_TRACE(mode);
    errno = 0;
    EXPECT_EQ(kvx::dosOpen(mode[0] == 'r' ? "kvx-mag.dat" : "kvx-mag.zar", mode), nullptr);
    EXPECT_EQ(errno, EROFS);
  }
  EXPECT_NE(kvx::dosRemove("kvx-mag.dat"), 0);
  EXPECT_NE(kvx::dosRename("kvx-mag.dat", "other.dat"), 0);
  std::string temp;
  EXPECT_EQ(kvx::dosCreateTempFor("kvx-mag.dat", temp), nullptr);
  // A name outside the folder is written as before.
  std::FILE* out = kvx::dosOpen((dir + "/out.txt").c_str(), "wb");
  EXPECT_NE(out, nullptr);
  if (out) std::fclose(out);
  kvx::dosSetFolder("");
  EXPECT_EQ(std::vector<std::string>{"Kvx-Mag.DAT"}, [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir + "/issue"))
      names.push_back(e.path().filename().string());
    return names;
  }());
}
