// Animated icons: frame series by name, the ring, removal, stepping, drawing
// and erasing, and the independent cursor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "animicon.h"
#include "icon.h"
#include "kvxtest.h"
#include "xkit.h"
#include "zellib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An icon file of w x h pixels, all of colour c except pixel (0, 0), which is
// colour 0 (so masked and unmasked drawing differ).
Bytes iconFile(int w, int h, uint8_t c) {
  // Width is widened to size_t before the multiplication. iconFile(4, 3, 11) gives 12 bytes, a 0
  // followed by eleven 11s.
  Bytes pixels(static_cast<size_t>(w) * h, c);
  // Needs w and h of at least 1, since an empty vector has no element 0.
  pixels[0] = 0;
  return icon::encode(static_cast<int16_t>(w), static_cast<int16_t>(h), pixels.data());
}

// Gives each test a fresh kit and a folder of its own as the current directory, because the series
// constructors take bare base names. The working directory belongs to the whole process, so these
// tests cannot share it with code running at the same time.
class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvxtest::freshKit(640);
    dir_ = kvxtest::makeTempDir("kvx-anim");
    // Fatal, so that SetUp stops here instead of making an empty path the current directory.
    ASSERT_FALSE(dir_.empty());
    // Series are named by short base names: plain files of the current directory.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leave the folder before removing it: some systems refuse to delete the current directory,
    // and the next test would start in a folder that is gone.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Binary mode keeps a pixel byte of 10 from becoming CR LF on Windows. The stream closes on
  // return, so the file is complete before an icon reads it.
  void put(const std::string& name, const Bytes& b) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  static std::string base(const std::string& name) { return name; }

  // The ring is closed both ways and holds numberOfFrames nodes.
  static void expectRing(const animicon& a) {
    if (a.numberOfFrames == 0) {
      EXPECT_EQ(a.firstFrame, nullptr);
      EXPECT_EQ(a.lastFrame, nullptr);
      EXPECT_EQ(a.thisFrame, nullptr);
      return;
    }
    // A fatal failure here returns from this helper only, not from the calling test; it keeps the
    // walk below from following a null pointer.
    ASSERT_NE(a.firstFrame, nullptr);
    EXPECT_EQ(a.firstFrame->prevFrame, a.lastFrame);
    EXPECT_EQ(a.lastFrame->nextFrame, a.firstFrame);
    const animiconNode* n = a.firstFrame;
    for (int i = 0; i < a.numberOfFrames; ++i) {
      EXPECT_EQ(n->nextFrame->prevFrame, n);
      n = n->nextFrame;
    }
    // The walk takes numberOfFrames steps and must end where it began. With a count of 3 on a ring
    // of two nodes it would stop on the second node.
    EXPECT_EQ(n, a.firstFrame);
  }

  std::string dir_;
  std::filesystem::path old_;
};

// The names tried are toggl.zel, toggl2.zel and toggl3.zel. The third is missing, so the count is
// 2 although toggl4.zel exists.
TEST_F(AnimTest, SeriesEndsAtTheFirstMissingName) {
  put("toggl.zel", iconFile(4, 4, 1));
  put("toggl2.zel", iconFile(4, 4, 2));
  put("toggl4.zel", iconFile(4, 4, 4));  // after the gap: never reached
  animicon a(base("toggl").c_str(), icon::normal, nullptr);
  EXPECT_EQ(a.numberOfFrames, 2);
  expectRing(a);
  EXPECT_EQ(a.thisFrame, a.firstFrame);
  // Pixel (1, 1) carries the icon's own colour and so tells which file a frame came from; (0, 0)
  // is 0 in each of them.
  EXPECT_EQ(a.firstFrame->picture.getPixel(1, 1), 1);
  EXPECT_EQ(a.lastFrame->picture.getPixel(1, 1), 2);

  animicon none(base("absent").c_str(), icon::normal, nullptr);
  EXPECT_EQ(none.numberOfFrames, 0);
  expectRing(none);
}

TEST_F(AnimTest, SeriesFromTheArchiveAndWrongMagicEnds) {
  put("knob.zel", iconFile(3, 3, 7));
  put("knob2.zel", iconFile(3, 3, 8));
  Bytes bad = iconFile(3, 3, 9);
  // The file is present in the archive but its first byte is wrong. The series must end there
  // without keeping a third frame.
  bad[0] = 'X';
  put("knob3.zel", bad);
  zelLib lib(path("g.zar").c_str());
  for (const char* n : {"knob.zel", "knob2.zel", "knob3.zel"}) {
    // The copy gives addFile a writable buffer, which a string literal is not.
    std::string name = n;
    ASSERT_EQ(lib.addFile(name.data(), path(n).c_str()), zelLib::done);
  }
  animicon a("knob", icon::fast, &lib);
  EXPECT_EQ(a.numberOfFrames, 2);
  EXPECT_EQ(a.firstFrame->picture.flags, icon::fast);
  expectRing(a);
}

TEST_F(AnimTest, TenFramesCountPastNine) {
  // The counter is one character that goes on through the character codes: after '9' comes ':', so
  // the tenth frame is light:.zel. Index 0 gives '2' with colour 2, index 8 gives ':' with colour
  // 10.
  const char counters[] = "23456789:";
  put("light.zel", iconFile(2, 2, 1));
  for (int i = 0; i < 9; ++i)
    put(std::string("light") + counters[i] + ".zel", iconFile(2, 2, static_cast<uint8_t>(i + 2)));
  animicon a(base("light").c_str(), icon::normal, nullptr);
  ASSERT_EQ(a.numberOfFrames, 10);
  expectRing(a);
  animiconNode* n = a.firstFrame;
  for (int i = 1; i <= 10; ++i, n = n->nextFrame) EXPECT_EQ(n->picture.getPixel(1, 1), i);
}

// A base of eight characters leaves no room for a counter in an 8.3 file name, so abcdefgh is
// followed by abcdefg2. Had the counter been appended, abcdefgh2.zel with colour 9 would be the
// second frame.
TEST_F(AnimTest, EightCharacterBaseReplacesTheLastCharacter) {
  put("abcdefgh.zel", iconFile(2, 2, 1));
  put("abcdefg2.zel", iconFile(2, 2, 2));
  put("abcdefg3.zel", iconFile(2, 2, 3));
  put("abcdefgh2.zel", iconFile(2, 2, 9));  // not a name of the series
  animicon a("abcdefgh", icon::normal, nullptr);
  ASSERT_EQ(a.numberOfFrames, 3);
  EXPECT_EQ(a.lastFrame->picture.getPixel(1, 1), 3);
}

// Unlike the series constructor, which stops at a missing file, add by name returns null yet
// leaves a node in the ring. Such a frame is recognised by its null unrolledPic.
TEST_F(AnimTest, AddByNameKeepsAFailedFrame) {
  put("one.zel", iconFile(2, 2, 1));
  animicon a;
  EXPECT_NE(a.add(path("one.zel").c_str(), icon::normal, nullptr), nullptr);
  EXPECT_EQ(a.add(path("two.zel").c_str(), icon::normal, nullptr), nullptr);
  EXPECT_EQ(a.numberOfFrames, 2);
  expectRing(a);
  EXPECT_EQ(a.lastFrame->picture.unrolledPic, nullptr);
}

TEST_F(AnimTest, AddChainOfThree) {
  animicon a;
  put("x.zel", iconFile(2, 2, 5));
  a.add(path("x.zel").c_str(), icon::normal, nullptr);
  animiconNode* n1 = new animiconNode;
  animiconNode* n2 = new animiconNode;
  animiconNode* n3 = new animiconNode;
  const Bytes f = iconFile(3, 2, 6);
  n3->picture.useData(f.data(), f.size(), icon::normal);
  // Only the forward links are set; add must count the chain, fill in the back links and close the
  // ring. The count goes from 1 to 4, and the result is the picture data of the last node. The
  // test does not delete the nodes it hands over.
  n1->nextFrame = n2;
  n2->nextFrame = n3;
  EXPECT_EQ(a.add(n1), n3->picture.unrolledPic);
  EXPECT_EQ(a.numberOfFrames, 4);
  EXPECT_EQ(a.lastFrame, n3);
  expectRing(a);

  animicon b;
  animiconNode* m1 = new animiconNode;
  animiconNode* m2 = new animiconNode;
  // The same on an empty ring, where the head of the chain also becomes the current frame.
  m1->nextFrame = m2;
  b.add(m1);
  EXPECT_EQ(b.numberOfFrames, 2);
  EXPECT_EQ(b.thisFrame, m1);
  expectRing(b);
  EXPECT_EQ(b.add(nullptr), nullptr);
  EXPECT_EQ(b.numberOfFrames, 2);
}

TEST_F(AnimTest, RemoveTail) {
  animicon a;
  a.removeTail();  // empty: nothing
  expectRing(a);
  a.add(new animiconNode);
  a.removeTail();
  EXPECT_EQ(a.numberOfFrames, 0);
  expectRing(a);

  // The current frame removed: the first frame becomes current.
  for (int i = 0; i < 3; ++i) a.add(new animiconNode);
  animiconNode* second = a.firstFrame->nextFrame;
  // Two steps from the first of three frames reach the last, which is the one removeTail takes
  // away.
  a.advance(2);
  EXPECT_EQ(a.thisFrame, a.lastFrame);
  a.removeTail();
  EXPECT_EQ(a.numberOfFrames, 2);
  EXPECT_EQ(a.lastFrame, second);
  EXPECT_EQ(a.thisFrame, a.firstFrame);
  expectRing(a);
  // Another frame current: it stays.
  a.add(new animiconNode);
  // From the first frame to the second, so the removed third frame is not the current one.
  a.advance();
  a.removeTail();
  EXPECT_EQ(a.thisFrame, second);
}

TEST_F(AnimTest, AdvanceWrapsAndSingleFrameStays) {
  put("s.zel", iconFile(2, 2, 1));
  animicon one;
  one.add(path("s.zel").c_str(), icon::normal, nullptr);
  animiconNode* only = one.thisFrame;
  one.advance();
  one.advance(5);
  EXPECT_EQ(one.thisFrame, only);

  animicon three;
  for (int i = 0; i < 3; ++i) three.add(new animiconNode);
  animiconNode* first = three.thisFrame;
  // In a ring of three, 3 steps come back to the start and 4 steps end one frame further.
  three.advance(3);
  EXPECT_EQ(three.thisFrame, first);
  three.advance(4);
  EXPECT_EQ(three.thisFrame, first->nextFrame);
}

TEST_F(AnimTest, ShowAdvancesDrawDoesNot) {
  put("b.zel", iconFile(4, 3, 11));
  put("b2.zel", iconFile(4, 3, 12));
  animicon a(base("b").c_str(), icon::normal, nullptr);
  // Colour 3 differs from 0 and from both icons, so a pixel left alone can be told from a written
  // 0.
  X_RECT_FILL(0, 0, 40, 40, 0, 3);
  a.draw(8, 8, 0);  // masked: pixel (0, 0) keeps the screen
  EXPECT_EQ(kvxtest::area(8, 8, 2, 1), (Bytes{3, 11}));
  EXPECT_EQ(a.thisFrame, a.firstFrame);
  a.show(8, 8, 0);  // colour 0 written, then the next frame
  EXPECT_EQ(kvxtest::area(8, 8, 2, 1), (Bytes{0, 11}));
  EXPECT_EQ(a.thisFrame, a.lastFrame);
  a.show(8, 8, 0);
  EXPECT_EQ(kvxtest::area(8, 8, 2, 1), (Bytes{0, 12}));
  EXPECT_EQ(a.thisFrame, a.firstFrame);
}

TEST_F(AnimTest, HideErasesTheFrameJustShown) {
  put("f.zel", iconFile(4, 3, 11));
  put("f2.zel", iconFile(9, 7, 12));  // larger second frame
  animicon a(base("f").c_str(), icon::normal, nullptr);
  // A row of 640 pixels takes 160 addresses at four pixels each, so 200 rows put the second page
  // at 32000.
  const uint16_t back = 160 * 200;
  X_RECT_FILL(0, 0, 640, 100, back, 5);
  X_RECT_FILL(0, 0, 60, 60, 0, 3);
  a.show(10, 10, 0);  // frame 1
  a.show(10, 10, 0);  // frame 2 over it
  // The second show has already wrapped the current frame to frame 1. Hide must go one frame back
  // and restore the 9 x 7 rectangle of frame 2, 63 pixels.
  a.hide(10, 10, 0, back);
  EXPECT_EQ(kvxtest::area(10, 10, 9, 7), Bytes(63, 5));
  EXPECT_EQ(kvxtest::area(19, 10, 1, 7), Bytes(7, 0));  // frame 2's padding column stays
  // Frame 1 again (current after the wrap): only its 4 x 3 rectangle goes.
  X_RECT_FILL(0, 0, 60, 60, 0, 3);
  a.show(10, 10, 0);
  // The current frame is now the larger frame 2. Taking its size would also turn the pixels to the
  // right and below into 5.
  a.hide(10, 10, 0, back);
  EXPECT_EQ(kvxtest::area(10, 10, 4, 3), Bytes(12, 5));
  EXPECT_EQ(kvxtest::area(14, 10, 5, 1), Bytes(5, 3));
  EXPECT_EQ(kvxtest::area(10, 13, 4, 1), Bytes(4, 3));

  // One frame: hide after show erases that frame.
  put("solo.zel", iconFile(5, 2, 9));
  animicon one(base("solo").c_str(), icon::normal, nullptr);
  ASSERT_EQ(one.numberOfFrames, 1);
  X_RECT_FILL(0, 0, 60, 60, 0, 3);
  one.show(20, 20, 0);
  // In a ring of one, the frame before the current one is that same frame.
  one.hide(20, 20, 0, back);
  EXPECT_EQ(kvxtest::area(20, 20, 5, 2), Bytes(10, 5));
}

TEST_F(AnimTest, NoFramesDrawNothing) {
  animicon a;
  X_RECT_FILL(0, 0, 40, 40, 0, 3);
  a.show(0, 0, 0);
  a.draw(0, 0, 0);
  a.hide(0, 0, 0, 160 * 200);
  a.showZoomed(0, 0, 0, 16);
  a.drawZoomed(0, 0, 0, 16);
  a.advance(3);
  EXPECT_EQ(a.thisFrame, nullptr);
  EXPECT_EQ(kvxtest::area(0, 0, 40, 40), Bytes(1600, 3));
}

TEST_F(AnimTest, ZoomedFormsDrawTheCurrentFrame) {
  ASSERT_TRUE(icon::setZoomTable(4));
  put("z.zel", iconFile(4, 4, 21));
  put("z2.zel", iconFile(4, 4, 22));
  animicon a(base("z").c_str(), icon::normal, nullptr);
  X_RECT_FILL(0, 0, 40, 40, 0, 3);
  // At size 8 each pixel of the 4 x 4 icon covers 2 x 2, so columns 0 and 1 belong to the
  // transparent pixel and column 2 is the first one drawn.
  a.drawZoomed(0, 0, 0, 8);
  EXPECT_EQ(kvxtest::area(0, 0, 3, 1), (Bytes{3, 3, 21}));  // (0, 0) doubled, masked
  EXPECT_EQ(a.thisFrame, a.firstFrame);
  a.showZoomed(0, 0, 0, 8);
  EXPECT_EQ(a.thisFrame, a.lastFrame);
  a.drawZoomed(0, 0, 0, 8);
  EXPECT_EQ(kvxtest::area(2, 0, 1, 1), Bytes{22});
  // The table is set through a static call and would outlast this test.
  icon::setZoomTable(0);
}

TEST_F(AnimTest, SlaveIsAnIndependentMaskedCursor) {
  put("m.zel", iconFile(3, 2, 31));
  put("m2.zel", iconFile(3, 2, 32));
  animicon a(base("m").c_str(), icon::normal, nullptr);
  animslave s;
  EXPECT_EQ(s.thisFrame, nullptr);
  s.advance();
  X_RECT_FILL(0, 0, 40, 40, 0, 3);
  s.show(0, 0, 0);  // no frame: nothing
  EXPECT_EQ(kvxtest::area(0, 0, 3, 2), Bytes(6, 3));

  // The slave only points into the ring of a, so a must outlive it. Moving the slave leaves
  // a.thisFrame alone.
  s.thisFrame = a.firstFrame;
  s.show(0, 0, 0);  // masked, then its own next frame
  EXPECT_EQ(kvxtest::area(0, 0, 2, 1), (Bytes{3, 31}));
  EXPECT_EQ(s.thisFrame, a.lastFrame);
  EXPECT_EQ(a.thisFrame, a.firstFrame);
  s.draw(0, 0, 0);
  EXPECT_EQ(kvxtest::area(0, 0, 2, 1), (Bytes{3, 32}));
  EXPECT_EQ(s.thisFrame, a.lastFrame);
  // Three steps in a ring of two: from the last frame to first, last, first.
  s.advance(3);
  EXPECT_EQ(s.thisFrame, a.firstFrame);

  // advance(n) goes through the virtual advance().
  struct Counting : animslave {
    int steps = 0;
    // Overriding this form hides the one with a count, hence the using declaration below. Five
    // steps from the first of two frames end on the last.
    void advance() override {
      ++steps;
      animslave::advance();
    }
    using animslave::advance;
  } c;
  c.thisFrame = a.firstFrame;
  c.advance(static_cast<int16_t>(5));
  EXPECT_EQ(c.steps, 5);
  EXPECT_EQ(c.thisFrame, a.lastFrame);
}

}  // namespace
