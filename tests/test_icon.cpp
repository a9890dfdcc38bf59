// Icons: the file format and its refusals, the planar layout, both drawing
// forms, collision maps and the overlap test, zooming, and the kvx-icon tool.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "icon.h"
#include "kvxtest.h"
#include "png_read.h"
#include "xkit.h"
#include "zellib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture as rows of pixels, row by row.
struct Pic {
  // Both sizes default to 0, so an empty Pic is a valid value: decodeIcon returns one for a file
  // that does not load, and comparisons against a real picture then fail.
  int w = 0, h = 0;
  Bytes px;
  // There is no range check here: callers keep x in 0..w-1 and y in 0..h-1.
  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// Makes a repeatable test picture. Pixels where x + y + seed is a multiple of zeroEvery get colour
// 0, which the masked forms leave undrawn; the others get 1 to 251. A zeroEvery above the largest
// x + y + seed, with a seed that is not 0, gives a picture without zeros: 5 x 3 with seed 2
// reaches only 4 + 2 + 2 = 8, far below 100.
Pic pattern(int w, int h, unsigned seed = 1, int zeroEvery = 3) {
  Pic p{w, h, Bytes(static_cast<size_t>(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The remainder is 0 to 250 and one is added below, so a pixel meant to be visible never
      // becomes 0 by accident. With seed 1, pixel (0, 0) gives 13 and is stored as 14.
      const unsigned v = (x * 37u + y * 101u + seed * 13u) % 251u;
      p.px[static_cast<size_t>(y) * w + x] =
          ((x + y + seed) % zeroEvery == 0) ? 0 : static_cast<uint8_t>(v + 1);
    }
  return p;
}

// The icon file of a picture, laid out here from the format's formula (not
// through the unit), so the tests check the unit against the layout.
Bytes iconFile(const Pic& p, const char* magic = "ZARFILE   ") {
  // The stored width is rounded up to a multiple of four, because each of the four planes holds
  // every fourth column. A width of 5 becomes 8, which is 2 bytes per row in each plane; 13
  // becomes 16, which is 4 bytes.
  const int w4 = (p.w + 3) / 4 * 4, b = w4 / 4;
  // Starting from zeros makes the padding columns 0, as the byte-for-byte comparisons expect. The
  // 16 bytes are 10 of magic, two little-endian words for the size and the two size bytes of the
  // planar bitmap; 5 x 3 gives 16 + 8 * 3 = 40 bytes.
  Bytes f(16 + static_cast<size_t>(w4) * p.h, 0);
  // Copies exactly ten bytes, so a test that passes another magic has to give at least ten
  // characters.
  std::memcpy(f.data(), magic, 10);
  f[10] = static_cast<uint8_t>(p.w);
  f[11] = static_cast<uint8_t>(p.w >> 8);
  f[12] = static_cast<uint8_t>(p.h);
  // From here on the file is the planar bitmap itself, bytes per plane row and row count first,
  // which is why a test can compare it with UNROLLBLT's result from offset 14. Each is one byte,
  // so 256 rows would be stored as 0.
  f[13] = static_cast<uint8_t>(p.h >> 8);
  f[14] = static_cast<uint8_t>(b);
  f[15] = static_cast<uint8_t>(p.h);
  // Planes follow one another, each b * h bytes long; column x is in plane x % 4 at byte x / 4 of
  // its row. In a 5 x 3 picture, pixel (1, 2) is at 16 + 1 * 2 * 3 + 2 * 2 + 0 = 26 and pixel (4,
  // 1) at 16 + 0 + 2 + 1 = 19.
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) f[16 + (x % 4) * b * p.h + y * b + x / 4] = p.at(x, y);
  return f;
}

// A file that cannot be opened reads as no bytes, so a missing output shows up as a failed
// comparison and not as an error of its own.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file, so a short case leaves no tail of a longer one under the same name. The
// stream is closed on return, which lets the unit or the tool read the file at once.
void writeFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Owns a directory for one test and removes it with all its contents when the test leaves scope,
// also after a failed ASSERT, which returns early.
class TempDir {
 public:
  TempDir() : path_(kvxtest::makeTempDir("kvx-icon")) {}
  ~TempDir() { std::filesystem::remove_all(path_); }
  // Joins by plain text, with no check of the name. Since / binds tighter than +, "cannot open " +
  // dir / "x" puts the whole path after the words.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Every picture pixel as getPixel reads it.
Pic pixelsOf(icon& ic) {
  // The sizes come from the icon as they stand; the lower bound of 0 keeps a negative product from
  // turning into a huge allocation when it is converted to size_t.
  Pic p{ic.width, ic.height, Bytes(static_cast<size_t>(std::max(0, ic.width * ic.height)))};
  for (int y = 0; y < ic.height; ++y)
    for (int x = 0; x < ic.width; ++x)
      p.px[static_cast<size_t>(y) * p.w + x] = ic.getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
  return p;
}

class IconTest : public ::testing::Test {
 protected:
  // The drawing tests rely on the 640-pixel width: a row then takes 640 / 4 = 160 bytes in each
  // plane, the figure used for page offsets and compiled bitmaps below.
  void SetUp() override { kvxtest::freshKit(640); }
};

// ---- Format ------------------------------------------------------------------

TEST(IconRounding, WidthFourAndEight) {
  // Covers 0, both sides of a multiple, and 1020, the widest that still gives 255 bytes per plane
  // row; rounded to eight it becomes 1024.
  struct Case {
    int16_t w, four, eight;
  } cases[] = {{0, 0, 0}, {1, 4, 8}, {3, 4, 8},   {4, 4, 8},
               {5, 8, 8}, {8, 8, 8}, {9, 12, 16}, {1020, 1020, 1024}};
  for (const Case& c : cases) {
    EXPECT_EQ(WIDTHFOUR(c.w), c.four) << c.w;
    EXPECT_EQ(WIDTHEIGHT(c.w), c.eight) << c.w;
  }
}

TEST_F(IconTest, FiveByThreeIsFortyBytesWithZeroColumns) {
  const Pic p = pattern(5, 3, 2, 100);  // no zero pixels inside the picture
  // The linear form is the width and height as little-endian words, then the pixels row by row
  // without padding.
  Bytes linear{5, 0, 3, 0};
  linear.insert(linear.end(), p.px.begin(), p.px.end());
  int16_t w = 0, h = 0;
  // The caller owns the returned array, and w and h are filled in from the linear header. The same
  // two values go back into ROLLBLT, since the planar form alone knows only the padded width of 8
  // and not the 5.
  std::unique_ptr<uint8_t[]> planar(UNROLLBLT(linear.data(), w, h));
  ASSERT_TRUE(planar);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  const Bytes expected = iconFile(p);
  ASSERT_EQ(expected.size(), 40u);
  // Offset 14 skips the magic and the two size words, leaving 2 + 8 * 3 = 26 bytes of planar
  // bitmap.
  EXPECT_EQ(Bytes(planar.get(), planar.get() + 26), Bytes(expected.begin() + 14, expected.end()));
  // Column 5, 6, 7: the second byte of each row in planes 1, 2, 3.
  for (int plane = 1; plane < 4; ++plane)
    for (int r = 0; r < 3; ++r) EXPECT_EQ(planar[2 + plane * 6 + r * 2 + 1], 0) << plane << "," << r;
  // Back to linear: the same pixels.
  std::unique_ptr<uint8_t[]> back(ROLLBLT(planar.get(), w, h));
  ASSERT_TRUE(back);
  // Four header bytes and 5 * 3 pixels: the padding columns must be gone again.
  EXPECT_EQ(Bytes(back.get(), back.get() + 4 + 15), linear);

  TempDir dir;
  icon ic;
  ASSERT_TRUE(ic.useData(expected.data(), expected.size(), icon::normal));
  ic.save((dir / "five.zel").c_str());
  EXPECT_EQ(readFile(dir / "five.zel"), expected);
}

TEST_F(IconTest, WidthMultipleOfFourHasNoFill) {
  const Pic p = pattern(8, 2, 1, 100);
  icon ic;
  const Bytes f = iconFile(p);
  ASSERT_TRUE(ic.useData(f.data(), f.size(), icon::normal));
  EXPECT_EQ(ic.unrolledPic[0], 2);
  // Two size bytes, then four planes of 2 bytes by 2 rows.
  EXPECT_EQ(ic.picBytes, 2u + 8 * 2);
  EXPECT_EQ(pixelsOf(ic).px, p.px);
}

TEST_F(IconTest, SaveLoadRoundTripAndFastIsNotSaved) {
  TempDir dir;
  const Pic p = pattern(13, 7);
  writeFile(dir / "src.zel", iconFile(p));
  icon a;
  ASSERT_TRUE(a.load((dir / "src.zel").c_str(), icon::normal, nullptr));
  a.save((dir / "copy.zel").c_str());
  icon b;
  ASSERT_TRUE(b.load((dir / "COPY.ZEL").c_str(), icon::normal, nullptr));  // DOS-style name
  EXPECT_EQ(b.width, 13);
  EXPECT_EQ(b.height, 7);
  ASSERT_EQ(a.picBytes, b.picBytes);
  EXPECT_EQ(Bytes(a.unrolledPic, a.unrolledPic + a.picBytes),
            Bytes(b.unrolledPic, b.unrolledPic + b.picBytes));
  // Comparing with the independent layout also pins the header and the zero padding, which two
  // icons loaded by the same code could both get wrong.
  EXPECT_EQ(readFile(dir / "copy.zel"), iconFile(p));

  // A fast icon holds compiled drawing code instead of the planes, so there is nothing to write in
  // the file's layout and no file may appear.
  icon f;
  ASSERT_TRUE(f.load((dir / "src.zel").c_str(), icon::fast, nullptr));
  f.save((dir / "fast.zel").c_str());
  EXPECT_FALSE(exists(dir / "fast.zel"));
}

// encode() gives the file's layout, from pixels and from a loaded icon;
// save() writes it and says when nothing could be written.
TEST_F(IconTest, EncodeGivesTheFileAndSaveReportsFailure) {
  TempDir dir;
  // One size with padding, one without, a mixed one, and the extremes: 255 rows is the most one
  // byte holds, and 508 columns are 127 bytes per plane row.
  for (auto [w, h] : {std::pair{5, 3}, {8, 2}, {13, 7}, {1, 255}, {508, 1}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const Pic p = pattern(w, h, 3);
    const Bytes file = iconFile(p);
    EXPECT_EQ(icon::encode(static_cast<int16_t>(w), static_cast<int16_t>(h), p.px.data()), file);
    icon ic;
    ASSERT_TRUE(ic.useData(file.data(), file.size(), icon::normal));
    EXPECT_EQ(ic.encode(), file);
    EXPECT_TRUE(ic.save((dir / "out.zel").c_str()));
    EXPECT_EQ(readFile(dir / "out.zel"), file);
  }
  // Sizes beyond the planar bitmap, or no pixels, encode as nothing.
  const Bytes row(1021, 1);
  // 1021 rounds up to 1024, which is 256 bytes per plane row and does not fit the size byte. The
  // pixels passed are real in this and the next call, so only the size can be the reason for the
  // refusal.
  EXPECT_TRUE(icon::encode(1021, 1, row.data()).empty());
  EXPECT_TRUE(icon::encode(-1, 1, row.data()).empty());
  EXPECT_TRUE(icon::encode(4, 1, nullptr).empty());

  const Bytes file = iconFile(pattern(6, 4));
  icon ic;
  ASSERT_TRUE(ic.useData(file.data(), file.size(), icon::normal));
  EXPECT_FALSE(ic.save((dir / "no/such/folder.zel").c_str()));
  // On Linux this device opens normally and fails on writing. The file is only 48 bytes, so with
  // buffered output the error appears no earlier than the flush or close, and save has to look at
  // that result too.
  EXPECT_FALSE(ic.save("/dev/full")) << "the data does not reach the file";
  icon none, fast;
  ASSERT_TRUE(fast.useData(file.data(), file.size(), icon::fast));
  // An icon never loaded and one in the fast form have to answer alike: no bytes, false, and no
  // empty file left behind.
  for (icon* nothing : {&none, &fast}) {
    EXPECT_TRUE(nothing->encode().empty());
    EXPECT_FALSE(nothing->save((dir / "nothing.zel").c_str()));
    EXPECT_FALSE(exists(dir / "nothing.zel"));
  }
}

TEST_F(IconTest, MagicComparesSevenBytes) {
  const Pic p = pattern(4, 4);
  icon ic;
  TempDir dir;
  // Only the seven letters of ZARFILE count; the three bytes after them may be anything.
  writeFile(dir / "odd.zel", iconFile(p, "ZARFILExyz"));
  EXPECT_TRUE(ic.load((dir / "odd.zel").c_str(), icon::normal, nullptr));
  EXPECT_EQ(pixelsOf(ic).px, p.px);

  // The size differs from the 4 x 4 already loaded, so the checks below can tell whether the
  // refused file changed it. A failed load drops the old picture and collision map but keeps the
  // old size: whether an icon holds a picture shows in unrolledPic and not in width.
  writeFile(dir / "bad.zel", iconFile(pattern(6, 2), "ZARFILx   "));
  EXPECT_EQ(ic.load((dir / "bad.zel").c_str(), icon::normal, nullptr), nullptr);
  EXPECT_EQ(ic.unrolledPic, nullptr);
  EXPECT_EQ(ic.collisionMap, nullptr);
  EXPECT_EQ(ic.width, 4);  // width, height and flags keep their values
  EXPECT_EQ(ic.height, 4);
  EXPECT_EQ(ic.load((dir / "missing.zel").c_str(), icon::normal, nullptr), nullptr);
}

TEST_F(IconTest, LoadsFromTheArchive) {
  TempDir dir;
  writeFile(dir / "arrow.zel", iconFile(pattern(9, 5)));
  zelLib lib((dir / "icons.zar").c_str());
  char name[] = "arrow.zel";
  ASSERT_EQ(lib.addFile(name, (dir / "arrow.zel").c_str()), zelLib::done);
  icon ic;
  // The entry was added in lower case, so this needs a lookup that ignores case.
  ASSERT_TRUE(ic.load("ARROW.ZEL", icon::normal, &lib));
  EXPECT_EQ(pixelsOf(ic).px, pattern(9, 5).px);
  // A name the archive lacks also drops the picture that was loaded before.
  EXPECT_EQ(ic.load("nothere.zel", icon::normal, &lib), nullptr);
  EXPECT_EQ(ic.unrolledPic, nullptr);
}

// Damaged or hostile files: each is refused whole. Run under AddressSanitizer
// this also proves that nothing is read beyond the file's bytes.
TEST_F(IconTest, RefusesFilesThatDoNotFit) {
  // Each case damages a fresh copy of one valid 12 x 10 file, which has 3 bytes per plane row, 10
  // rows and 136 bytes in all, and then loads it in the given form.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    icon::flagType form;
  };
  // Stores a little-endian word in place; -12 becomes the bytes 0xF4 0xFF, which read back as a
  // negative 16-bit size.
  auto setWord = [](Bytes& f, int at, int v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  const Case cases[] = {
      {"one byte short", [](Bytes& f) { f.pop_back(); }, icon::normal},
      {"header only", [](Bytes& f) { f.resize(14); }, icon::normal},
      {"magic only", [](Bytes& f) { f.resize(7); }, icon::normal},
      {"width 0", [&](Bytes& f) { setWord(f, 10, 0); }, icon::normal},
      {"negative width", [&](Bytes& f) { setWord(f, 10, -12); }, icon::normal},
      {"height 0", [&](Bytes& f) { setWord(f, 12, 0); }, icon::normal},
      {"negative height", [&](Bytes& f) { setWord(f, 12, -3); }, icon::normal},
      {"width larger than the planes", [&](Bytes& f) { setWord(f, 10, 40); }, icon::normal},
      {"height larger than the planes", [&](Bytes& f) { setWord(f, 12, 90); }, icon::normal},
      {"header B too large", [](Bytes& f) { f[14] = 200; }, icon::normal},
      {"header H too large", [](Bytes& f) { f[15] = 200; }, icon::normal},
      {"header B too small", [](Bytes& f) { f[14] = 1; }, icon::normal},
      {"width 509",
       [&](Bytes& f) {
         // The row bytes and the file's length are made to agree with the width (512 / 4 = 128,
         // 512 * 10 bytes of planes), so that only the limit of 508 can refuse the file.
         setWord(f, 10, 509);
         f[14] = 128;
         f.resize(16 + 512 * 10);
       },
       icon::normal},
      {"height 256",
       [&](Bytes& f) {
         // Here too the planes have their full length. The row count byte can hold only 0 for 256,
         // so the height word and the byte no longer agree.
         setWord(f, 12, 256);
         f[15] = 0;
         f.resize(16 + 12 * 256);
       },
       icon::normal},
      {"width 30000", [&](Bytes& f) { setWord(f, 10, 30000); }, icon::normal},
      {"one byte short, fast", [](Bytes& f) { f.pop_back(); }, icon::fast},
      {"unknown form", [](Bytes&) {}, static_cast<icon::flagType>(2)},
  };
  const Pic p = pattern(12, 10);
  TempDir dir;
  for (const Case& c : cases) {
    Bytes f = iconFile(p);
    c.damage(f);
    writeFile(dir / "d.zel", f);
    // A new icon for each case, so nothing is left over from an earlier load. After the refusal
    // its other methods are still called, because an icon without a picture has to accept them.
    icon ic;
    EXPECT_EQ(ic.load((dir / "d.zel").c_str(), c.form, nullptr), nullptr) << c.what;
    EXPECT_EQ(ic.unrolledPic, nullptr) << c.what;
    EXPECT_EQ(ic.collisionMap, nullptr) << c.what;
    EXPECT_EQ(ic.getPixel(0, 0), 0) << c.what;
    ic.show(0, 0, 0);  // draws nothing
    ic.save((dir / "out.zel").c_str());
    EXPECT_FALSE(exists(dir / "out.zel")) << c.what;
  }
  // A fast icon is limited to 127 x 127; the same picture loads normal.
  const Bytes wide = iconFile(pattern(128, 2));
  // The same object takes the refusal and then the normal load, so a refused load must leave it
  // usable.
  icon ic;
  EXPECT_EQ(ic.useData(wide.data(), wide.size(), icon::fast), nullptr);
  EXPECT_NE(ic.useData(wide.data(), wide.size(), icon::normal), nullptr);
  // The largest picture the file takes: 508 x 255.
  const Bytes big = iconFile(pattern(508, 255));
  EXPECT_NE(ic.useData(big.data(), big.size(), icon::normal), nullptr);
  EXPECT_EQ(ic.getPixel(507, 254), pattern(508, 255).at(507, 254));
}

// ---- Reading and drawing -----------------------------------------------------

TEST_F(IconTest, GetPixelPlaneOrder) {
  const Pic p = pattern(10, 3, 5, 100);
  const Bytes f = iconFile(p);
  icon ic;
  ASSERT_TRUE(ic.useData(f.data(), icon::normal));
  // The planes start after the two size bytes.
  const uint8_t* planes = ic.unrolledPic + 2;
  const int plane = 3 * 3;  // B = 3, H = 3
  EXPECT_EQ(ic.getPixel(0, 0), planes[0]);
  EXPECT_EQ(ic.getPixel(1, 0), planes[plane]);
  EXPECT_EQ(ic.getPixel(4, 0), planes[1]);
  // Plane 1 starts at 9, row 2 adds 2 * 3 and column 5 is the second byte of the row: 9 + 6 + 1 =
  // 16.
  EXPECT_EQ(ic.getPixel(5, 2), planes[plane + 2 * 3 + 1]);
  // Columns 10 and 11 exist in the planes as padding, so this also checks that the limit is the
  // picture's width and not the padded 12.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {10, 0}, {11, 1}, {0, 3}, {-32768, -32768}})
    EXPECT_EQ(ic.getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), 0) << x << "," << y;
  icon fast;
  ASSERT_TRUE(fast.useData(f.data(), f.size(), icon::fast));
  EXPECT_EQ(fast.getPixel(1, 0), 0);  // no readable picture in the compiled form
}

TEST_F(IconTest, ShowWritesZeroShowMaskedKeepsTheScreen) {
  const Pic p = pattern(7, 5);
  const Bytes f = iconFile(p);
  icon ic;
  ASSERT_TRUE(ic.useData(f.data(), f.size(), icon::normal));
  for (int x0 : {21, 22}) {  // two screen planes under plane 0 of the bitmap
    // The screen is filled with 9 before each form, so a pixel the masked form skips can be told
    // from one that was written as 0.
    X_RECT_FILL(0, 0, 64, 16, 0, 9);
    ic.showMasked(static_cast<int16_t>(x0), 3, 0);
    const Bytes masked = kvxtest::area(x0, 3, 7, 5);
    X_RECT_FILL(0, 0, 64, 16, 0, 9);
    ic.show(static_cast<int16_t>(x0), 3, 0);
    const Bytes plain = kvxtest::area(x0, 3, 7, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(plain[y * 7 + x], p.at(x, y));
        EXPECT_EQ(masked[y * 7 + x], p.at(x, y) ? p.at(x, y) : 9);
      }
    // show writes the padding columns too, showMasked leaves them.
    EXPECT_EQ(kvxtest::area(x0 + 7, 3, 1, 5), Bytes(5, 0));
  }
}

TEST_F(IconTest, FastFormDrawsLikeMaskedAndShrinks) {
  // The second picture is a single column without zeros at the greatest height. The third is a
  // chequerboard at the greatest size, where no visible pixel has a visible neighbour beside it or
  // below it.
  for (const Pic& p : {pattern(13, 9), pattern(1, 127, 1, 1000), pattern(127, 127, 3, 2)}) {
    const Bytes f = iconFile(p);
    icon normal, fast;
    ASSERT_TRUE(normal.useData(f.data(), f.size(), icon::normal));
    ASSERT_TRUE(fast.useData(f.data(), f.size(), icon::fast));
    EXPECT_EQ(fast.flags, icon::fast);
    // The kit's own linear form has one byte each for width and height, then the pixels. The
    // compiled size depends on the screen's row length too, hence the 160, which is 640 / 4.
    Bytes kit{static_cast<uint8_t>(p.w), static_cast<uint8_t>(p.h)};
    kit.insert(kit.end(), p.px.begin(), p.px.end());
    EXPECT_EQ(fast.picBytes, static_cast<uint32_t>(X_SIZEOF_CBITMAP(160, kit.data())));
    X_RECT_FILL(0, 0, 300, 200, 0, 4);
    normal.showMasked(33, 1, 0);
    // The area is wider than the picture: 3 columns to the left, 5 to the right and one row above
    // and below. Stray writes therefore count as differences, including the padding, which is at
    // most 3 columns.
    const Bytes expected = kvxtest::area(30, 0, p.w + 8, p.h + 2);
    X_RECT_FILL(0, 0, 300, 200, 0, 4);
    fast.show(33, 1, 0);
    EXPECT_EQ(kvxtest::area(30, 0, p.w + 8, p.h + 2), expected) << p.w << "x" << p.h;
    X_RECT_FILL(0, 0, 300, 200, 0, 4);
    // In the fast form both calls give the masked result, since the compiled picture leaves out
    // its zeros.
    fast.showMasked(33, 1, 0);
    EXPECT_EQ(kvxtest::area(30, 0, p.w + 8, p.h + 2), expected);
    // The collision map comes from the planar bitmap in both forms.
    ASSERT_EQ(fast.byteWidth, normal.byteWidth);
    EXPECT_EQ(Bytes(fast.collisionMap, fast.collisionMap + fast.byteWidth * p.h),
              Bytes(normal.collisionMap, normal.collisionMap + normal.byteWidth * p.h));
  }
}

TEST_F(IconTest, HideCopiesTheRectangleFromTheOtherPage) {
  // 32000 bytes: 200 rows of 160. Both pages together end at 64000, still within a 16-bit offset.
  const uint16_t back = 160 * 200;  // a second page below the first (640 wide)
  X_RECT_FILL(0, 0, 640, 200, back, 6);
  X_RECT_FILL(12, 12, 14, 14, back, 7);
  const Bytes f = iconFile(pattern(9, 6));
  icon ic;
  ASSERT_TRUE(ic.useData(f.data(), f.size(), icon::normal));
  X_RECT_FILL(0, 0, 40, 40, 0, 1);
  ic.show(10, 10, 0);
  ic.hide(10, 10, 0, back);
  // The block of 7 covers columns and rows 12 and 13, as the right and lower limits of the fill
  // are exclusive. Seen from (10, 10) that is 2 and 3. hide copies the 9 picture columns, while
  // show drew 12.
  Bytes expected(9 * 6, 6);
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 4; ++x) expected[y * 9 + x] = 7;
  EXPECT_EQ(kvxtest::area(10, 10, 9, 6), expected);
  EXPECT_EQ(kvxtest::area(19, 10, 3, 6), Bytes(18, 0));  // padding drawn by show stays
  EXPECT_EQ(kvxtest::area(9, 9, 1, 1), Bytes(1, 1));
}

// ---- Collision maps ------------------------------------------------------------

TEST_F(IconTest, CollisionMapBits) {
  Pic p{10, 2, Bytes(20, 5)};
  const Bytes f = iconFile(p);
  icon ic;
  ASSERT_TRUE(ic.useData(f.data(), f.size(), icon::normal));
  // One bit per pixel with the leftmost in the top bit, each row rounded up to whole bytes: 10
  // columns need 2, and columns 8 and 9 give 0xC0 in the second.
  EXPECT_EQ(ic.byteWidth, 2);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(ic.collisionMap[y * 2], 0xFF);
    EXPECT_EQ(ic.collisionMap[y * 2 + 1], 0xC0);  // bits 10..15 clear
  }
  // The answer is the mask of the column within its byte, not the old or new state: 9 % 8 = 1, so
  // 0x80 >> 1 = 0x40, whether the bit is set or cleared.
  ASSERT_EQ(ic.setCollisionBit(9, 0, icon::off), 0x40);
  EXPECT_EQ(ic.collisionMap[1], 0x80);
  EXPECT_EQ(ic.getCollisionBit(9, 0), 0);
  EXPECT_EQ(ic.setCollisionBit(9, 0, icon::on), 64);
  EXPECT_EQ(ic.collisionMap[1], 0xC0);
  EXPECT_EQ(ic.getCollisionBit(9, 0), 1);
  EXPECT_EQ(ic.setCollisionBit(3, 1, 2), 0x10);  // no such flag: nothing changes
  EXPECT_EQ(ic.collisionMap[2], 0xFF);
  // Outside the map: the mask is still answered, nothing is touched.
  EXPECT_EQ(ic.setCollisionBit(16, 0, icon::on), 0x80);
  // Without a check of the column, 16 would fall into the first byte of the next row, which is
  // 0xFF here, and give 1.
  EXPECT_EQ(ic.getCollisionBit(16, 0), 0);
  EXPECT_EQ(ic.getCollisionBit(0, 2), 0);
  EXPECT_EQ(ic.getCollisionBit(-1, 0), 0);
  // setWPacked sizes a new map.
  EXPECT_EQ(ic.setWPacked(17, 3), 1);
  EXPECT_EQ(ic.byteWidth, 3);
}

TEST_F(IconTest, SpewCollisionTableOfThreeByTwo) {
  Pic p{3, 2, Bytes(6, 1)};
  const Bytes f = iconFile(p);
  icon ic;
  ASSERT_TRUE(ic.useData(f.data(), f.size(), icon::normal));
  testing::internal::CaptureStdout();
  ic.spewCollisionTable();
  // Whole bytes are printed, so the five unused bits of each row appear as zeros.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "11100000\n11100000\n");
}

struct Placed {
  int x, y;
};

TEST_F(IconTest, HitEightByEightCases) {
  const Bytes full = iconFile(Pic{8, 8, Bytes(64, 3)});
  const Bytes empty = iconFile(Pic{8, 8, Bytes(64, 0)});
  icon a, b, z;
  ASSERT_TRUE(a.useData(full.data(), full.size(), icon::normal));
  ASSERT_TRUE(b.useData(full.data(), full.size(), icon::normal));
  ASSERT_TRUE(z.useData(empty.data(), empty.size(), icon::normal));
  // Offsets of b from a. At 8 the boxes only touch and share no pixel; at (7, 7) they share
  // exactly one, the corner.
  struct Case {
    int bx, by, hit;
  } cases[] = {{0, 0, 1}, {8, 0, 0},  {0, 8, 0},  {-8, 0, 0}, {0, -8, 0},
               {7, 7, 1}, {-7, 3, 1}, {3, -7, 1}, {8, 8, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(a.hitXY(100, 50, &b, static_cast<int16_t>(100 + c.bx), static_cast<int16_t>(50 + c.by)), c.hit)
        << c.bx << "," << c.by;
    // The boxes overlap in some of these cases, but an icon with no visible pixel never hits,
    // whichever of the two is asked.
    EXPECT_EQ(a.hitXY(100, 50, &z, static_cast<int16_t>(100 + c.bx), static_cast<int16_t>(50 + c.by)), 0);
    EXPECT_EQ(z.hitXY(100, 50, &a, static_cast<int16_t>(100 + c.bx), static_cast<int16_t>(50 + c.by)), 0);
  }
  EXPECT_EQ(a.hitXY(0, 0, nullptr, 0, 0), 0);
}

// Pixel-exact overlap: hitXY agrees with a pixel-by-pixel comparison on
// random icons at random offsets, including offsets that straddle bytes.
TEST_F(IconTest, HitMatchesBruteForce) {
  // The fixed seed gives the same icons and offsets on every run, so a failure can be repeated and
  // the bounds on the hit count below stay valid.
  std::mt19937 rng(12345);
  auto randomIcon = [&](icon& ic) {
    const int w = 1 + static_cast<int>(rng() % 30), h = 1 + static_cast<int>(rng() % 12);
    const unsigned density = 1 + rng() % 6;  // in 16ths; sparse pictures make near misses
    Pic p{w, h, Bytes(static_cast<size_t>(w) * h)};
    for (auto& v : p.px) v = rng() % 16 < density ? static_cast<uint8_t>(1 + rng() % 200) : 0;
    const Bytes f = iconFile(p);
    // A failed ASSERT leaves only this lambda; the round would go on with an icon that has no
    // picture.
    ASSERT_TRUE(ic.useData(f.data(), f.size(), icon::normal));
  };
  // The reference reads the collision maps bit by bit, so it tests hitXY's overlap arithmetic and
  // not how the maps were made; CollisionMapBits covers that.
  auto brute = [](icon& a, int ax, int ay, icon& b, int bx, int by) {
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        // Moves a's pixel into b's coordinates: with a at 5, b at -2 and x = 3, the column in b is
        // 5 + 3 + 2 = 10.
        const int tx = ax + x - bx, ty = ay + y - by;
        if (tx < 0 || ty < 0 || tx >= b.width || ty >= b.height) continue;
        if (a.getCollisionBit(static_cast<int16_t>(x), static_cast<int16_t>(y)) &&
            b.getCollisionBit(static_cast<int16_t>(tx), static_cast<int16_t>(ty)))
          return 1;
      }
    return 0;
  };
  int hits = 0;
  for (int round = 0; round < 400; ++round) {
    icon a, b;
    randomIcon(a);
    randomIcon(b);
    for (int k = 0; k < 25; ++k) {
      // Icons are up to 30 wide and the horizontal offsets reach 79 apart, so many pairs miss
      // entirely while others overlap at a bit offset that is no multiple of eight.
      const int ax = -40 + static_cast<int>(rng() % 80), ay = -5 + static_cast<int>(rng() % 10);
      const int bx = -40 + static_cast<int>(rng() % 80), by = -5 + static_cast<int>(rng() % 10);
      const int want = brute(a, ax, ay, b, bx, by);
      hits += want;
      ASSERT_EQ(a.hitXY(static_cast<int16_t>(ax), static_cast<int16_t>(ay), &b, static_cast<int16_t>(bx),
                        static_cast<int16_t>(by)),
                want)
          << "a " << a.width << "x" << a.height << " at " << ax << "," << ay << "; b " << b.width << "x"
          << b.height << " at " << bx << "," << by;
      // The same pair with the roles swapped: the answer may not depend on which icon is asked.
      ASSERT_EQ(b.hitXY(static_cast<int16_t>(bx), static_cast<int16_t>(by), &a, static_cast<int16_t>(ax),
                        static_cast<int16_t>(ay)),
                want);
    }
  }
  // Out of 400 * 25 = 10000 pairs. The bounds rule out a sample so one-sided that a constant
  // answer would nearly pass.
  EXPECT_GT(hits, 500);  // the sample holds hits and misses alike
  EXPECT_LT(hits, 9500);
}

// ---- Zoom ------------------------------------------------------------------------

class ZoomTest : public IconTest {
 protected:
  // The zoom table is shared by all icons, so it is built for each test and dropped in TearDown,
  // and no test finds one left over from another.
  void SetUp() override {
    IconTest::SetUp();
    ASSERT_TRUE(icon::setZoomTable(8));
    // Every pixel of the 8 x 8 source has its own colour: 1 + 8 r + c.
    Pic p{8, 8, Bytes(64)};
    // The colour names the source pixel: colour 1 + 8 * 2 + 5 = 22 can come only from row 2,
    // column 5.
    for (int i = 0; i < 64; ++i) p.px[i] = static_cast<uint8_t>(1 + i);
    const Bytes f = iconFile(p);
    ASSERT_TRUE(src.useData(f.data(), f.size(), icon::normal));
  }
  void TearDown() override { icon::setZoomTable(0); }
  icon src;
};

TEST_F(ZoomTest, TableForEight) {
  // A row marks which of the eight source columns are taken once more for a remainder. Side 12 is
  // 8 + 4 and uses row 3, which repeats columns 1, 3, 5 and 7. Row 6 holds six ones, as many as
  // row 5, so side 15 fills only 14 columns.
  const char* rows[8] = {"00000001", "00010001", "00100101", "01010101",
                         "01011011", "01110111", "01111110", "11111111"};
  EXPECT_EQ(icon::ZOOMTABLEWIDTH, 8);
  std::string all;
  for (int r = 0; r < 8; ++r) {
    std::string row;
    for (int c = 0; c < 8; ++c) row += static_cast<char>('0' + icon::ZOOMTABLE[r][c]);
    EXPECT_EQ(row, rows[r]) << "row " << r;
    all += std::string(rows[r]) + "\n";
  }
  testing::internal::CaptureStdout();
  icon::spewZoomTable();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), all);
}

TEST_F(ZoomTest, SidesPickSourceColumnsAndRows) {
  // For each side, the source column (and row) behind every output column;
  // -1 is a column of colour 0.
  struct Case {
    int side;
    std::vector<int> from;
  } cases[] = {
      {8, {0, 1, 2, 3, 4, 5, 6, 7}},
      {16, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
      {12, {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}},
      {15, {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, -1}},
      {4, {1, 3, 5, 7}},
  };
  for (const Case& c : cases) {
    // The caller owns the new icon.
    std::unique_ptr<icon> z(src.zoomedIcon(static_cast<int16_t>(c.side)));
    ASSERT_TRUE(z) << c.side;
    EXPECT_EQ(z->width, c.side);
    EXPECT_EQ(z->height, c.side);
    EXPECT_EQ(z->flags, icon::normal);
    EXPECT_EQ(z->collisionMap, nullptr);
    // The planes are padded like a loaded icon's: side 15 takes 16 / 4 = 4 bytes per row.
    EXPECT_EQ(z->unrolledPic[0], WIDTHFOUR(static_cast<int16_t>(c.side)) / 4);
    for (int y = 0; y < c.side; ++y)
      for (int x = 0; x < c.side; ++x) {
        const int sc = c.from[x], sr = c.from[y];
        // One list serves both directions, since source and result are square; a -1 in either
        // direction gives colour 0.
        const int want = (sc < 0 || sr < 0) ? 0 : 1 + 8 * sr + sc;
        ASSERT_EQ(z->getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), want)
            << "side " << c.side << " at " << x << "," << y;
      }
  }
}

TEST_F(ZoomTest, ShowZoomedDrawsMaskedAndSideZeroDrawsNothing) {
  X_RECT_FILL(0, 0, 100, 100, 0, 2);
  src.showZoomed(10, 10, 0, 15);
  const Bytes drawn = kvxtest::area(10, 10, 16, 16);
  // The last row and column of side 15 have colour 0, and masked drawing keeps the 2 there; index
  // 14 * 16 + i is row 14 of the 16-wide area.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(drawn[14 * 16 + i], 2) << "last row stays";
    EXPECT_EQ(drawn[i * 16 + 14], 2) << "last column stays";
  }
  EXPECT_EQ(drawn[0], 1);
  EXPECT_EQ(drawn[13 * 16 + 13], 64);

  // Side 0 gives a real icon of no size, unlike a negative side, which gives none.
  std::unique_ptr<icon> zero(src.zoomedIcon(0));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->width, 0);
  EXPECT_EQ(zero->height, 0);
  X_RECT_FILL(0, 0, 100, 100, 0, 2);
  src.showZoomed(10, 10, 0, 0);
  EXPECT_EQ(kvxtest::area(0, 0, 100, 100), Bytes(100 * 100, 2));
}

TEST_F(ZoomTest, CasesThatCannotBeBuiltGiveNoIcon) {
  EXPECT_EQ(src.zoomedIcon(256), nullptr);
  EXPECT_EQ(src.zoomedIcon(-1), nullptr);
  std::unique_ptr<icon> biggest(src.zoomedIcon(255));
  ASSERT_TRUE(biggest);
  // 255 is 31 * 8 + 7, so the columns filled are 31 * 8 + 6 = 254, and the last source pixel ends
  // at 253.
  EXPECT_EQ(biggest->getPixel(253, 253), 64);  // row 6 is short: 254 columns of picture
  EXPECT_EQ(biggest->getPixel(254, 253), 0);

  const Bytes smallFile = iconFile(pattern(7, 8));
  icon small;
  ASSERT_TRUE(small.useData(smallFile.data(), smallFile.size(), icon::normal));
  EXPECT_TRUE(std::unique_ptr<icon>(small.zoomedIcon(16)));  // 7 wide is 8 in the planes
  const Bytes shortFile = iconFile(pattern(8, 7));
  icon shortIcon;
  ASSERT_TRUE(shortIcon.useData(shortFile.data(), shortFile.size(), icon::normal));
  // Width is padded to 8 in the planes but height is not, so seven rows are too few for the 8 x 8
  // source.
  EXPECT_EQ(shortIcon.zoomedIcon(16), nullptr);

  const Bytes f = iconFile(pattern(8, 8));
  icon fast;
  ASSERT_TRUE(fast.useData(f.data(), f.size(), icon::fast));
  EXPECT_EQ(fast.zoomedIcon(16), nullptr);
  icon none;
  EXPECT_EQ(none.zoomedIcon(16), nullptr);

  // TearDown makes this call again, so it has to accept 0 when no table is left.
  icon::setZoomTable(0);
  EXPECT_EQ(icon::ZOOMTABLE, nullptr);
  EXPECT_EQ(src.zoomedIcon(16), nullptr);
  X_RECT_FILL(0, 0, 40, 40, 0, 2);
  src.showZoomed(0, 0, 0, 16);
  EXPECT_EQ(kvxtest::area(0, 0, 40, 40), Bytes(1600, 2));
}

// ---- kvx-icon --------------------------------------------------------------------

int runTool(const std::vector<std::string>& args) { return kvxtest::run(KVX_BINARY_DIR "/kvx-icon", args); }

// Takes one byte per pixel at any depth; the values must be below 1 << depth to survive the
// packing.
bool writeIndexedPng(const std::string& path, const Pic& p, int depth) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here. The file and both structures are set up before
  // this point, so they can be released on that path.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, p.w, p.h, depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), 7};
  // The palette has exactly as many entries as the depth can address, 4 for depth 2.
  png_set_PLTE(png, info, pal, 1 << depth);
  png_write_info(png, info);
  if (depth < 8) png_set_packing(png);
  for (int y = 0; y < p.h; ++y) png_write_row(png, const_cast<uint8_t*>(p.px.data()) + y * p.w);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// The indices of an 8-bit palette-indexed picture; empty for any other.
Bytes indicesOf(const std::string& path) {
  kvxtest::Png png = kvxtest::readPng(path);
  return png.indexed && png.bitDepth == 8 ? std::move(png.pixels) : Bytes();
}

// The one PNG reader: every depth as bytes, the palette, refusals and damage
// reported with the file's name.
TEST(PngReader, ReadsIndexedDepthsAndReportsRefusalAndDamage) {
  TempDir dir;
  const Pic p = pattern(7, 3, 2, 4);
  for (int depth : {1, 2, 4, 8}) {
    SCOPED_TRACE(depth);
    Pic small = p;
    // Brings the colours into the range of the depth, so the bytes read back can equal the ones
    // written; depth 8 leaves them as they are.
    for (uint8_t& v : small.px) v = static_cast<uint8_t>(v % (1 << depth));
    ASSERT_TRUE(writeIndexedPng(dir / "in.png", small, depth));
    kvx::PngPicture got;
    std::string error;
    ASSERT_TRUE(kvx::readPng(dir / "in.png", got, error)) << error;
    EXPECT_TRUE(got.indexed);
    EXPECT_EQ(got.bitDepth, depth);
    EXPECT_EQ(got.channels, 1);
    EXPECT_EQ(got.width, 7);
    EXPECT_EQ(got.height, 3);
    EXPECT_EQ(got.pixels, small.px);
    const int last = (1 << depth) - 1;  // the writer's entry i is (i, 255 - i, 7)
    EXPECT_EQ(got.palette[3 * last], last);
    EXPECT_EQ(got.palette[3 * last + 1], 255 - last);
    EXPECT_EQ(got.palette[3 * last + 2], 7);
    // Every entry written has 7 as its third byte, so a 0 shows an entry that was filled in by the
    // reader. At depth 8 there is no entry after the last.
    if (depth < 8) {
      EXPECT_EQ(got.palette[3 * (last + 1) + 2], 0) << "an entry the file lacks";
    }
  }

  kvx::PngPicture got;
  std::string error;
  // The check returns the reason for a refusal, or an empty text to accept. The file is the 7-wide
  // one left by the last round of the loop.
  const auto wide = [](const kvx::PngPicture& pic) { return pic.width > 5 ? std::string("too wide") : ""; };
  EXPECT_FALSE(kvx::readPng(dir / "in.png", got, error, wide));
  EXPECT_EQ(error, dir / "in.png: too wide");
  EXPECT_TRUE(got.pixels.empty());

  Bytes cut = readFile(dir / "in.png");
  // The closing chunk takes 12 of the 20 bytes and the checksum before it 4, so the last 4 bytes
  // of image data are lost as well.
  cut.resize(cut.size() - 20);  // the image data ends early
  writeFile(dir / "cut.png", cut);
  EXPECT_FALSE(kvx::readPng(dir / "cut.png", got, error));
  // Tests only the start of the message, because the rest is libpng's own wording.
  EXPECT_EQ(error.rfind(dir / "cut.png: PNG: ", 0), 0u) << error;
  EXPECT_FALSE(kvx::readPng(dir / "missing.png", got, error));
  EXPECT_EQ(error, "cannot open " + dir / "missing.png");
}

Pic decodeIcon(const std::string& path) {
  icon ic;
  if (!ic.load(path.c_str(), icon::normal, nullptr)) return {};
  return pixelsOf(ic);
}

TEST(ZelIconTool, PngRoundTripKeepsEveryIndex) {
  TempDir dir;
  Pic p = pattern(21, 11, 7);
  // The pattern stops at 251, so the highest index is set by hand.
  p.px[0] = 255;
  ASSERT_TRUE(writeIndexedPng(dir / "in.png", p, 8));
  ASSERT_EQ(runTool({"encode", dir / "in.png", dir / "a.zel"}), 0);
  EXPECT_EQ(readFile(dir / "a.zel"), iconFile(p));
  ASSERT_EQ(runTool({"decode", dir / "a.zel", dir / "out.png"}), 0);
  EXPECT_EQ(kvxtest::readPng(dir / "out.png").width, 21);
  EXPECT_EQ(indicesOf(dir / "out.png"), p.px);
  ASSERT_EQ(runTool({"encode", dir / "out.png", dir / "b.zel"}), 0);
  EXPECT_EQ(readFile(dir / "b.zel"), readFile(dir / "a.zel"));

  // With a palette file for the decoded picture.
  Bytes pal(768, 63);
  // The palette gives the colours of the decoded picture only; the indices must stay the same.
  writeFile(dir / "pal.ypl", pal);
  ASSERT_EQ(runTool({"decode", dir / "a.zel", dir / "pal.png", dir / "pal.ypl"}), 0);
  EXPECT_EQ(indicesOf(dir / "pal.png"), p.px);

  // Fewer bits per pixel are read as indices too.
  Pic four = pattern(9, 4);
  for (auto& v : four.px) v &= 15;
  ASSERT_TRUE(writeIndexedPng(dir / "four.png", four, 4));
  ASSERT_EQ(runTool({"encode", dir / "four.png", dir / "four.zel"}), 0);
  EXPECT_EQ(decodeIcon(dir / "four.zel").px, four.px);
}

TEST(ZelIconTool, TextGridRoundTrip) {
  TempDir dir;
  const std::string grid = std::string(KVX_SOURCE_DIR) + "/tests/data/icon/button.txt";
  ASSERT_EQ(runTool({"encode", grid, dir / "g.zel"}), 0);
  const Pic p = decodeIcon(dir / "g.zel");
  ASSERT_EQ(p.w, 12);
  ASSERT_EQ(p.h, 6);
  EXPECT_EQ(p.at(0, 0), 0);    // '.'
  EXPECT_EQ(p.at(1, 0), 15);   // 'w' mapped to 15
  EXPECT_EQ(p.at(1, 1), 200);  // 'B' mapped to 200
  EXPECT_EQ(p.at(5, 2), 0);    // the hole
  EXPECT_EQ(p.at(11, 1), 8);   // 's' mapped to 8
  ASSERT_EQ(runTool({"decode", dir / "g.zel", dir / "g.txt"}), 0);
  ASSERT_EQ(runTool({"encode", dir / "g.txt", dir / "h.zel"}), 0);
  // The characters in the decoded grid may differ from those of the source grid, so the icons are
  // compared here, and the texts only between two decoded grids.
  EXPECT_EQ(readFile(dir / "h.zel"), readFile(dir / "g.zel"));
  ASSERT_EQ(runTool({"decode", dir / "h.zel", dir / "h.txt"}), 0);
  EXPECT_EQ(readFile(dir / "h.txt"), readFile(dir / "g.txt"));

  // Every colour survives a text grid.
  Pic all{16, 16, Bytes(256)};
  // Colours 0 to 89 are used; pixel 90 starts again at 0.
  for (int i = 0; i < 256; ++i) all.px[i] = static_cast<uint8_t>(i % 90);
  writeFile(dir / "all.zel", iconFile(all));
  ASSERT_EQ(runTool({"decode", dir / "all.zel", dir / "all.txt"}), 0);
  ASSERT_EQ(runTool({"encode", dir / "all.txt", dir / "all2.zel"}), 0);
  EXPECT_EQ(readFile(dir / "all2.zel"), iconFile(all));
}

TEST(ZelIconTool, RefusesBadSources) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string text;
  } grids[] = {
      {"no size", "..\n..\n"},
      {"short row", "size 3 2\n...\n..\n"},
      {"missing row", "size 3 2\n...\n"},
      {"extra row", "size 3 2\n...\n...\n...\n"},
      {"unmapped character", "size 3 2\n.x.\n...\n"},
      {"zero size", "size 0 2\n"},
      {"too wide", "size 509 1\n"},
      {"colour out of range", "size 1 1\nmap x 256\nx\n"},
      {"bad map", "size 1 1\nmap # 1\n#\n"},
  };
  for (const Case& c : grids) {
    // The temporary stream closes at the end of this statement, so the tool sees the complete
    // text.
    std::ofstream(dir / "bad.txt") << c.text;
    EXPECT_EQ(runTool({"encode", dir / "bad.txt", dir / "bad.zel"}), 1) << c.what;
    // A refused source must not leave a partial output file.
    EXPECT_FALSE(exists(dir / "bad.zel")) << c.what;
  }
  // An RGB picture is not palette-indexed.
  {
    std::FILE* f = std::fopen((dir / "rgb.png").c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 2, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    uint8_t row[6] = {1, 2, 3, 4, 5, 6};
    png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
  }
  EXPECT_EQ(runTool({"encode", dir / "rgb.png", dir / "rgb.zel"}), 1);
  // 0x89 is the first byte of the PNG signature, so the file goes wrong only from its second byte
  // on.
  writeFile(dir / "junk.png", Bytes(100, 0x89));
  EXPECT_EQ(runTool({"encode", dir / "junk.png", dir / "junk.zel"}), 1);
  // A damaged icon file is not decoded.
  Bytes f = iconFile(pattern(5, 5));
  f.pop_back();
  writeFile(dir / "short.zel", f);
  EXPECT_EQ(runTool({"decode", dir / "short.zel", dir / "short.png"}), 1);
  // An unknown command gives 2, which sets wrong usage apart from a source that was refused.
  EXPECT_EQ(runTool({"frobnicate", "a", "b"}), 2);
}

}  // namespace
