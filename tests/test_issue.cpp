// The sample issue as the build writes it to issue/: every text the reader
// asks for is in the archive and reads well in its window, the intro samples
// are speech the voice driver can play, and the demonstration panel's icon
// series load with frames that fit their places on the panel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "animicon.h"
#include "byteorder.h"
#include "kvxtest.h"
#include "voicedrv.h"
#include "xkit.h"
#include "zellib.h"
#include "zelscrol.h"

namespace fs = std::filesystem;

namespace {

const std::string kIssue = KVX_BINARY_DIR "/issue";

// Every text resource the magazine loads, with the window it is shown in.
struct Text {
  const char* name;
  unsigned x1, y1, x2, y2;  // the scroller's corners
};
constexpr Text kArticleWindow = {"", 50, 50, 270, 161};
const std::vector<Text> kTexts = {
    {"instruc.txt", 50, 50, 270, 161}, {"kvxnews.txt", 50, 50, 270, 161}, {"sla.txt", 50, 50, 270, 161},
    {"hp.txt", 50, 50, 270, 161},      {"bb.art", 50, 50, 270, 161},      {"bt.art", 50, 50, 270, 161},
    {"dd.art", 50, 50, 270, 161},      {"uv.art", 50, 50, 270, 161},      {"jj.art", 50, 50, 270, 161},
    {"pup.art", 50, 50, 270, 161},     {"sm.art", 50, 50, 270, 161},      {"elite.txt", 50, 50, 270, 161},
    {"nexus.txt", 50, 50, 270, 161},   {"credits.txt", 50, 50, 270, 161}, {"button.txt", 10, 10, 110, 100},
    {"label.txt", 20, 20, 120, 110},
};

// The archive opened the way the magazine opens it, from inside the issue.
class Issue : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kIssue + "/kvx-mag.zar")) GTEST_SKIP() << "no " << kIssue << "/kvx-mag.zar";
    old_ = fs::current_path();
    fs::current_path(kIssue);
    lib_ = std::make_unique<zelLib>("kvx-mag");
  }
  void TearDown() override {
    lib_.reset();
    if (!old_.empty()) fs::current_path(old_);
  }

  // The resource's bytes (without the loader's closing zero); empty when missing.
  std::string load(const char* name) {
    std::vector<char> n(name, name + std::strlen(name) + 1);
    char* buf = nullptr;
    const int32_t size = lib_->loadSizeToMem(buf, n.data());
    if (!buf) return {};
    std::string bytes(buf, static_cast<size_t>(size));
    delete[] buf;
    return bytes;
  }
  char* loadOwned(const char* name) {
    std::vector<char> n(name, name + std::strlen(name) + 1);
    return lib_->loadToMem(n.data());
  }

  fs::path old_;
  std::unique_ptr<zelLib> lib_;
};

TEST_F(Issue, EveryTextIsThereWithDosLineEndsAndFitsItsSizeRange) {
  for (const Text& t : kTexts) {
    SCOPED_TRACE(t.name);
    const std::string s = load(t.name);
    ASSERT_FALSE(s.empty()) << "missing from the archive";
    EXPECT_GE(s.size(), 2048u);
    EXPECT_LE(s.size(), 10240u);
    EXPECT_EQ(s.find('\0'), std::string::npos) << "a zero byte ends the text early";
    size_t lines = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\r') {
        ++lines;
        EXPECT_TRUE(i + 1 < s.size() && s[i + 1] == '\n') << "CR without LF at " << i;
      } else if (s[i] == '\n') {
        EXPECT_TRUE(i > 0 && s[i - 1] == '\r') << "lone LF at " << i;
      } else {
        EXPECT_NE(s[i], '\t') << "tab at " << i;
      }
    }
    EXPECT_GT(lines, 20u);
    // Box drawing is one code-page byte per character, never a UTF-8 sequence.
    EXPECT_EQ(s.find("\xE2\x94"), std::string::npos) << "UTF-8 box drawing";
    EXPECT_EQ(s.find("\xE2\x95"), std::string::npos) << "UTF-8 box drawing";
    EXPECT_EQ(s.find("\xE2\x96"), std::string::npos) << "UTF-8 blocks";
  }
}

// In its own window every display line ends at a space or a line end: no
// word and no box line is too wide for the window and gets cut.
TEST_F(Issue, EveryTextWrapsInItsWindowWithoutCuttingAWord) {
  kvxtest::freshKit(640);
  ASSERT_EQ(CHARWIDTH, 8);
  for (const Text& t : kTexts) {
    SCOPED_TRACE(t.name);
    zelScroller sc(t.x1, t.y1, t.x2, t.y2, loadOwned(t.name), 0);
    const int n = sc.charsInALine();
    ASSERT_GT(n, 0);
    ASSERT_NE(sc.getLine(0), nullptr);
    unsigned line = 0;
    for (; *sc.getLine(line) != '\0'; ++line) {
      const char* p = sc.getLine(line);
      const int len = sc.lineLength(line);
      if (len == n) {
        const char next = p[n];
        EXPECT_TRUE(next == ' ' || next == '\r' || next == '\0')
            << "display line " << line << " is cut: " << std::string(p, n) << "|" << next;
      }
      ASSERT_LT(line, 5000u);
    }
    EXPECT_GT(line, 50u);
  }
  // The article window is the one of the main screen: 26 characters a line.
  zelScroller article(kArticleWindow.x1, kArticleWindow.y1, kArticleWindow.x2, kArticleWindow.y2, nullptr, 0);
  EXPECT_EQ(article.charsInALine(), 26);
}

// The instructions explain the keys the reader really has.
TEST_F(Issue, InstructionsNameTheReadersKeys) {
  const std::string s = load("instruc.txt");
  ASSERT_FALSE(s.empty());
  for (const char* word :
       {"Esc", "Enter", "Cursor Up", "Cursor Down", "Page Up", "Page Down", "RIGHT mouse button", "louder",
        "softer", "first song", "second song", "Quit", "\x10"}) {
    EXPECT_NE(s.find(word), std::string::npos) << word;
  }
}

// The sound of a VOC file as the voice driver reads it.
struct Speech {
  double seconds = 0;
  double rms = 0;
  float peak = 0;
  uint32_t rate = 0;
};
Speech listen(const std::string& voc) {
  Speech sp;
  kvx::VocReader r(reinterpret_cast<const uint8_t*>(voc.data()), voc.size(), 26);
  float s = 0;
  uint32_t rate = 0;
  double sum = 0;
  size_t count = 0;
  while (r.next(s, rate)) {
    sp.rate = rate;
    sum += double(s) * s;
    sp.peak = std::max(sp.peak, std::fabs(s));
    sp.seconds += 1.0 / rate;
    ++count;
  }
  if (count) sp.rms = std::sqrt(sum / count);
  return sp;
}

TEST_F(Issue, IntroSamplesAreShortEightBitSpeech) {
  struct Case {
    const char* name;
    double minSeconds, maxSeconds;
  };
  // kvx-mag2.voc: "This is your brain."; kvx-mag1.voc adds "... after listening to KVX!"
  for (const Case& c : {Case{"kvx-mag2.voc", 0.8, 3.0}, Case{"kvx-mag1.voc", 2.5, 6.0}}) {
    SCOPED_TRACE(c.name);
    const std::string voc = load(c.name);
    ASSERT_GT(voc.size(), 30u) << "missing from the archive";
    EXPECT_LT(voc.size(), 60u * 1024);
    EXPECT_EQ(voc.compare(0, 20, std::string("Creative Voice File\x1a", 20)), 0);
    // One 8-bit mono sound block (type 1, packing 0) right after the header,
    // then the terminator at the very end.
    ASSERT_EQ(uint8_t(voc[26]), 1);
    const size_t len = kvx::le24(reinterpret_cast<const uint8_t*>(voc.data()) + 27);
    EXPECT_EQ(uint8_t(voc[31]), 0) << "packed sound";
    ASSERT_EQ(30 + len + 1, voc.size());
    EXPECT_EQ(voc.back(), '\0');
    const Speech sp = listen(voc);
    EXPECT_GE(sp.rate, 8000u);
    EXPECT_LE(sp.rate, 22050u);
    EXPECT_GT(sp.seconds, c.minSeconds);
    EXPECT_LT(sp.seconds, c.maxSeconds);
    EXPECT_GT(sp.rms, 0.03) << "too quiet to hear";
    EXPECT_LT(sp.peak, 1.0f) << "clipped";
  }
  // The second sample begins with the first one's words and goes on.
  EXPECT_GT(listen(load("kvx-mag1.voc")).seconds, listen(load("kvx-mag2.voc")).seconds + 1.0);
}

// The icon series of the demonstration panel, with the room each has there:
// the switches stand 16 pixels apart above the sliders at row 26, the
// touch pad sits at row 60 above the button at row 80, and the button ends
// before the label at column 35.
TEST_F(Issue, DemonstrationIconSeriesLoadAndFitThePanel) {
  struct Series {
    const char* base;
    int minFrames, maxFrames;
    int maxWidth, maxHeight;
  };
  for (const Series& s : {Series{"light", 2, 2, 16, 16}, Series{"toggl", 2, 8, 16, 16},
                          Series{"grumjug", 3, 16, 32, 20}, Series{"button", 1, 1, 32, 18}}) {
    SCOPED_TRACE(s.base);
    animicon a(s.base, icon::normal, lib_.get());
    ASSERT_GE(a.numberOfFrames, s.minFrames);
    EXPECT_LE(a.numberOfFrames, s.maxFrames);
    animiconNode* f = a.firstFrame;
    for (int i = 0; i < a.numberOfFrames; ++i, f = f->nextFrame) {
      SCOPED_TRACE(i);
      ASSERT_NE(f->picture.unrolledPic, nullptr);
      EXPECT_LE(f->picture.width, s.maxWidth);
      EXPECT_LE(f->picture.height, s.maxHeight);
      // Colour 0 is see-through: a frame has some of it and is not all of it.
      int clear = 0, solid = 0;
      for (int y = 0; y < f->picture.height; ++y)
        for (int x = 0; x < f->picture.width; ++x) (f->picture.getPixel(x, y) ? solid : clear)++;
      EXPECT_GT(solid, f->picture.width * f->picture.height / 3);
      EXPECT_GT(clear, 0);
    }
  }
}

// A push switch draws its next frame over the last one with colour 0
// transparent, without erasing. So every frame of a series must set each
// pixel that any other frame of the series sets, or a toggle leaves pieces of
// the old picture behind. Checked for every icon series in the archive.
TEST_F(Issue, EveryIconFrameCoversWhatTheOtherFramesOfItsSeriesSet) {
  std::set<std::string> icons;
  ASSERT_TRUE(lib_->myDataFile && std::fseek(lib_->myDataFile, lib_->directoryIndex, SEEK_SET) == 0);
  for (int i = 0; i < lib_->numberOfEntries; ++i) {
    directoryEntry e;
    ASSERT_EQ(std::fread(&e, sizeof e, 1, lib_->myDataFile), 1u);
    const std::string name(e.filename, strnlen(e.filename, sizeof e.filename));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zel") == 0)
      icons.insert(name.substr(0, name.size() - 4));
  }
  // A series is a base name B and then B2, B3 ...: a name whose last
  // character is a counter after an icon of the rest belongs to that series.
  std::vector<std::string> bases;
  for (const std::string& n : icons)
    if (n.size() < 2 || !icons.count(n.substr(0, n.size() - 1))) bases.push_back(n);
  for (const char* known : {"light", "toggl", "grumjug", "button"})
    EXPECT_NE(std::find(bases.begin(), bases.end(), known), bases.end()) << known;

  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    animicon a(base.c_str(), icon::normal, lib_.get());
    std::vector<icon*> frames;
    animiconNode* f = a.firstFrame;
    for (int i = 0; i < a.numberOfFrames; ++i, f = f->nextFrame) frames.push_back(&f->picture);
    for (size_t over = 0; over < frames.size(); ++over)
      for (size_t under = 0; under < frames.size(); ++under) {
        icon& o = *frames[over];
        icon& u = *frames[under];
        int leftBehind = 0;
        for (int y = 0; y < u.height; ++y)
          for (int x = 0; x < u.width; ++x) {
            const bool covered = x < o.width && y < o.height && o.getPixel(x, y) != 0;
            if (u.getPixel(x, y) != 0 && !covered) ++leftBehind;
          }
        EXPECT_EQ(leftBehind, 0) << "pixels of frame " << under + 1 << " left showing under frame "
                                 << over + 1;
      }
  }
}

TEST(IssueFiles, VoiceDriverStandInIsThere) {
  if (!fs::exists(kIssue + "/kvx-mag.zar")) GTEST_SKIP() << "issue not built";
  EXPECT_TRUE(fs::is_regular_file(kIssue + "/CT-VOICE.DRV"));
  EXPECT_GT(fs::file_size(kIssue + "/CT-VOICE.DRV"), 0u);
}

}  // namespace
