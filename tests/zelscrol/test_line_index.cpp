// The scroller's line index against the walk it replaces: for random texts,
// widths and fonts, every display line found through the index starts where
// walking the text from its start through the line breaks would put it, in
// any order of lookups, and across changes of text, width and font.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvxtest.h"
#include "xkit.h"
#include "zelscrol.h"

namespace {

// The walk: display line lineNumber found from the start of the text.
const char* walk(const char* text, int n, unsigned int lineNumber) {
  const char* thisLine = text;
  unsigned int current = 0;
  while (*thisLine && current < lineNumber) {
    int k = 0;
    while (k <= n && thisLine[k] && thisLine[k] != '\r') ++k;
    if (k <= n && thisLine[k] == '\r') {
      thisLine += k + 1;
      if (*thisLine == '\n') ++thisLine;
      ++current;
      continue;
    }
    if (k <= n) return thisLine + k;
    int space = n;
    while (space >= 0 && thisLine[space] != ' ') --space;
    thisLine += space >= 0 ? space + 1 : (n > 0 ? n : 1);
    ++current;
  }
  return thisLine;
}

struct Rng {
  uint32_t s = 7;
  uint32_t next() { return (s = s * 22695477u + 1u) >> 16 & 0x7fff; }
  uint32_t below(uint32_t n) { return next() % n; }
};

// Words, runs of spaces, CR, LF, CR LF and words longer than any line.
char* randomText(Rng& r, size_t len) {
  std::string t;
  while (t.size() < len) {
    const uint32_t k = r.below(16);
    if (k == 0)
      t += "\r\n";
    else if (k == 1)
      t += '\r';
    else if (k == 2)
      t += '\n';
    else if (k < 6)
      t.append(1 + r.below(3), ' ');
    else if (k == 6)
      t.append(20 + r.below(60), 'W');
    else
      t.append(1 + r.below(9), static_cast<char>('a' + k));
  }
  t.resize(len);
  char* buf = new char[len + 1];
  std::memcpy(buf, t.c_str(), len + 1);
  return buf;
}

class LineIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { kvxtest::freshKit(640); }
  void TearDown() override { X_TEXT_INIT(); }
  zelScroller s{50, 50, 270, 161, nullptr, 0};

  // Every line up to a few past the end, looked up in the order given.
  void expectSameLines(const std::vector<unsigned>& order, const char* what) {
    int n = s.charsInALine();
    if (n < 0) n = 0;
    for (unsigned k : order) {
      ASSERT_EQ(s.getLine(k), walk(s.myText, n, k)) << what << ", width " << s.width << ", line " << k;
      // lineLength goes through the same lookup.
      const char* p = walk(s.myText, n, k);
      int expect = n;
      bool found = false;
      for (int i = 0; i <= n && !found; ++i)
        if (p[i] == 0 || p[i] == '\r') expect = i, found = true;
      for (int i = n; i >= 0 && !found; --i)
        if (p[i] == ' ') expect = i, found = true;
      ASSERT_EQ(s.lineLength(k), expect) << what << ", line " << k;
    }
  }

  std::vector<unsigned> allLines() const {
    int n = s.charsInALine();
    if (n < 0) n = 0;
    unsigned count = 0;
    while (*walk(s.myText, n, count)) ++count;
    std::vector<unsigned> v;
    for (unsigned k = 0; k < count + 3; ++k) v.push_back(k);
    return v;
  }
};

TEST_F(LineIndexTest, SameLinesAsTheWalkForRandomTextsAndWidths) {
  Rng r;
  for (int round = 0; round < 40; ++round) {
    s.newText(randomText(r, 1 + r.below(2000)));
    s.width = static_cast<uint16_t>(r.below(round % 3 == 0 ? 20 : 300));  // narrow ones too: n of 0 and below
    std::vector<unsigned> order = allLines();
    // Forwards, then backwards, then at random (also far past the end).
    expectSameLines(order, "forwards");
    std::vector<unsigned> back(order.rbegin(), order.rend());
    expectSameLines(back, "backwards");
    std::vector<unsigned> random;
    for (int i = 0; i < 50; ++i) random.push_back(r.below(static_cast<uint32_t>(order.size() * 2)));
    random.push_back(0xFFFFFFFFu);
    expectSameLines(random, "random order");
  }
}

TEST_F(LineIndexTest, FollowsChangesOfWidthFontAndText) {
  Rng r;
  s.newText(randomText(r, 2000));
  expectSameLines({200, 5, 40}, "first width");
  // The window sized narrower and wider, with the index already built.
  s.width = 101;
  expectSameLines(allLines(), "narrower");
  s.width = 301;
  expectSameLines(allLines(), "wider");
  // A font with a wider cell changes the characters per line.
  CHARWIDTH = 12;
  expectSameLines(allLines(), "12-pixel font");
  CHARWIDTH = 0;  // proportional: no line width
  expectSameLines(allLines(), "proportional font");
  X_TEXT_INIT();
  expectSameLines(allLines(), "8-pixel font again");
  // A text put straight into the field, and one handed over by newText.
  char* other = randomText(r, 900);
  char* old = s.myText;
  s.myText = other;
  expectSameLines(allLines(), "text set directly");
  delete[] old;
  s.newText(randomText(r, 1500));
  expectSameLines(allLines(), "new text");
  // The same buffer handed back after an edit in place.
  std::memset(s.myText, 'z', 700);
  s.newText(s.myText);
  expectSameLines(allLines(), "own text handed back");
}

// A program frees its text and assigns a new one that the allocator placed at
// the same address (done here by writing the new text into the old buffer,
// which no allocator can make differ): the lines are those of the new text.
TEST_F(LineIndexTest, ANewTextAtTheOldAddressIsIndexedAfresh) {
  Rng r;
  s.newText(randomText(r, 2000));
  expectSameLines(allLines(), "first text");  // the index reaches its end
  char* same = s.myText;
  const char shorter[] = "a new text\r\nof two lines";
  std::memcpy(same, shorter, sizeof shorter);
  s.myText = same;
  EXPECT_STREQ(s.getLine(1), "of two lines");
  EXPECT_EQ(*s.getLine(2), 0);
  EXPECT_EQ(s.lineLength(40), 0);
  expectSameLines(allLines(), "new text at the old address");
  // Assigning the field to itself after an edit in place does the same.
  std::memcpy(same, "one\rtwo\rthree", 14);
  s.myText = s.myText;
  expectSameLines(allLines(), "edited and assigned again");
}

}  // namespace
