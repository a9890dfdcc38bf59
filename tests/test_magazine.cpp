// The whole magazine, end to end: kvx-replay plays the sample issue from a
// script in a fresh copy of the issue directory, and the video memory it
// dumps is compared pixel for pixel with the screen built here, in this
// process, from the same kit and GUI library (the pictures decoded by
// SHOWPCX, the windows opened, raised and drawn as the reader's actions ask).
// Audio captures show speech, music, silence and the output device. Every run
// also checks that the magazine wrote nothing into its directory.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "byteorder.h"
#include "gadgets.h"
#include "kvxtest.h"
#include "showpcx.h"
#include "xkit.h"
#include "zellib.h"
#include "zelpanel.h"
#include "zelscrol.h"

namespace fs = std::filesystem;

namespace {

const std::string kIssue = KVX_BINARY_DIR "/issue";
#ifdef _WIN32
#define KVX_EXE ".exe"
#else
#define KVX_EXE ""
#endif
const std::string kReplay = KVX_BINARY_DIR "/kvx-replay" KVX_EXE;
const std::string kZar = KVX_BINARY_DIR "/kvx-zar" KVX_EXE;

// Picture offsets in kvx-mag.dat.
constexpr int32_t kFirstIntro = 147890;
constexpr int32_t kSecondIntro = 97374;
constexpr int32_t kClosing = 160290;
constexpr int32_t kBackground = 41332;

// The intro: two pictures, one key each.
const char* kPastIntro = "key Space\nkey Space\nwait 200\n";
// A press outside every window: no window is active, the main loop sees keys.
const char* kOutside = "click 300 190\n";

using kvxtest::readFile;

// Copies `from` over `to`. (MinGW's copy_file refuses to replace a file even
// with overwrite_existing.)
void copyOver(const std::string& from, const std::string& to) {
  fs::remove(to);
  fs::copy_file(from, to);
}

// The words of a command line as a POSIX shell splits them: at spaces,
// where '...' keeps a word whole.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  bool quoted = false, any = false;
  for (const char ch : line) {
    if (ch == '\'') {
      quoted = !quoted;
      any = true;
    } else if (ch == ' ' && !quoted) {
      if (any) out.push_back(word);
      word.clear();
      any = false;
    } else {
      word += ch;
      any = true;
    }
  }
  if (any) out.push_back(word);
  return out;
}

// Runs the program with SOUND set to `sound`, or unset when it is null, and
// puts the test's own SOUND back afterwards.
int runWithSound(const char* sound, const std::string& program, const std::vector<std::string>& args,
                 const std::string& dir, const std::string& out, const std::string& err) {
  const char* was = std::getenv("SOUND");
  const std::string saved = was ? was : "";
  kvxtest::setEnv("SOUND", sound);
  const int rc = kvxtest::run(program, args, dir, out, err);
  kvxtest::setEnv("SOUND", was ? saved.c_str() : nullptr);
  return rc;
}

// ---- Reading what a run wrote -----------------------------------------------------

struct Image {
  int w = 0, h = 0;
  bool indexed = false;
  std::vector<uint8_t> px;       // indices, or RGB triples
  std::vector<uint8_t> palette;  // 768 bytes when indexed
  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// What a run wrote: an 8-bit indexed or RGB picture, or nothing.
Image readPng(const std::string& path) {
  Image img;
  kvx::PngPicture p;
  std::string error;
  if (!kvx::readPng(path, p, error) || p.bitDepth != 8 || (!p.indexed && p.channels != 3)) return img;
  img.w = p.width;
  img.h = p.height;
  img.indexed = p.indexed;
  img.px = std::move(p.pixels);
  if (img.indexed) img.palette.assign(p.palette.begin(), p.palette.end());
  return img;
}

// Where two screens differ: a count, the first places, and both neighbourhoods.
std::string differences(const Image& got, const Image& want) {
  if (got.w != want.w || got.h != want.h)
    return "size " + std::to_string(got.w) + "x" + std::to_string(got.h) + ", expected " +
           std::to_string(want.w) + "x" + std::to_string(want.h);
  std::ostringstream o;
  int n = 0, fx = -1, fy = -1;
  for (int y = 0; y < got.h; ++y)
    for (int x = 0; x < got.w; ++x)
      if (got.at(x, y) != want.at(x, y)) {
        if (n < 8) o << " (" << x << "," << y << ")=" << int{got.at(x, y)} << " not " << int{want.at(x, y)};
        if (!n) fx = x, fy = y;
        ++n;
      }
  if (got.palette != want.palette) o << " palette differs;";
  if (!n) return got.palette == want.palette ? "" : o.str();
  std::ostringstream s;
  s << n << " pixels differ:" << o.str() << "\n got / expected around the first:\n";
  for (int y = std::max(0, fy - 3); y < std::min(got.h, fy + 5); ++y) {
    for (int x = std::max(0, fx - 6); x < std::min(got.w, fx + 10); ++x) s << ' ' << int{got.at(x, y)};
    s << "   |";
    for (int x = std::max(0, fx - 6); x < std::min(got.w, fx + 10); ++x) s << ' ' << int{want.at(x, y)};
    s << '\n';
  }
  return s.str();
}

struct Wav {
  int channels = 0;
  unsigned rate = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t frames() const { return channels ? samples.size() / channels : 0; }
  int peak() const {
    int p = 0;
    for (int16_t s : samples) p = std::max(p, std::abs(int{s}));
    return p;
  }
  int16_t left(size_t frame) const { return samples[frame * channels]; }
  bool channelsEqual() const {
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
      if (samples[i] != samples[i + 1]) return false;
    return true;
  }
};

Wav readWav(const std::string& path) {
  Wav w;
  const std::string b = readFile(path);
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  const auto* bytes = reinterpret_cast<const uint8_t*>(b.data());
  auto u16 = [&](size_t at) { return kvx::le16(bytes + at); };
  auto u32 = [&](size_t at) { return kvx::le32(bytes + at); };
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const size_t len = u32(at + 4);
    if (id == "fmt ") {
      w.channels = static_cast<int>(u16(at + 10));
      w.rate = u32(at + 12);
    }
    if (id == "data") {
      const size_t n = std::min(len, b.size() - at - 8) / 2;
      w.samples.resize(n);
      std::memcpy(w.samples.data(), b.data() + at + 8, n * 2);
    }
    at += 8 + len + (len & 1);
  }
  return w;
}

// How far two recordings are from the same sound: the smallest mean
// difference of their left channels over the first 8000 frames, with `b`
// shifted up to 200 frames either way (the virtual clock places a recording's
// start only to the millisecond), relative to the mean level of `a`.
double distance(const Wav& a, const Wav& b) {
  const int n = 8000, lag = 200;
  if (a.frames() < n + lag || b.frames() < n + lag) return 1e9;
  double level = 0;
  for (int i = 0; i < n; ++i) level += std::abs(a.left(i));
  if (level == 0) return 1e9;
  double best = 1e18;
  for (int d = -lag; d <= lag; ++d) {
    double sum = 0;
    for (int i = lag; i < n; ++i) sum += std::abs(a.left(i) - b.left(i + d));
    best = std::min(best, sum);
  }
  return best / (n - lag) / (level / n);
}

// ---- One run of the magazine in a fresh copy of the issue --------------------------

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    files[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? readFile(e.path().string()) : "<dir>";
  return files;
}

class MagazineRun {
 public:
  // base/issue is the magazine's directory, base/out takes the screens and
  // sounds the script asks for (named ../out/NAME in scripts).
  // The run's issue is a copy of `from` (issue 1 unless given).
  explicit MagazineRun(const std::string& name, const std::string& from = kIssue)
      : base_(KVX_BINARY_DIR "/tests/magazine_runs/" + name) {
    fs::remove_all(base_);
    fs::create_directories(base_ + "/out");
    fs::copy(from, issue(), fs::copy_options::recursive);
  }
  std::string issue() const { return base_ + "/issue"; }
  std::string out(const std::string& file) const { return base_ + "/out/" + file; }
  Image png(const std::string& file) const { return readPng(out(file)); }
  Wav wav(const std::string& file) const { return readWav(out(file)); }
  const std::string& err() const { return err_; }
  // Placed before the script on kvx-replay's command line.
  std::string hostOptions;

  // Takes a resource out of this copy's archive.
  void deleteResource(const std::string& name) { zar("delete " + name); }
  // Puts `bytes` into this copy's archive as resource `name`.
  void addResource(const std::string& name, const std::string& bytes) {
    fs::create_directories(base_ + "/zar");
    std::ofstream(base_ + "/zar/" + name, std::ios::binary) << bytes;
    zar("add " + name);
  }

  // Runs the script with the optional argument; "SOUND" is unset unless
  // `sound` names a directory. Returns the exit status; afterwards the
  // magazine's directory must hold exactly what it held before.
  int play(const std::string& script, const char* arg = nullptr, const char* sound = nullptr) {
    std::ofstream(base_ + "/run.kvr") << script;
    const auto before = snapshot(issue());
    std::vector<std::string> args = words(hostOptions);
    args.emplace_back("../run.kvr");
    if (arg) args.emplace_back(arg);
    const int rc = runWithSound(sound, kReplay, args, issue(), "../stdout.txt", "../err.txt");
    err_ = readFile(base_ + "/err.txt");
#ifdef _WIN32
    std::erase(err_, '\r');  // stderr is a text stream there
#endif
    const auto after = snapshot(issue());
    EXPECT_TRUE(before == after) << "the magazine changed its directory";
    return rc;
  }

 private:
  // One kvx-zar operation on this copy's archive (kvx-zar works beside it, so in a
  // scratch directory).
  void zar(const std::string& operation) {
    const std::string scratch = base_ + "/zar";
    fs::create_directories(scratch);
    copyOver(issue() + "/kvx-mag.zar", scratch + "/kvx-mag.zar");
    std::vector<std::string> args = words(operation);
    args.insert(args.begin(), "kvx-mag.zar");
    ASSERT_EQ(kvxtest::run(kZar, args, scratch), 0) << operation;
    copyOver(scratch + "/kvx-mag.zar", issue() + "/kvx-mag.zar");
  }

  std::string base_;
  std::string err_;
};

// ---- The expected screens, built in this process ------------------------------------

// An article as the magazine loads it from the issue's archive.
char* loadArticle(const char* name, const std::string& issue = kIssue) {
  zelLib lib((issue + "/kvx-mag.zar").c_str());
  std::string n = name;
  return lib.loadToMem(n.data());
}

// What the kit holds now, read back the way a run's vram dump is read.
Image vramNow(const char* tag) {
  const std::string path = KVX_BINARY_DIR "/tests/magazine_runs/model-" + std::string(tag) + "-" +
                           std::to_string(::getpid()) + ".png";
  fs::create_directories(fs::path(path).parent_path());
  kvxtest::writeVram(path);
  Image img = readPng(path);
  fs::remove(path);
  return img;
}

// A picture shown the magazine's way on a fresh screen of the given width.
void picture(int32_t offset, const std::string& issue = kIssue) {
  X_SET_START_ADDR(321, 0);
  SHOWPCX((issue + "/kvx-mag.dat").c_str(), 1, offset);
  X_SET_START_ADDR(0, 0);
}

struct MenuRow {
  const char* text;
  char key;
  int16_t command;
};
// What the main screen shows of an issue: its menu, its first article and
// its background picture.
struct IssueScreen {
  const char* title;
  std::vector<MenuRow> menu;
  const char* firstTitle;
  const char* firstResource;
  int32_t background;
  std::string dir = kIssue;  // the issue's folder, for its texts and pictures
};
const std::vector<MenuRow> kMenu = {
    {"\x10Instructions", '!', 1}, {" Editorial", '!', 2},       {" KVX Vs. RUR", '!', 3},
    {" H/P fun", '!', 4},         {" Battle Bugs", '!', 6},     {" Blackthorne", '!', 7},
    {" Double Dragon V", '!', 8}, {" UVOS Disks", '!', 17},     {" Jazzy Jackrabbit", '!', 9},
    {" Puppeteer", '!', 10},      {" Death Superman", '!', 11}, {" How to be Elite", '!', 12},
    {" Top 10", '!', 13},         {" Credits", '!', 14},        {" Quit", 'Q', 16},
};

// The main screen as the reader first sees it, and the window operations the
// reader's actions lead to.
const IssueScreen kIssueOne = {"KVX Magazine", kMenu, "Instructions  [Quorbeast]", "instruc.txt",
                               kBackground};

class MainScreen {
 public:
  explicit MainScreen(const IssueScreen& issue = kIssueOne)
      : rows_(static_cast<int>(issue.menu.size())), dir_(issue.dir) {
    kvxtest::freshKit(645);
    picture(issue.background, dir_);
    ZELCOPYTITLE(menu.title, issue.title);
    menu.myFlags = 0;
    gadgetNode* next = nullptr;
    for (int row = rows_; row >= 1; --row) {
      const MenuRow& r = issue.menu[row - 1];
      labels_.push_back(
          std::make_unique<label>(2, 10 * row, r.key, r.command, r.text, 15, 0, gadget::normal));
      nodes_.push_back(std::make_unique<gadgetNode>(labels_.back().get(), next));
      next = nodes_.back().get();
    }
    menu.add(next);
    menu.open();
    article.newText(loadArticle(issue.firstResource, dir_));
    ZELCOPYTITLE(article.title, issue.firstTitle);
    article.titleBarColor = 2;
    article.textColor = 1;
    article.boxColor = 85;
    article.myFlags = zelWindow::isDraggable;
    article.open();
  }
  // A press outside every window: the top window's bar turns inactive.
  void pressOutside() {
    zelWindow::ACTIVEWINDOW = nullptr;
    zelWindow::TOPWINDOW->showDeActivated();
  }
  void select(zelWindow& w) {
    w.shuffleToTop();
    w.showActivated();
    zelWindow::ACTIVEWINDOW = &w;
  }
  void marker(int row) {
    X_RECT_FILL(2, 10, 9, 10 * rows_ + 8, 0, 0);
    X_BGPRINTF(2, 10 * row, 0, 15, 0, "\x10");
  }
  // An article chosen: new text and title, then raised.
  void show(const char* title, const char* resource) {
    article.newText(resource ? loadArticle(resource, dir_) : nullptr);
    ZELCOPYTITLE(article.title, title);
    article.shuffleToTop();
  }
  // The article window dragged to (x, y) by its title bar.
  void dragArticle(int x, int y) {
    article.restore(0);
    article.save(x, y, 0);
    article.draw(0);
    article.showActivated(0);
  }
  Image vram() { return vramNow("main"); }

  zelPanel menu{0, 0, 145, 160};
  zelScroller article{50, 50, 270, 161, nullptr, 0};

 private:
  int rows_;
  std::string dir_;
  std::vector<std::unique_ptr<label>> labels_;
  std::vector<std::unique_ptr<gadgetNode>> nodes_;
};

Image introPicture(int32_t offset, const std::string& issue = kIssue) {
  kvxtest::freshKit(650);
  picture(offset, issue);
  return vramNow("intro");
}

struct CaptionLine {
  int x, y;
  const char* text;
};
const std::vector<CaptionLine> kCaptions[2] = {
    {{80, 181, "This is your Brain."}},
    {{80, 181, "This is your Brain"}, {70, 191, "after Listening to KVX"}}};

// The speaker-mode intro pictures: strips of colour 0 and the captions.
Image captionedPicture(bool second, const std::vector<CaptionLine>* lines = nullptr) {
  if (!lines) lines = &kCaptions[second];
  kvxtest::freshKit(650);
  X_SET_START_ADDR(321, 0);
  SHOWPCX((kIssue + "/kvx-mag.dat").c_str(), 1, second ? kSecondIntro : kFirstIntro);
  X_RECT_FILL(0, 180, 320, 200, 0, 0);
  X_SET_START_ADDR(0, 0);
  if (!second) X_RECT_FILL(320, 180, 645, 200, 0, 0);
  for (const CaptionLine& c : *lines) X_BGPRINTF(c.x, c.y, 0, 15, 0, c.text);
  return vramNow("caption");
}

// The pixels one character cell shows for `c` in colour 15 on 0.
std::vector<uint8_t> glyph(char c) {
  kvxtest::freshKit(320);
  const char text[2] = {c, 0};
  X_BGPRINTF(0, 0, 0, 15, 0, text);
  return kvxtest::area(0, 0, 8, 8);
}

// A title bar 216 pixels wide as the kit draws it: the bar, then the title.
std::vector<uint8_t> titleBar(const char* title, uint8_t text, uint8_t bar) {
  kvxtest::freshKit(320);
  X_RECT_FILL(0, 0, 216, 8, 0, bar);
  X_BGPRINTF(0, 0, 0, text, bar, title);
  return kvxtest::area(0, 0, 216, 8);
}

// The title bar of the article window at (x, y) on a screen.
std::vector<uint8_t> barOf(const Image& img, int x, int y) {
  std::vector<uint8_t> v;
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 216; ++i) v.push_back(img.at(x + 2 + i, y + 2 + j));
  return v;
}

std::vector<uint8_t> cell(const Image& img, int x, int y) {
  std::vector<uint8_t> v;
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) v.push_back(img.at(x + i, y + j));
  return v;
}

// Reads a line of text in colour 15 on 0 back from the screen, one cell at a time
// ('?' for a cell that is no character of `alphabet`).
std::string readLine(const Image& img, int x, int y, int cells, const std::string& alphabet) {
  // Looked up by equality: ordering vectors (a map's key) makes GCC 12 warn
  // about a memcmp longer than any object, which it cannot rule out.
  std::vector<std::pair<std::vector<uint8_t>, char>> known;
  for (char c : alphabet) known.emplace_back(glyph(c), c);
  std::string s;
  for (int i = 0; i < cells; ++i) {
    const std::vector<uint8_t> seen = cell(img, x + 8 * i, y);
    const auto it = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == seen; });
    s += it == known.end() ? '?' : it->second;
  }
  return s;
}

bool skipWithoutIssue() {
  return !fs::exists(kIssue + "/kvx-mag.zar") || !fs::exists(kIssue + "/kvx-mag.dat") || !fs::exists(kReplay);
}

#define NEED_ISSUE()                                                        \
  do {                                                                      \
    if (skipWithoutIssue()) GTEST_SKIP() << "no issue or kvx-replay built"; \
  } while (0)

}  // namespace

// ---- Start-up ---------------------------------------------------------------------

TEST(MagazineStart, IntroPicturesWithSpeechThenTheMainScreen) {
  NEED_ISSUE();
  MagazineRun run("start");
  const int status = run.play(
      "record ../out/speech1.wav\n"
      "wait 400\n"
      "vram ../out/intro1.png\n"
      "key Space\n"
      "record ../out/speech2.wav\n"
      "wait 400\n"
      "vram ../out/intro2.png\n"
      "stop-record\n"
      "key Space\n"
      "wait 300\n"
      "vram ../out/main.png\n"
      "quit\n");
  ASSERT_EQ(status, 0) << run.err();

  // Each picture on the 648-wide intro screen, its palette in the DAC.
  EXPECT_EQ(differences(run.png("intro1.png"), introPicture(kFirstIntro)), "");
  EXPECT_EQ(differences(run.png("intro2.png"), introPicture(kSecondIntro)), "");

  // Speech with each picture, and not the same sample twice.
  const Wav s1 = run.wav("speech1.wav");
  const Wav s2 = run.wav("speech2.wav");
  EXPECT_GT(s1.peak(), 1000);
  EXPECT_GT(s2.peak(), 1000);
  EXPECT_NE(s1.samples, s2.samples);

  const Image main = run.png("main.png");
  {
    MainScreen want;
    EXPECT_EQ(differences(main, want.vram()), "");
  }
  ASSERT_EQ(main.w, 640);
  ASSERT_EQ(main.h, 409);
  // The article window's active bar in colour 2 with its title in colour 1,
  // the text in 1 on 85.
  for (int y = 52; y < 60; ++y)
    for (int x = 52; x < 268; ++x) ASSERT_TRUE(main.at(x, y) == 2 || main.at(x, y) == 1) << x << "," << y;
  for (int y = 61; y < 157; ++y)
    for (int x = 52; x < 268; ++x) ASSERT_TRUE(main.at(x, y) == 85 || main.at(x, y) == 1) << x << "," << y;
  EXPECT_EQ(barOf(main, 50, 50), titleBar("Instructions  [Quorbeast]", 1, 2));
}

// ---- Choosing articles ---------------------------------------------------------------

namespace {

std::string repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// Esc from reading mode with no window active, the marker moved down to `row`
// through the menu, then Enter with no window active.
std::string enterRow(int row) {
  return std::string(kOutside) + "key Esc\n" + repeat("key Down\n", row - 1) + "wait 100\n" + kOutside +
         "key Enter\nwait 100\n";
}

std::string clickRow(int row) { return "click 20 " + std::to_string(10 * row + 3) + "\nwait 100\n"; }

struct Choice {
  const char* name;
  std::string script;            // after the intro
  void (*model)(MainScreen& m);  // the same steps on the expected screen
};

}  // namespace

TEST(MagazineMenu, ChoicesByMouseAndKeys) {
  NEED_ISSUE();
  const std::vector<Choice> choices = {
      // The label acts once on the press; the button is still down in the
      // next turns, so the menu under the pointer is raised again.
      {"mouse-row5", clickRow(5),
       [](MainScreen& m) {
         m.select(m.menu);
         m.show("Battle Bugs         [Ulm]", "bb.art");
         m.select(m.menu);
       }},
      // The shown article reloads and goes back to its first line.
      {"mouse-row1-again", "key Down\nwait 50\n" + clickRow(1),
       [](MainScreen& m) {
         m.article.lineMove(zelScroller::down, 0);
         m.select(m.menu);
         m.show("Instructions  [Quorbeast]", "instruc.txt");
         m.select(m.menu);
       }},
      {"keys-row5", enterRow(5),
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.marker(5);
         m.pressOutside();
         m.show("Battle Bugs         [Ulm]", "bb.art");
       }},
      {"keys-row8", enterRow(8),
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.marker(8);
         m.pressOutside();
         m.show("uVOS Disks          [Ulm]", "uv.art");
       }},
      // Enter while the menu is active is taken by the menu: nothing is shown.
      {"enter-taken-by-the-active-menu",
       std::string(kOutside) + "key Esc\n" + repeat("key Down\n", 4) + "key Enter\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.marker(5);
       }},
      // Up at row 1 and Down at row 15 stay there but still redraw.
      {"keys-up-down-edges",
       std::string(kOutside) + "key Esc\nkey Up\n" + repeat("key Down\n", 16) + "wait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.marker(15);
       }},
      // After Enter the selection is row 1 again: one Down shows row 2.
      {"keys-selection-back-to-row1", enterRow(4) + kOutside + "key Esc\nkey Down\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.marker(4);
         m.pressOutside();
         m.show("H/P fun       [Quorbeast]", "hp.txt");
         m.pressOutside();
         m.select(m.menu);
         m.marker(2);
       }},
      // Rows 12 and 13 leave menu mode on: back on the menu, Down moves the marker.
      {"row12-keeps-menu-mode",
       std::string(kOutside) + "key Esc\nkey Down\nkey Down\nwait 50\n" + clickRow(12) +
           "click 20 4\nkey Down\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.marker(3);
         m.show("How to be Elite    [Zomp]", "elite.txt");
         m.select(m.menu);
         m.marker(4);
       }},
      {"row13-keeps-menu-mode",
       std::string(kOutside) + "key Esc\nwait 50\n" + clickRow(13) + "click 20 4\nkey Down\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.show("Top 10              [KVX]", "nexus.txt");
         m.select(m.menu);
         m.marker(2);
       }},
      // Row 11 sets reading mode: the same Down moves nothing.
      {"row11-sets-reading-mode",
       std::string(kOutside) + "key Esc\nwait 50\n" + clickRow(11) + "click 20 4\nkey Down\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.show("Death Superman   [Morvyn]", "sm.art");
         m.select(m.menu);
       }},
      // In reading mode the main loop pushes an extended key back as its scan
      // code alone: the article window, selected afterwards, gets a plain 80
      // and does not scroll.
      {"extended-key-pushed-back-as-scan-code",
       std::string(kOutside) + "key Down\nwait 50\nclick 150 120\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.article);
       }},
      // In menu mode the main loop reads no second code: with no window
      // active an arrow's 0 comes back in every turn and the marker stays.
      {"menu-mode-reads-no-second-code",
       std::string(kOutside) + "key Esc\nwait 50\n" + kOutside + "key Down\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.pressOutside();
       }},
      // A key nothing can use with no window active (Enter in reading mode)
      // waits at the front and holds back the Esc behind it; a click on the
      // article window takes the Enter, and the Esc comes through: the menu
      // is raised.
      {"waiting-key-holds-back-the-next-until-a-click",
       std::string(kOutside) + "key Enter\nkey Esc\nwait 100\nclick 150 120\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.article);
         m.select(m.menu);
       }},
      // The same key straight to the active article window scrolls a line.
      {"down-scrolls-the-article", "key Down\nwait 100\n",
       [](MainScreen& m) { m.article.lineMove(zelScroller::down, 0); }},
      // Enter while the article window is already on top: new text and title
      // without a redraw, the marker left at the old row (moved with the plain
      // key 'P', code 80, while no window is active).
      {"enter-on-top-article-no-redraw",
       std::string(kOutside) + "key Esc\nwait 50\nclick 150 120\n" + kOutside +
           "type PPPP\nkey Enter\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.select(m.article);
         m.pressOutside();
         m.marker(5);
         m.article.newText(loadArticle("bb.art"));
         ZELCOPYTITLE(m.article.title, "Battle Bugs         [Ulm]");
       }},
      // ... and they show at the next redraw; the selection is row 1 again.
      {"enter-on-top-article-then-redraw",
       std::string(kOutside) + "key Esc\nwait 50\nclick 150 120\n" + kOutside +
           "type PPPP\nkey Enter\nwait 50\nkey Esc\nkey Down\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.select(m.article);
         m.pressOutside();
         m.article.newText(loadArticle("bb.art"));
         ZELCOPYTITLE(m.article.title, "Battle Bugs         [Ulm]");
         m.select(m.menu);
         m.marker(2);
       }},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.name);
    MagazineRun run(std::string("menu-") + c.name);
    const int status = run.play(std::string(kPastIntro) + c.script + "vram ../out/screen.png\nquit\n");
    ASSERT_EQ(status, 0) << run.err();
    MainScreen want;
    c.model(want);
    EXPECT_EQ(differences(run.png("screen.png"), want.vram()), "");
  }
}

TEST(MagazineMenu, MissingArticleShowsAnEmptyWindowUnderItsTitle) {
  NEED_ISSUE();
  MagazineRun run("missing-article");
  run.deleteResource("bb.art");
  ASSERT_EQ(run.play(std::string(kPastIntro) + enterRow(5) + "vram ../out/screen.png\nquit\n"), 0)
      << run.err();
  const Image got = run.png("screen.png");
  MainScreen want;
  want.pressOutside();
  want.select(want.menu);
  want.marker(5);
  want.pressOutside();
  want.show("Battle Bugs         [Ulm]", nullptr);
  EXPECT_EQ(differences(got, want.vram()), "");
  for (int y = 61; y < 157; ++y)
    for (int x = 52; x < 268; ++x) ASSERT_EQ(got.at(x, y), 85) << x << "," << y;
  EXPECT_EQ(barOf(got, 50, 50), titleBar("Battle Bugs         [Ulm]", 1, 2));
}

TEST(MagazineMenu, ArticleWindowDragsByItsTitleBar) {
  NEED_ISSUE();
  MagazineRun run("drag");
  ASSERT_EQ(run.play(std::string(kPastIntro) +
                     "move 60 53\npress left\nwait 20\nmove 80 90\nwait 20\nmove 100 150\nwait 20\n"
                     "release left\nwait 100\nvram ../out/screen.png\nquit\n"),
            0)
      << run.err();
  MainScreen want;
  want.dragArticle(90, 147);
  EXPECT_EQ(differences(run.png("screen.png"), want.vram()), "");
}

// ---- Sound ---------------------------------------------------------------------------

TEST(MagazineSound, VolumeStepsDownToSilenceAndNoFurther) {
  NEED_ISSUE();
  struct Case {
    int minus;
    bool plusAfter;
    bool silent;
  } cases[] = {
      {0, false, false}, {24, false, false}, {25, false, true}, {25, true, false},  // back up to 10
      {26, true, true},  // the 26th is pushed back, and the '+' behind it never comes through
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.minus) + (c.plusAfter ? " then +" : ""));
    MagazineRun run("volume-" + std::to_string(c.minus) + (c.plusAfter ? "-plus" : ""));
    std::string script = std::string(kPastIntro) + kOutside;
    for (int i = 0; i < c.minus; ++i) script += "key -\nwait 5\n";
    if (c.plusAfter) script += "key +\n";
    script += "wait 200\nrecord ../out/music.wav\nwait 500\nstop-record\nquit\n";
    ASSERT_EQ(run.play(script), 0) << run.err();
    const Wav w = run.wav("music.wav");
    ASSERT_GT(w.frames(), 20000u);
    if (c.silent)
      EXPECT_EQ(w.peak(), 0);
    else
      EXPECT_GT(w.peak(), 0);
  }
}

TEST(MagazineSound, SongKeysSwitchTheMusic) {
  NEED_ISSUE();
  MagazineRun run("songs");
  ASSERT_EQ(run.play(std::string(kPastIntro) + kOutside +
                     "key 2\nrecord ../out/second.wav\nwait 700\n"
                     "key 1\nrecord ../out/first.wav\nwait 700\n"
                     "key 2\nrecord ../out/second-again.wav\nwait 700\n"
                     "key 2\nrecord ../out/still.wav\nwait 700\n"
                     "stop-record\nquit\n"),
            0)
      << run.err();
  const Wav second = run.wav("second.wav");
  const Wav first = run.wav("first.wav");
  const Wav again = run.wav("second-again.wav");
  const Wav still = run.wav("still.wav");
  EXPECT_GT(second.peak(), 1000);
  EXPECT_GT(first.peak(), 1000);
  // A switch starts the song from its first notes, so each recording made
  // right after one begins with them: the same song twice alike, the two
  // songs not; '2' while the second song plays restarts nothing.
  EXPECT_LT(distance(second, again), 0.1);
  EXPECT_GT(distance(second, first), 0.5);
  EXPECT_GT(distance(second, still), 0.5) << "the second song was restarted";
  // The Sound Blaster mixes the module's channels in stereo.
  EXPECT_FALSE(first.channelsEqual());
}

// ---- Speaker mode and the free-memory line ---------------------------------------------

TEST(MagazineArgs, SpeakerModeCaptionsStripsAndMusicWithoutTheDriver) {
  NEED_ISSUE();
  MagazineRun run("speaker");
  fs::remove(run.issue() + "/CT-VOICE.DRV");  // not needed in speaker mode
  ASSERT_EQ(run.play("record ../out/intro.wav\n"
                     "wait 400\nvram ../out/intro1.png\nkey Space\n"
                     "wait 400\nvram ../out/intro2.png\nstop-record\nkey Space\n"
                     "wait 200\nrecord ../out/music.wav\nwait 500\nstop-record\n"
                     "vram ../out/main.png\nquit\n",
                     "pc"),
            0)
      << run.err();
  const Image one = run.png("intro1.png");
  EXPECT_EQ(differences(one, captionedPicture(false)), "");
  EXPECT_EQ(differences(run.png("intro2.png"), captionedPicture(true)), "");
  // Bottom strip of the visible window: colour 0 and the captions' 15 only.
  for (int y = 180; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_TRUE(one.at(x, y) == 0 || one.at(x, y) == 15) << x << "," << y;
  EXPECT_EQ(readLine(one, 80, 181, 19, "This yourBran."), "This is your Brain.");

  EXPECT_EQ(run.wav("intro.wav").peak(), 0) << "no speech in speaker mode";
  const Wav music = run.wav("music.wav");
  EXPECT_GT(music.peak(), 1000);
  EXPECT_TRUE(music.channelsEqual()) << "the PC speaker is one voice";
  MainScreen want;
  EXPECT_EQ(differences(run.png("main.png"), want.vram()), "");
}

TEST(MagazineArgs, FreeMemoryLineInEveryTurnAlsoOverAWindow) {
  NEED_ISSUE();
  MagazineRun run("free-memory");
  ASSERT_EQ(run.play(std::string(kPastIntro) +
                         "vram ../out/before.png\n"
                         "move 60 53\npress left\nwait 20\nmove 60 176\nwait 20\nrelease left\nwait 100\n"
                         "vram ../out/after.png\nquit\n",
                     "+x"),
            0)
      << run.err();
  for (const char* shot : {"before.png", "after.png"}) {
    SCOPED_TRACE(shot);
    const Image img = run.png(shot);
    ASSERT_EQ(img.w, 640);
    const std::string line = readLine(img, 2, 180, 24, "Free Mm:0123456789 ");
    ASSERT_EQ(line.substr(0, 10), "Free Mem: ");
    const size_t digits = line.find_first_not_of("0123456789", 10);
    ASSERT_GT(digits, 10u) << line;
    EXPECT_EQ(line.substr(digits, 2), "  ") << line;
    EXPECT_GT(std::stoll(line.substr(10, digits - 10)), 0) << line;
  }
  // The window, dragged to y = 173, lies under the line: its light top edge
  // shows above the line.
  EXPECT_EQ(run.png("after.png").at(100, 173), 15);
}

// The figure is the DOS heap the magazine believes it has, less what it
// holds: it drops by an article's size when a larger one is loaded, by the
// difference of the songs when the other song plays.
TEST(MagazineArgs, FreeMemoryFigureFollowsWhatIsLoaded) {
  NEED_ISSUE();
  MagazineRun run("free-memory-figure");
  ASSERT_EQ(run.play(std::string(kPastIntro) + "vram ../out/a.png\n" + clickRow(5) + "vram ../out/b.png\n" +
                         kOutside + "key 2\nwait 200\nvram ../out/c.png\nquit\n",
                     "+"),
            0)
      << run.err();
  const auto figure = [&run](const char* shot) {
    const std::string line = readLine(run.png(shot), 2, 180, 24, "Free Mm:0123456789 ");
    return std::stoll(line.substr(10));
  };
  const auto size = [](const std::string& path) { return static_cast<long long>(fs::file_size(path)); };
  const long long a = figure("a.png"), b = figure("b.png"), c = figure("c.png");
  EXPECT_GT(a, 100000);
  EXPECT_LE(a, 400 * 1024);
  const auto article = [](const char* name) {
    zelLib lib((kIssue + "/kvx-mag.zar").c_str());
    std::string n = name;
    return static_cast<long long>(lib.fileSize(n.data()));
  };
  EXPECT_EQ(b - a, article("instruc.txt") - article("bb.art"));
  EXPECT_EQ(b - c, size(kIssue + "/quorbeas.mod") - size(kIssue + "/funkychs.mod"));
}

// ---- Failures at start -----------------------------------------------------------------

TEST(MagazineStart, VoiceDriverIsFoundThroughSoundOrTheDirectory) {
  NEED_ISSUE();
  const std::string drvDir = KVX_BINARY_DIR "/tests/magazine_runs/sound-dir";
  fs::create_directories(drvDir + "/DRV");
  copyOver(kIssue + "/CT-VOICE.DRV", drvDir + "/DRV/CT-VOICE.DRV");
  const std::string emptyDir = KVX_BINARY_DIR "/tests/magazine_runs/sound-empty";
  fs::create_directories(emptyDir);
  struct Case {
    const char* name;
    bool driverHere;
    const char* sound;
    int status;
  } cases[] = {
      {"none", false, nullptr, 1},
      {"here-but-sound-elsewhere", true, emptyDir.c_str(), 1},
      {"through-sound", false, drvDir.c_str(), 0},
      {"here", true, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MagazineRun run(std::string("driver-") + c.name);
    if (!c.driverHere) fs::remove(run.issue() + "/CT-VOICE.DRV");
    const int status =
        run.play("wait 100\nshot ../out/s.png\nkey Space\nkey Space\nwait 100\nquit\n", nullptr, c.sound);
    EXPECT_EQ(status, c.status) << run.err();
    if (c.status == 1) {
      // Ended before anything was drawn: no display, so no shot; one line
      // that names the driver (the failures' texts: MagazineStart.Failures).
      EXPECT_FALSE(fs::exists(run.out("s.png")));
      EXPECT_EQ(run.err().rfind("kvx-mag: the voice driver ", 0), 0u) << run.err();
      EXPECT_EQ(std::count(run.err().begin(), run.err().end(), '\n'), 1) << run.err();
    } else {
      EXPECT_TRUE(fs::exists(run.out("s.png")));
      EXPECT_EQ(run.err(), "");
    }
  }
}

namespace {

// `text` with every "@" replaced by the issue's folder as the programs name
// it (absolute, links resolved as the current folder has them).
std::string at(const std::string& text, const std::string& issue) {
  const std::string dir = fs::canonical(issue).string();
  std::string out;
  for (char ch : text) out += ch == '@' ? dir : std::string(1, ch);
  return out;
}

void resize(const std::string& path, uintmax_t size) { fs::resize_file(path, size); }

void overwrite(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The byte `distance` bytes before the end of `path` becomes `value`.
void poke(const std::string& path, uintmax_t distance, char value) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(fs::file_size(path) - distance));
  f.put(value);
}

const char* const kAfterIntro =
    "wait 100\nshot ../out/s.png\nkey Space\nkey Space\nwait 200\nvram ../out/main.png\nquit\n";

}  // namespace

#ifndef _WIN32
// Every way the start can fail: one line that names the file or folder,
// where it was looked for and what to do; nothing drawn, nothing written.
// (The messages name Linux paths; Windows names them with its own.)
TEST(MagazineStart, FailuresSayWhatWhereAndWhatToDo) {
  NEED_ISSUE();
  const std::string empty = KVX_BINARY_DIR "/tests/magazine_runs/failures-empty";
  fs::create_directories(empty);
  const std::string emptyShown = fs::canonical(empty).string();
  const std::string longSound = "/" + std::string(119, 's');
  const std::string kOrP = "or start with p to read without speech\n";
  struct Case {
    const char* name;
    void (*prepare)(const std::string& issue);
    std::string options;
    std::string sound;
    int status;
    std::string message;
  } cases[] = {
      {"driver-missing", [](const std::string& i) { fs::remove(i + "/CT-VOICE.DRV"); }, "", "", 1,
       "kvx-mag: the voice driver CT-VOICE.DRV is not in @ (SOUND is not set): put CT-VOICE.DRV there, set "
       "SOUND "
       "to the folder that holds DRV\\CT-VOICE.DRV, " +
           kOrP},
      {"driver-not-in-sound", nullptr, "", empty, 1,
       "kvx-mag: the voice driver DRV\\CT-VOICE.DRV is not in the SOUND folder " + emptyShown +
           " (looked for " + emptyShown +
           "/DRV/CT-VOICE.DRV): set SOUND to the folder that holds DRV\\CT-VOICE.DRV, unset it to use "
           "CT-VOICE.DRV from @, " +
           kOrP},
      {"sound-too-long", nullptr, "", longSound, 1,
       "kvx-mag: the SOUND folder " + longSound +
           " is too long to look for the voice driver in (120 characters, at "
           "most 110): set SOUND to a shorter folder that holds DRV\\CT-VOICE.DRV, unset it to use "
           "CT-VOICE.DRV "
           "from @, " +
           kOrP},
      {"driver-is-a-folder",
       [](const std::string& i) {
         fs::remove(i + "/CT-VOICE.DRV");
         fs::create_directory(i + "/CT-VOICE.DRV");
       },
       "", "", 1,
       "kvx-mag: the voice driver @/CT-VOICE.DRV cannot be read (Is a directory): replace it with a readable "
       "CT-VOICE.DRV, " +
           kOrP},
      {"driver-too-large", [](const std::string& i) { resize(i + "/CT-VOICE.DRV", 700000); }, "", "", 1,
       "kvx-mag: the voice driver @/CT-VOICE.DRV is 700000 bytes, more than a driver can take (655360): "
       "replace it "
       "with the issue's own CT-VOICE.DRV, " +
           kOrP},
      {"issue-folder-missing", nullptr, "--issue /nonexistent-kvx-issue", "", 1,
       "kvx-replay: the issue folder /nonexistent-kvx-issue does not exist: name the folder that holds "
       "kvx-mag.zar "
       "with --issue DIR\n"},
      {"issue-folder-empty", nullptr, "--issue '" + empty + "'", "", 1,
       "kvx-replay: no issue in " + emptyShown +
           " (none of kvx-mag.zar, kvx-mag.dat, funkychs.mod, quorbeas.mod, "
           "CT-VOICE.DRV there): name the folder that holds them with --issue DIR\n"},
      {"issue-option-without-folder", nullptr, "--issue=", "", 2,
       "kvx-replay: --issue needs a folder (see kvx-replay --help)\n"},
      {"unknown-option", nullptr, "--fullscreen", "", 2,
       "kvx-replay: unknown option --fullscreen (see kvx-replay --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MagazineRun run(std::string("failure-") + c.name);
    if (c.prepare) c.prepare(run.issue());
    run.hostOptions = c.options;
    EXPECT_EQ(run.play(kAfterIntro, nullptr, c.sound.empty() ? nullptr : c.sound.c_str()), c.status);
    EXPECT_EQ(run.err(), at(c.message, run.issue()));
    EXPECT_FALSE(fs::exists(run.out("s.png")));
  }
}
#endif  // Linux paths in the messages

// Each file the magazine runs without gives one warning line at the start,
// and the run goes on: without the archive none is made, and screens that do
// not need the missing part stay as they are.
TEST(MagazineStart, MissingOrDamagedPartsWarnOnceAndTheRunGoesOn) {
  NEED_ISSUE();
  const std::string kArchive = "articles, speech and the panel's pictures may be missing\n";
  const std::string kPictures = "pictures stay black or incomplete\n";
  struct Case {
    const char* name;
    void (*prepare)(const std::string& issue);
    const char* arg;
    std::string message;
    bool mainScreenAsUsual;
  } cases[] = {
      {"no-archive", [](const std::string& i) { fs::remove(i + "/kvx-mag.zar"); }, nullptr,
       "kvx-mag: warning: the archive kvx-mag.zar in @ is missing: " + kArchive, false},
      {"damaged-archive", [](const std::string& i) { overwrite(i + "/kvx-mag.zar", "not an archive"); },
       nullptr, "kvx-mag: warning: the archive kvx-mag.zar in @ is damaged: " + kArchive, false},
      {"no-pictures", [](const std::string& i) { fs::remove(i + "/kvx-mag.dat"); }, nullptr,
       "kvx-mag: warning: the picture file kvx-mag.dat in @ is missing: " + kPictures, false},
      {"closing-picture-damaged", [](const std::string& i) { poke(i + "/kvx-mag.dat", kClosing, 0); },
       nullptr,
       "kvx-mag: warning: the picture file kvx-mag.dat in @ is damaged (1 of its 4 pictures cannot be "
       "read): " +
           kPictures,
       true},
      {"pictures-cut", [](const std::string& i) { resize(i + "/kvx-mag.dat", 30000); }, nullptr,
       "kvx-mag: warning: the picture file kvx-mag.dat in @ is damaged (none of its 4 pictures can be "
       "read): " +
           kPictures,
       false},
      {"no-first-song", [](const std::string& i) { fs::remove(i + "/funkychs.mod"); }, nullptr,
       "kvx-mag: warning: the song funkychs.mod in @ is missing: the first song is silent\n", true},
      {"second-song-cut", [](const std::string& i) { resize(i + "/quorbeas.mod", 2000); }, nullptr,
       "kvx-mag: warning: the song quorbeas.mod in @ is damaged: the second song (key 2) is silent\n", true},
      {"first-song-no-module",
       [](const std::string& i) { overwrite(i + "/funkychs.mod", std::string(4000, 'x')); }, nullptr,
       "kvx-mag: warning: the song funkychs.mod in @ is not a four-channel MOD song: the first song is "
       "silent\n",
       true},
      {"speaker-mode-no-driver-no-songs",
       [](const std::string& i) {
         for (const char* f : {"CT-VOICE.DRV", "funkychs.mod", "quorbeas.mod"}) fs::remove(i + "/" + f);
       },
       "p",
       "kvx-mag: warning: the song funkychs.mod in @ is missing: the first song is silent\n"
       "kvx-mag: warning: the song quorbeas.mod in @ is missing: the second song (key 2) is silent\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MagazineRun run(std::string("warning-") + c.name);
    c.prepare(run.issue());
    // Named: a folder without the archive is passed by in the search.
    run.hostOptions = "--issue .";
    EXPECT_EQ(run.play(kAfterIntro, c.arg), 0);
    EXPECT_EQ(run.err(), at(c.message, run.issue()));
    EXPECT_TRUE(fs::exists(run.out("s.png")));
    if (c.mainScreenAsUsual) {
      MainScreen want;
      EXPECT_EQ(differences(run.png("main.png"), want.vram()), "");
    }
  }
}

// Started from a folder without an issue, kvx-replay reads the one beside
// it (build/issue beside build/kvx-replay), or the one --issue names; a copy
// of the program with no issue anywhere says where it looked.
#ifndef _WIN32
// (On Windows scripts/test-windows.sh starts the zip's programs from other
// folders: a copy of the program here would need its DLLs beside it.)
TEST(MagazineStart, IssueFoundBesideTheProgramOrWhereIssueSays) {
  NEED_ISSUE();
  const std::string base = KVX_BINARY_DIR "/tests/magazine_runs/elsewhere";
  fs::remove_all(base);
  for (const char* d : {"/empty", "/out", "/bin", "/song", "/picture"}) fs::create_directories(base + d);
  // A folder with a song or the picture file of an issue, not its archive,
  // is no issue: the search goes on.
  fs::copy_file(kIssue + "/funkychs.mod", base + "/song/funkychs.mod");
  fs::copy_file(kIssue + "/kvx-mag.dat", base + "/picture/KVX-MAG.DAT");
  fs::copy(kIssue, base + "/named", fs::copy_options::recursive);
  fs::remove(base + "/named/funkychs.mod");  // so its warning shows which issue was read
  fs::copy_file(kReplay, base + "/bin/kvx-replay");
  std::ofstream(base + "/run.kvr") << "wait 100\nvram ../out/intro.png\nquit\n";
  const Image first = introPicture(kFirstIntro);
  const std::string empty = fs::canonical(base + "/empty").string();
  struct Case {
    const char* name;
    const char* cwd;
    std::string program;
    std::string options;
    int status;
    std::string err;
  } cases[] = {
      {"beside", "empty", kReplay, "", 0, ""},
      {"beside-a-stray-song", "song", kReplay, "", 0, ""},
      {"beside-a-stray-picture-file", "picture", kReplay, "", 0, ""},
      {"named", "empty", kReplay, "--issue ../named", 0,
       "kvx-mag: warning: the song funkychs.mod in " + fs::canonical(base + "/named").string() +
           " is missing: the first song is silent\n"},
      {"nowhere", "empty", base + "/bin/kvx-replay", "", 1,
       "kvx-replay: no issue found in " + empty + ", " + fs::canonical(base + "/bin").string() +
           "/issue or "},
  };
  const auto before = snapshot(kIssue);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(base + "/out/intro.png");
    const std::string cmd = "cd '" + base + "/" + c.cwd + "' && env -u SOUND '" + c.program + "' " +
                            c.options + " ../run.kvr > ../stdout.txt 2> ../err.txt";
    const int rc = std::system(cmd.c_str());
    const std::string err = readFile(base + "/err.txt");
    if (c.status == 1 && rc == 0) {
      std::printf("an installed issue was found: %s left out\n", c.name);
      continue;
    }
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, c.status) << err;
    if (c.status == 0) {
      EXPECT_EQ(err, c.err);
      EXPECT_EQ(differences(readPng(base + "/out/intro.png"), first), "");
    } else {
      EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
      EXPECT_NE(err.find(": start kvx-replay in the issue's folder or name it with --issue DIR\n"),
                std::string::npos)
          << err;
    }
  }
  EXPECT_TRUE(before == snapshot(kIssue)) << "the magazine changed the issue beside it";
  EXPECT_TRUE(fs::is_empty(base + "/empty"));
}
#endif  // the program copied without its DLLs

// ---- The outro ---------------------------------------------------------------------

TEST(MagazineOutro, StarfieldOverTheClosingPictureUntilAKey) {
  NEED_ISSUE();
  const Image closing = introPicture(kClosing);
  struct Way {
    const char* name;
    std::string script;
  } ways[] = {
      {"mouse", clickRow(15)},
      {"keys", enterRow(15)},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    MagazineRun run(std::string("outro-") + w.name);
    ASSERT_EQ(run.play(std::string(kPastIntro) + w.script +
                       "record ../out/stars.wav\nwait 300\nvram ../out/stars1.png\nwait 300\n"
                       "vram ../out/stars2.png\nstop-record\nkey Space\n"),
              0)
        << run.err();
    EXPECT_EQ(run.err(), "");
    const Image a = run.png("stars1.png");
    const Image b = run.png("stars2.png");
    ASSERT_EQ(a.w, 648);
    ASSERT_EQ(a.h, closing.h);
    EXPECT_EQ(a.palette, closing.palette);
    int stars = 0;
    for (const Image* img : {&a, &b})
      for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
          const uint8_t got = img->at(x, y), want = closing.at(x, y);
          if (got == want) continue;
          ASSERT_TRUE(want == 0 && got == 17) << x << "," << y << ": " << int{got} << " over " << int{want};
          ASSERT_TRUE(x >= 1 && x <= 320 && y >= 1 && y <= 200) << x << "," << y;
          ++stars;
        }
    EXPECT_GT(stars, 20);
    EXPECT_NE(a.px, b.px) << "the stars move";
    EXPECT_GT(run.wav("stars.wav").peak(), 1000) << "the music plays on under the stars";
  }
}

// ---- An issue with a description --------------------------------------------------

namespace {

// A small second issue: issue 1's files, and a description in its archive
// with six rows, its own titles, the songs swapped, captions of its own and
// the second intro picture behind the main screen.
const char* const kDescription =
    "# Issue two, made of issue 1's files\r\n"
    "title \"Issue Two\"\r\n"
    "row \"Bugs in battle\" B article bb.art \"Bugs in Battle   [Tester]\"\r\n"
    "row Thorns ! article bt.art \"Thorns           [Tester]\"\r\n"
    "row \"Elite, again\" ! article elite.txt \"Elite Again      [Tester]\" stay\r\n"
    "row Dragons ! article dd.art \"Dragons Five     [Tester]\"\r\n"
    "row Credits ! article credits.txt \"Credits            [Two]\"\r\n"
    "row Leave L quit\r\n"
    "first hp.txt \"Welcome to issue two\"\r\n"
    "song 1 quorbeas.mod\r\n"
    "song 2 funkychs.mod\r\n"
    "caption 1 8 184 \"Issue two begins\"\r\n"
    "caption 2 40 186 \"Still issue two\"\r\n"
    "picture background 97374\r\n";

const IssueScreen kIssueTwo = {"Issue Two",
                               {{"\x10"
                                 "Bugs in battle",
                                 'B', 101},
                                {" Thorns", '!', 102},
                                {" Elite, again", '!', 103},
                                {" Dragons", '!', 104},
                                {" Credits", '!', 105},
                                {" Leave", 'L', 16}},
                               "Welcome to issue two",
                               "hp.txt",
                               kSecondIntro};

}  // namespace

TEST(MagazineDescribed, SixRowsOpenTheirArticlesWithTheirTitles) {
  NEED_ISSUE();
  const std::vector<Choice> choices = {
      {"start", "", [](MainScreen&) {}},
      {"down-stops-at-row-6", std::string(kOutside) + "key Esc\n" + repeat("key Down\n", 9) + "wait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.marker(6);
       }},
      {"enter-row4", enterRow(4),
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.marker(4);
         m.pressOutside();
         m.show("Dragons Five     [Tester]", "dd.art");
       }},
      {"click-row1", clickRow(1),
       [](MainScreen& m) {
         m.select(m.menu);
         m.show("Bugs in Battle   [Tester]", "bb.art");
         m.select(m.menu);
       }},
      // A row described with "stay" keeps menu mode, one without sets reading mode.
      {"row3-keeps-menu-mode",
       std::string(kOutside) + "key Esc\nwait 50\n" + clickRow(3) + "click 20 4\nkey Down\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.show("Elite Again      [Tester]", "elite.txt");
         m.select(m.menu);
         m.marker(2);
       }},
      {"row2-sets-reading-mode",
       std::string(kOutside) + "key Esc\nwait 50\n" + clickRow(2) + "click 20 4\nkey Down\nwait 100\n",
       [](MainScreen& m) {
         m.pressOutside();
         m.select(m.menu);
         m.show("Thorns           [Tester]", "bt.art");
         m.select(m.menu);
       }},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.name);
    MagazineRun run(std::string("described-") + c.name);
    run.addResource("issue.txt", kDescription);
    ASSERT_EQ(run.play(std::string(kPastIntro) + c.script + "vram ../out/screen.png\nquit\n"), 0)
        << run.err();
    EXPECT_EQ(run.err(), "");
    MainScreen want(kIssueTwo);
    c.model(want);
    EXPECT_EQ(differences(run.png("screen.png"), want.vram()), "");
  }
  // The Quit row, by mouse and by keys, ends the magazine with the outro.
  const Image closing = introPicture(kClosing);
  for (const std::string& way : {clickRow(6), enterRow(6)}) {
    MagazineRun run("described-quit");
    run.addResource("issue.txt", kDescription);
    ASSERT_EQ(run.play(std::string(kPastIntro) + way + "wait 300\nvram ../out/closing.png\nkey Space\n"), 0)
        << run.err();
    const Image got = run.png("closing.png");
    EXPECT_EQ(got.w, 648) << way;
    EXPECT_EQ(got.palette, closing.palette) << way;
  }
}

TEST(MagazineDescribed, CaptionsAndSongsFollowTheDescription) {
  NEED_ISSUE();
  const std::string script =
      "wait 400\nvram ../out/intro1.png\nkey Space\nwait 400\nvram ../out/intro2.png\nkey Space\n"
      "wait 200\n" +
      std::string(kOutside) +
      "key 2\nrecord ../out/two.wav\nwait 700\nkey 1\nrecord ../out/one.wav\nwait 700\nstop-record\nquit\n";
  MagazineRun described("described-sound");
  described.addResource("issue.txt", kDescription);
  ASSERT_EQ(described.play(script, "p"), 0) << described.err();
  MagazineRun plain("described-sound-issue1");
  ASSERT_EQ(plain.play(script, "p"), 0) << plain.err();

  const std::vector<CaptionLine> first = {{8, 184, "Issue two begins"}};
  const std::vector<CaptionLine> second = {{40, 186, "Still issue two"}};
  EXPECT_EQ(differences(described.png("intro1.png"), captionedPicture(false, &first)), "");
  EXPECT_EQ(differences(described.png("intro2.png"), captionedPicture(true, &second)), "");
  // Song 1 of the description is issue 1's song 2, and the other way round.
  EXPECT_LT(distance(described.wav("one.wav"), plain.wav("two.wav")), 0.1);
  EXPECT_LT(distance(described.wav("two.wav"), plain.wav("one.wav")), 0.1);
  EXPECT_GT(distance(described.wav("one.wav"), plain.wav("one.wav")), 0.5);
}

// A damaged description: one line on stderr for each problem, its quotes in
// UTF-8 for the terminal, and the rest of the description still shown.
TEST(MagazineDescribed, DamagedDescriptionSaysWhatAndTheRestIsShown) {
  NEED_ISSUE();
  std::string text =
      "title \"Broken issue\"\n"
      "row One ! article nope.txt Nope\n"
      "row Two ! article bt.art \"Two  [x]\"\n"
      "colour red\n"
      "row Bye Q quit\n"
      "song 1 missing.mod\n"
      "picture closing 12345\n"
      "row \"A label f\x81r too long\" ! article bb.art T\n";  // code page 437's u umlaut
  IssueScreen want = {
      "Broken issue", {{"\x10Two", '!', 101}, {" Bye", 'Q', 16}}, "Two  [x]", "bt.art", kBackground};
  static std::vector<std::string> labels;  // the model's labels point into these
  labels.clear();
  labels.reserve(14);
  for (int i = 3; i <= 16; ++i) {
    text += "row R" + std::to_string(i) + " ! article bb.art T\n";
    labels.push_back(" R" + std::to_string(i));
  }
  for (int i = 0; i < 13; ++i) want.menu.push_back({labels[i].c_str(), '!', 0});
  MagazineRun run("described-damaged");
  run.addResource("issue.txt", text);
  ASSERT_EQ(run.play(std::string(kPastIntro) + "vram ../out/screen.png\nquit\n"), 0) << run.err();
  EXPECT_EQ(
      run.err(),
      "kvx-mag: issue.txt line 2: the archive holds no resource \"nope.txt\"; the row is left out\n"
      "kvx-mag: issue.txt line 4: unknown keyword \"colour\"; the line is left out\n"
      "kvx-mag: issue.txt line 6: there is no song file \"missing.mod\" beside the archive; issue 1's "
      "funkychs.mod plays instead\n"
      "kvx-mag: issue.txt line 7: no whole picture lies 12345 bytes before the end of the picture file; "
      "issue 1's offset 160290 is used\n"
      "kvx-mag: issue.txt line 8: label \"A label f\xC3\xBCr too long\" is 20 characters, the menu shows 16 "
      "after the marker; the row is left out\n"
      "kvx-mag: issue.txt line 22: the menu holds 15 rows; the row is left out\n");
  EXPECT_EQ(differences(run.png("screen.png"), MainScreen(want).vram()), "");
}

// A description of many bad lines, one with a keyword of 10000 characters:
// the first 20 problems are named, each quoting at most 40 characters of a
// field, then one line counts the rest.
TEST(MagazineDescribed, ManyProblemsAreCountedAfterTheFirstTwenty) {
  NEED_ISSUE();
  std::string text = "title \"Many\"\nrow One ! article bt.art \"One  [x]\"\nrow Bye Q quit\n";
  text += std::string(10000, 'k') + "\n";
  for (int i = 0; i < 30; ++i) text += "colour red\n";
  MagazineRun run("described-many-problems");
  run.addResource("issue.txt", text);
  ASSERT_EQ(run.play(std::string(kPastIntro) + "quit\n"), 0) << run.err();
  std::string want = "kvx-mag: issue.txt line 4: unknown keyword \"" + std::string(40, 'k') +
                     "...\"; the line is left out\n";
  for (int line = 5; line < 24; ++line)
    want += "kvx-mag: issue.txt line " + std::to_string(line) +
            ": unknown keyword \"colour\"; the line is left out\n";
  EXPECT_EQ(run.err(), want + "kvx-mag: issue.txt: 11 more problems not shown\n");
}

// ---- Input timing: every click, key and command key lands ------------------------

namespace {

// The shots a run wrote, by name, as bytes: equal pictures give equal files.
std::vector<std::string> shots(const MagazineRun& run, const std::string& prefix, int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(readFile(run.out(prefix + std::to_string(i) + ".png")));
  return v;
}

// "wait" with microseconds, for press moments spread over a loop turn.
std::string waitUs(int us) {
  char b[40];
  std::snprintf(b, sizeof b, "wait %d.%03d\n", us / 1000, us % 1000);
  return b;
}

}  // namespace

// Clicks on the inactive article window, pressed at moments spread over two
// turns of the busy main loop (a move just before keeps it from idling) and
// held 20 to 200 ms: every one leaves the article window active, so the Down
// that follows scrolls it. Each case goes back with Up, so every shot must
// be the same picture.
TEST(MagazineInput, EveryClickOnTheInactiveArticleWindowActivatesIt) {
  NEED_ISSUE();
  constexpr int kClicks = 500;
  std::string script = std::string(kPastIntro) + kOutside +
                       "wait 30\nshot ../out/before.png\nclick 160 110\n" +
                       "wait 30\nkey Down\nwait 40\nshot ../out/ref.png\nkey Up\nwait 40\n";
  for (int i = 0; i < kClicks; ++i) {
    script += std::string(kOutside) + "wait 30\nmove 161 110\nwait 5\nmove 160 110\n" + waitUs(i % 50);
    script += "press left\nwait " + std::to_string(20 + (i * 37) % 181) + "\nrelease left\nwait 30\n";
    script += "key Down\nwait 40\nshot ../out/c" + std::to_string(i) + ".png\nkey Up\nwait 40\n";
  }
  MagazineRun run("input-article-clicks");
  ASSERT_EQ(run.play(script + "quit\n"), 0) << run.err();
  // The reference: the bar active and the text one line on.
  const Image before = run.png("before.png"), ref = run.png("ref.png");
  ASSERT_EQ(ref.w, 320);
  const auto rgb = [](const Image& img, int x, int y) {
    const size_t i = 3 * (static_cast<size_t>(y) * img.w + x);
    return std::vector<uint8_t>(img.px.begin() + i, img.px.begin() + i + 3);
  };
  EXPECT_NE(rgb(before, 262, 55), rgb(ref, 262, 55));  // inactive, then active bar colour
  for (int y = 0; y < 8 * 10; ++y)
    for (int x = 170; x < 260; ++x)  // clear of the menu and the pointer: line k + 1 moved up to line k
      ASSERT_EQ(rgb(ref, x, 61 + y), rgb(before, x, 69 + y)) << x << "," << y;
  const std::string want = readFile(run.out("ref.png"));
  int active = 0;
  for (const std::string& s : shots(run, "c", kClicks)) active += s == want;
  EXPECT_EQ(active, kClicks);
}

// '!' while the left button is held on the main menu's title bar (outside
// every label): the first label in list order, Instructions, takes it,
// whenever the key comes during the press.
TEST(MagazineInput, CommandKeyWhileHeldGoesToTheFirstLabelAtEveryDelay) {
  NEED_ISSUE();
  constexpr int kDelays = 101;
  std::string script = kPastIntro;
  for (int d = 0; d < kDelays; ++d) {
    script +=
        "click 20 23\nwait 100\nmove 20 4\npress left\nwait " + std::to_string(d) + "\nkey !\nwait 60\n";
    script += "release left\nwait 60\nshot ../out/k" + std::to_string(d) + ".png\n";
    if (d == 0) script += "vram ../out/first.png\n";
  }
  MagazineRun run("input-command-key");
  ASSERT_EQ(run.play(script + "quit\n"), 0) << run.err();
  MainScreen want;
  want.select(want.menu);
  want.show("Editorial        [Morvyn]", "kvxnews.txt");
  want.select(want.menu);
  want.show("Instructions  [Quorbeast]", "instruc.txt");
  want.select(want.menu);
  EXPECT_EQ(differences(run.png("first.png"), want.vram()), "");
  const std::vector<std::string> all = shots(run, "k", kDelays);
  for (int d = 1; d < kDelays; ++d) EXPECT_TRUE(all[d] == all[0]) << "delay " << d << " ms";
}

// Down typed while the left button is held on the menu's title bar (outside
// every label, so no turn takes a key), held on past the second a key waits
// for room: the buffer keeps 15 keystrokes, an arrow key one of them, and
// after the release the marker moves one row for each of them.
TEST(MagazineInput, DownsTypedDuringAHoldAllMoveTheMarker) {
  NEED_ISSUE();
  for (int downs : {12, 14}) {
    SCOPED_TRACE(downs);
    MagazineRun run("input-downs-held-" + std::to_string(downs));
    const std::string script = std::string(kPastIntro) + kOutside +
                               "key Esc\nwait 50\nmove 20 4\npress left\n" + "wait 50\n" +
                               repeat("key Down\nwait 50\n", downs) +
                               "wait 1500\nrelease left\nwait 200\nvram ../out/screen.png\nquit\n";
    ASSERT_EQ(run.play(script), 0) << run.err();
    MainScreen want;
    want.pressOutside();
    want.select(want.menu);
    want.marker(1 + downs);
    EXPECT_EQ(differences(run.png("screen.png"), want.vram()), "");
  }
}

TEST(MagazineInput, KeyRepeatTheWheelAndAClickWhosePressAndReleaseCameTogether) {
  NEED_ISSUE();
  {  // 40 Down keys at 30 a second scroll the article 40 lines.
    std::string script = kPastIntro;
    for (int i = 0; i < 40; ++i) script += "key Down\nwait 33.333\n";
    MagazineRun run("input-key-repeat");
    ASSERT_EQ(run.play(script + "wait 100\nvram ../out/screen.png\nquit\n"), 0) << run.err();
    MainScreen want;
    for (int i = 0; i < 40; ++i) want.article.lineMove(zelScroller::down, 0);
    EXPECT_EQ(differences(run.png("screen.png"), want.vram()), "");
  }
  {  // The wheel: three notches towards the reader, one away, as Down and Up.
    MagazineRun run("input-wheel");
    ASSERT_EQ(run.play(std::string(kPastIntro) +
                       "wheel -3\nwait 100\nwheel 1\nwait 100\nvram ../out/screen.png\nquit\n"),
              0)
        << run.err();
    MainScreen want;
    for (int i = 0; i < 2; ++i) want.article.lineMove(zelScroller::down, 0);
    EXPECT_EQ(differences(run.png("screen.png"), want.vram()), "");
  }
  {  // Press and release in the same instant on row 5: one click.
    MagazineRun run("input-click-together");
    ASSERT_EQ(run.play(std::string(kPastIntro) +
                       "move 20 53\npress left\nrelease left\nwait 200\nvram ../out/screen.png\nquit\n"),
              0)
        << run.err();
    MainScreen want;
    want.select(want.menu);
    want.show("Battle Bugs         [Ulm]", "bb.art");
    EXPECT_EQ(differences(run.png("screen.png"), want.vram()), "");
  }
}

// ---- The documentation's examples ------------------------------------------------

// Every script example in docs/ (a block fenced as kvr) runs from the issue's
// directory to its own quit, so none can go stale.
TEST(MagazineDocs, EveryScriptExampleRuns) {
  NEED_ISSUE();
  const std::vector<kvxtest::DocBlock> examples = kvxtest::docBlocks(KVX_SOURCE_DIR "/docs", "kvr");
  int n = 0;
  for (const kvxtest::DocBlock& e : examples) {
    const std::string name = fs::path(e.doc).stem().string() + "-" + std::to_string(++n);
    SCOPED_TRACE(name);
    const std::string dir = KVX_BINARY_DIR "/tests/magazine_runs/docs-" + name;
    fs::remove_all(dir);
    fs::copy(kIssue, dir, fs::copy_options::recursive);
    std::ofstream(dir + "/example.kvr") << e.text;
    EXPECT_EQ(kvxtest::run(kReplay, {"example.kvr"}, dir, "out.txt", "err.txt"), 0)
        << readFile(dir + "/err.txt");
  }
  EXPECT_GE(examples.size(), 1u);
}

// ---- Issue 2, built by kvx-issue ------------------------------------------------------

namespace {

const std::string kIssue2 = KVX_BINARY_DIR "/tests/issue2";

// The offset of a picture in issue 2's (or another built issue's)
// description, as the builder wrote it.
int32_t issue2Picture(const char* name, const std::string& issue = kIssue2) {
  zelLib lib((issue + "/kvx-mag.zar").c_str());
  char resource[] = "issue.txt";
  char* text = lib.loadToMem(resource);
  const std::string d = text ? text : "";
  delete[] text;
  const std::string key = std::string("picture ") + name + " ";
  const size_t at = d.find(key);
  return at == std::string::npos ? -1 : std::stoi(d.substr(at + key.size()));
}

// The main frequency of a recording's sound: its zero crossings over the
// frames that are not silent.
double pitch(const Wav& w) {
  size_t loud = 0, crossings = 0;
  int last = 0;
  for (size_t i = 0; i < w.frames(); ++i) {
    const int v = w.left(i);
    if (std::abs(v) < 200) continue;
    ++loud;
    if ((v < 0) != (last < 0)) ++crossings;
    last = v;
  }
  return loud ? crossings / 2.0 * w.rate / loud : 0;
}

}  // namespace

// Issue 2, made from UTF-8 texts, PNG pictures, WAV speech and MOD songs by
// the builder: its intro pictures with their speech, its menu of six rows,
// its articles by keys and mouse, and its two songs.
TEST(MagazineIssue2, PicturesSpeechMenuArticlesAndSongsOfTheBuiltIssue) {
  NEED_ISSUE();
  if (!fs::exists(kIssue2 + "/kvx-mag.zar")) GTEST_SKIP() << "issue 2 not built";
  const IssueScreen issue2 = {"KVX Two",
                              {{"\x10Welcome", 'W', 101},
                               {" Boxes & blocks", '!', 102},
                               {" Sounds", '!', 103},
                               {" \x9A"
                                "ber uns",
                                '!', 104},
                               {" Last words", '!', 105},
                               {" Goodbye", 'G', 16}},
                              "Welcome to issue 2",
                              "welcome.txt",
                              issue2Picture("background"),
                              kIssue2};
  MagazineRun run("issue2", kIssue2);
  ASSERT_EQ(
      run.play("record ../out/speech1.wav\nwait 400\nvram ../out/intro1.png\nkey Space\n"
               "record ../out/speech2.wav\nwait 400\nvram ../out/intro2.png\nstop-record\nkey Space\n"
               "wait 300\nvram ../out/main.png\n" +
               enterRow(2) + "vram ../out/boxes.png\n" + clickRow(4) + "vram ../out/about.png\n" + kOutside +
               "key 2\nrecord ../out/two.wav\nwait 700\nkey 1\nrecord ../out/one.wav\nwait 700\n"
               "stop-record\n" +
               clickRow(6) + "wait 300\nvram ../out/closing.png\nkey Space\n"),
      0)
      << run.err();
  EXPECT_EQ(run.err(), "");
  EXPECT_EQ(differences(run.png("intro1.png"), introPicture(issue2Picture("intro1"), kIssue2)), "");
  EXPECT_EQ(differences(run.png("intro2.png"), introPicture(issue2Picture("intro2"), kIssue2)), "");
  // The closing picture's palette (its stars move over it).
  EXPECT_EQ(run.png("closing.png").palette, introPicture(issue2Picture("closing"), kIssue2).palette);
  // The WAV files' tones spoken with the pictures: kvx-mag2 (660 Hz) with the
  // first, kvx-mag1 (440 Hz) with the second.
  EXPECT_NEAR(pitch(run.wav("speech1.wav")), 660, 33);
  EXPECT_NEAR(pitch(run.wav("speech2.wav")), 440, 22);

  MainScreen main(issue2);
  EXPECT_EQ(differences(run.png("main.png"), main.vram()), "");
  main.pressOutside();
  main.select(main.menu);
  main.marker(2);
  main.pressOutside();
  main.show("Boxes & Blocks    [Grafik]", "boxes.txt");
  EXPECT_EQ(differences(run.png("boxes.png"), main.vram()), "");
  main.select(main.menu);
  main.show(
      "\x9A"
      "ber uns      [Redaktion]",
      "about.txt");
  main.select(main.menu);
  EXPECT_EQ(differences(run.png("about.png"), main.vram()), "");

  // Song 2 plays the higher notes; switching back brings song 1.
  const Wav one = run.wav("one.wav"), two = run.wav("two.wav");
  EXPECT_GT(one.peak(), 1000);
  EXPECT_GT(two.peak(), 1000);
  EXPECT_GT(pitch(two), 1.5 * pitch(one));
}

// A maker's first issue: kvx-issue new, then kvx-issue build, then the
// magazine plays it through: the intro, the menu with its three rows and the
// first text, the second row's text, and Quit.
TEST(MagazineStarter, NewThenBuildPlaysThrough) {
  const std::string builder = KVX_BINARY_DIR "/kvx-issue";
  const std::string base = KVX_BINARY_DIR "/tests/magazine_runs/starter-source";
  fs::remove_all(base);
  fs::create_directories(base);
  ASSERT_EQ(kvxtest::run(builder, {"new", base + "/src"}), 0);
  ASSERT_EQ(kvxtest::run(builder, {"build", "--strict", base + "/src", base + "/built"}), 0);
  const IssueScreen starter = {"My Issue",
                               {{"\x10Welcome", '!', 1}, {" How it works", '!', 2}, {" Quit", 'Q', 16}},
                               "Welcome           [Editors]",
                               "welcome.txt",
                               issue2Picture("background", base + "/built"),
                               base + "/built"};
  MagazineRun run("starter", base + "/built");
  ASSERT_EQ(run.play(std::string(kPastIntro) + "vram ../out/main.png\n" + clickRow(2) +
                     "vram ../out/making.png\n" + clickRow(3) + "wait 300\nkey Space\n"),
            0)
      << run.err();
  EXPECT_EQ(run.err(), "");
  MainScreen main(starter);
  EXPECT_EQ(differences(run.png("main.png"), main.vram()), "");
  main.select(main.menu);
  main.show("How it works      [Editors]", "making.txt");
  main.select(main.menu);
  EXPECT_EQ(differences(run.png("making.png"), main.vram()), "");
}

// The build's summary gives the '+' mode's figure at the menu (within the
// 1 KB its estimate allows) and the least at any time, which for these
// issues is at the start, the intro's speech still held.
TEST(MagazineStarter, SummaryGivesTheFreeMemoryFigure) {
  const std::string builder = KVX_BINARY_DIR "/kvx-issue";
  const std::string base = KVX_BINARY_DIR "/tests/magazine_runs/free-memory-summary";
  fs::remove_all(base);
  fs::create_directories(base);
  ASSERT_EQ(kvxtest::run(builder, {"new", base + "/starter"}), 0);
  const struct {
    const char* name;
    std::string source, with;
  } issues[] = {
      {"starter", base + "/starter", ""},
      {"issue2", KVX_SOURCE_DIR "/tests/data/issue2", ""},
      {"issue1", KVX_SOURCE_DIR "/content", KVX_BINARY_DIR "/content"},
  };
  for (const auto& i : issues) {
    SCOPED_TRACE(i.name);
    const std::string built = base + "/built-" + i.name, summary = built + ".txt";
    std::vector<std::string> args{"build"};
    if (!i.with.empty()) args.insert(args.end(), {"--with", i.with});
    args.insert(args.end(), {i.source, built});
    ASSERT_EQ(kvxtest::run(builder, args, "", summary), 0);
    const std::string text = readFile(summary);
    const std::string lead = "  free memory (the + figure): about ";
    const size_t at = text.find(lead);
    ASSERT_NE(at, std::string::npos) << text;
    long menu = 0, least = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at + lead.size(), "%ld bytes at the menu, %ld at the least", &menu,
                          &least),
              2)
        << text;
    MagazineRun run(std::string("free-memory-") + i.name, built);
    ASSERT_EQ(run.play(std::string(kPastIntro) + "vram ../out/menu.png\nquit\n", "+"), 0) << run.err();
    const std::string line = readLine(run.png("menu.png"), 2, 180, 24, "Free Mm:0123456789 ");
    const long shown = std::stol(line.substr(10));
    // The counter counts the program's own blocks, so with 32-bit pointers
    // (the web edition's) the magazine holds up to about 2 KB less.
    EXPECT_NEAR(menu, shown, sizeof(void*) == 8 ? 1024 : 2048) << line;
    EXPECT_LT(least, shown);
  }
}

// A place kept for a restart that the rebuilt menu no longer has (rows 5
// and 7 of a menu of three) opens past the intro at the start's text, with
// what is still there kept (the menu on top); a file that holds no place
// is a start as any other, with the intro.
TEST(MagazineStarter, AKeptPlaceTheMenuNoLongerHasOpensAtTheStart) {
  const std::string builder = KVX_BINARY_DIR "/kvx-issue";
  const std::string base = KVX_BINARY_DIR "/tests/magazine_runs/starter-place";
  fs::remove_all(base);
  fs::create_directories(base);
  ASSERT_EQ(kvxtest::run(builder, {"new", base + "/src"}), 0);
  ASSERT_EQ(kvxtest::run(builder, {"build", "--quiet", base + "/src", base + "/built"}), 0);
  const struct {
    const char* kept;
    std::string script;
    bool menuOnTop;
  } cases[] = {
      {"article 7 marker 5 at 5 mode 1 top 1 active 1\n", "wait 200\n", true},
      {"no place\n", kPastIntro, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    const std::string place = base + "/place";
    std::ofstream(place) << c.kept;
    MagazineRun run("starter-place-run", base + "/built");
    kvxtest::setEnv("KVX_MAG_RESUME", place.c_str());
    const int status = run.play(c.script + "vram ../out/main.png\nquit\n");
    kvxtest::setEnv("KVX_MAG_RESUME", nullptr);
    ASSERT_EQ(status, 0) << run.err();
    MainScreen main({"My Issue",
                     {{"\x10Welcome", '!', 1}, {" How it works", '!', 2}, {" Quit", 'Q', 16}},
                     "Welcome           [Editors]",
                     "welcome.txt",
                     issue2Picture("background", base + "/built"),
                     base + "/built"});
    if (c.menuOnTop) main.select(main.menu);
    EXPECT_EQ(differences(run.png("main.png"), main.vram()), "");
  }
}

// kvx-issue run --watch: the magazine (here the replay host with a script)
// runs on the built issue and the reader opens the second row's article; an
// article changed under the running watcher is rebuilt, and the restarted
// magazine opens past the intro at that article, with the new text, the
// screen as the reader left it.
#ifndef _WIN32
TEST(MagazineStarter, RunWatchShowsAChangedArticleWhereTheReaderWas) {
  const std::string builder = KVX_BINARY_DIR "/kvx-issue";
  const std::string base = KVX_BINARY_DIR "/tests/magazine_runs/starter-watch";
  fs::remove_all(base);
  fs::create_directories(base + "/out");
  ASSERT_EQ(std::system(("'" + builder + "' new '" + base + "/src' > /dev/null").c_str()), 0);
  const std::string shown = base + "/out/main.png";
  // The first start passes the intro and opens row 2; a restart only shows
  // the screen (the file started tells them apart).
  std::ofstream(base + "/first.kvr") << kPastIntro << clickRow(2) << "vram " << shown << "\n";
  std::ofstream(base + "/again.kvr") << "wait 200\nvram " << shown << "\n";
  const std::string started = "'" + base + "/started'";
  std::ofstream(base + "/show.sh") << "if [ -e " << started << " ]; then s=again; else s=first; touch "
                                   << started << "; fi\nexec '" << kReplay << "' \"" << base
                                   << "/$s.kvr\" 2>/dev/null\n";
  std::fflush(nullptr);
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    ::setenv("KVX_ISSUE_CACHE", (base + "/cache").c_str(), 1);
    const std::string program = "sh '" + base + "/show.sh'";
    const std::string log = base + "/watch.log";
    std::freopen(log.c_str(), "w", stderr);
    ::execl(builder.c_str(), builder.c_str(), "run", "--watch", "--program", program.c_str(),
            (base + "/src").c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  // The watcher ends with the test, however the test ends.
  const std::unique_ptr<const pid_t, void (*)(const pid_t*)> ending(&watcher, [](const pid_t* pid) {
    if (::kill(*pid, SIGTERM) == 0) ::waitpid(*pid, nullptr, 0);
  });
  // Waits (up to a deadline, not a measure) for the magazine's screen.
  const auto screenShown = [&shown] {
    for (int i = 0; i < 600 && !fs::exists(shown); ++i) ::usleep(50000);
    ::usleep(200000);  // the PNG written whole
    return fs::exists(shown);
  };
  const auto modelIn = [&base]() -> std::string {
    for (const auto& e : fs::directory_iterator(base + "/cache")) return (e.path() / "issue").string();
    return "";
  };
  ASSERT_TRUE(screenShown()) << readFile(base + "/watch.log");
  const std::string issue = modelIn();
  const auto expected = [&issue] {
    const IssueScreen starter = {"My Issue",
                                 {{"\x10Welcome", '!', 1}, {" How it works", '!', 2}, {" Quit", 'Q', 16}},
                                 "Welcome           [Editors]",
                                 "welcome.txt",
                                 issue2Picture("background", issue),
                                 issue};
    MainScreen main(starter);
    main.select(main.menu);
    main.show("How it works      [Editors]", "making.txt");
    main.select(main.menu);
    return main.vram();
  };
  EXPECT_EQ(differences(readPng(shown), expected()), "");
  const std::string before = readFile(issue + "/kvx-mag.zar");
  fs::remove(shown);
  const std::string article = base + "/src/articles/making.txt";
  std::string text = readFile(article);
  text.insert(0, "CHANGED WHILE WATCHED\n");
  std::ofstream(article, std::ios::binary) << text;
  ASSERT_TRUE(screenShown()) << readFile(base + "/watch.log");
  EXPECT_NE(readFile(issue + "/kvx-mag.zar"), before) << "rebuilt";
  EXPECT_EQ(differences(readPng(shown), expected()), "");
  ::kill(watcher, SIGTERM);
  int status = 0;
  ::waitpid(watcher, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
#endif  // the watcher started and stopped with fork and a signal
