// The window host: its pure pieces by table, and a smoke run under Xvfb.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host_window.h"
#include "kvxtest.h"

using namespace kvx::window;

namespace kvx::window {
void PrintTo(const Viewport& v, std::ostream* os) { *os << v.x << "," << v.y << " " << v.w << "x" << v.h; }
void PrintTo(const Upscale& u, std::ostream* os) { *os << u.fx << "x" << u.fy; }
void PrintTo(const Rect& r, std::ostream* os) { *os << r.x << "," << r.y << " " << r.w << "x" << r.h; }
}  // namespace kvx::window

TEST(WindowLayout, LetterboxIsTheLargestCentred4To3) {
  struct Case {
    int w, h;
    Viewport v;
  } cases[] = {
      {960, 720, {0, 0, 960, 720}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {800, 800, {0, 100, 800, 600}},
      {320, 240, {0, 0, 320, 240}},
      {1001, 750, {0, 0, 1000, 750}},
      {641, 481, {0, 0, 641, 480}},
      {100, 10, {43, 0, 13, 10}},
      {0, 720, {}},
      {-5, 5, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(letterbox(c.w, c.h), c.v) << c.w << "x" << c.h;
}

TEST(WindowLayout, UpscaleUsesTheLargestWholeFactorPerAxis) {
  struct Case {
    Viewport v;
    Upscale u;
  } cases[] = {
      {{0, 0, 960, 720}, {3, 3}},    // 960 x 600, then smoothly to 960 x 720
      {{0, 0, 1440, 1080}, {4, 5}},  // 1280 x 1000
      {{0, 0, 320, 240}, {1, 1}},    {{0, 0, 200, 150}, {1, 1}},
      {{0, 0, 2880, 2160}, {9, 10}}, {{0, 0, 40000, 30000}, {16, 16}},
  };
  for (const Case& c : cases) EXPECT_EQ(upscaleFor(c.v), c.u) << c.v.w << "x" << c.v.h;
}

TEST(WindowMouse, MappedThroughTheViewportIntoThePicture) {
  const Viewport v{240, 0, 1440, 1080};  // 1920 x 1080 window
  struct Case {
    int wx, wy;
    bool inside;
    int x, y;
  } cases[] = {
      {240, 0, true, 0, 0},        {1679, 1079, true, 319, 199}, {245, 6, true, 1, 1},
      {244, 5, true, 0, 0},        {960, 540, true, 160, 100},   {239, 500, false, 0, 92},
      {1680, 500, false, 319, 92}, {-100, -100, false, 0, 0},    {5000, 5000, false, 319, 199},
  };
  for (const Case& c : cases) {
    int x = -1, y = -1;
    EXPECT_EQ(windowToScreen(v, c.wx, c.wy, x, y), c.inside) << c.wx << "," << c.wy;
    EXPECT_EQ(x, c.x) << c.wx << "," << c.wy;
    EXPECT_EQ(y, c.y) << c.wx << "," << c.wy;
  }
}

TEST(WindowKeys, SdlKeysToConsoleCodes) {
  struct Case {
    SDL_Keycode sym;
    uint16_t mod;
    int count, c0, c1;
  } cases[] = {
      {SDLK_RETURN, 0, 1, 13, 0},
      {SDLK_KP_ENTER, 0, 1, 13, 0},
      {SDLK_ESCAPE, 0, 1, 27, 0},
      {SDLK_BACKSPACE, 0, 1, 8, 0},
      {SDLK_TAB, KMOD_LSHIFT, 1, 9, 0},
      {SDLK_UP, 0, 2, 0, 72},
      {SDLK_DOWN, 0, 2, 0, 80},
      {SDLK_LEFT, 0, 2, 0, 75},
      {SDLK_RIGHT, 0, 2, 0, 77},
      {SDLK_PAGEUP, 0, 2, 0, 73},
      {SDLK_PAGEDOWN, 0, 2, 0, 81},
      {SDLK_HOME, 0, 2, 0, 71},
      {SDLK_END, 0, 2, 0, 79},
      {SDLK_INSERT, 0, 2, 0, 82},
      {SDLK_DELETE, 0, 2, 0, 83},
      {SDLK_F1, 0, 2, 0, 59},
      {SDLK_F10, 0, 2, 0, 68},
      {SDLK_F11, 0, 2, 0, 133},
      {SDLK_F12, 0, 2, 0, 134},
      {SDLK_a, KMOD_LCTRL, 1, 1, 0},
      {SDLK_z, KMOD_RCTRL, 1, 26, 0},
      {SDLK_KP_8, 0, 2, 0, 72},
      {SDLK_KP_3, 0, 2, 0, 81},
      {SDLK_KP_PERIOD, 0, 2, 0, 83},
      {SDLK_KP_8, KMOD_NUM, 0, 0, 0},             // Num Lock: the digit comes as text
      {SDLK_a, 0, 0, 0, 0},                       // printable: text input
      {SDLK_a, KMOD_LCTRL | KMOD_RALT, 0, 0, 0},  // AltGr types text
      {SDLK_RETURN, KMOD_LALT, 0, 0, 0},          // Alt+Enter: fullscreen, no code
      {SDLK_LSHIFT, KMOD_LSHIFT, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const kvx::KeyCodes k = keyToCodes(c.sym, c.mod);
    EXPECT_EQ(k.count, c.count) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    if (k.count >= 1) {
      EXPECT_EQ(k.code[0], c.c0) << SDL_GetKeyName(c.sym);
    }
    if (k.count == 2) {
      EXPECT_EQ(k.code[1], c.c1) << SDL_GetKeyName(c.sym);
    }
  }
  EXPECT_TRUE(isFullscreenToggle(SDLK_RETURN, KMOD_RALT));
  EXPECT_FALSE(isFullscreenToggle(SDLK_RETURN, 0));
}

TEST(WindowKeys, WheelNotchesAreCursorKeyPresses) {
  struct Case {
    int notches, presses, scan;
  } cases[] = {{0, 0, 0},   {1, 1, 72},        {3, 3, 72},        {-1, 1, 80},
               {-2, 2, 80}, {100000, 100, 72}, {-100000, 100, 80}};
  for (const Case& c : cases) {
    const kvx::WheelKeys w = kvx::wheelToKeys(c.notches);
    EXPECT_EQ(w.presses, c.presses) << c.notches;
    if (c.presses) {
      EXPECT_EQ(w.scan, c.scan) << c.notches;
    }
  }
}

TEST(WindowKeys, TextInputInTheConsoleCodePage) {
  EXPECT_EQ(textToCodes("a"), std::vector<uint8_t>{'a'});
  EXPECT_EQ(textToCodes("Hi %"), (std::vector<uint8_t>{'H', 'i', ' ', '%'}));
  EXPECT_EQ(textToCodes("\xc3\xa4\xc3\x9f\xc3\x9c"), (std::vector<uint8_t>{132, 225, 154}));  // ä ß Ü
  EXPECT_EQ(textToCodes("\xe2\x82\xac"), std::vector<uint8_t>{});  // € is not there
  EXPECT_EQ(textToCodes("\xff"), std::vector<uint8_t>{});          // not UTF-8
  EXPECT_EQ(textToCodes(nullptr), std::vector<uint8_t>{});
}

namespace {
std::vector<uint32_t> testFrame(uint32_t seed) {
  std::vector<uint32_t> f(320 * 200);
  for (uint32_t& p : f) p = 0xff000000u | ((seed = seed * 22695477u + 1u) >> 8);
  return f;
}
// A fresh scaler's whole output for the frame.
std::vector<uint32_t> scaled(const kvx::window::Viewport& v, const std::vector<uint32_t>& frame) {
  kvx::window::Scaler s;
  s.setViewport(v);
  std::vector<uint32_t> out(static_cast<size_t>(v.w) * v.h);
  std::vector<kvx::window::Rect> written;
  s.scale(frame.data(), {}, out.data(), v.w, written);
  return out;
}
}  // namespace

// Sharp where the factors are whole: at 1600 x 1200 (5 x 6) every output
// pixel is its source pixel; at 960 x 720 every column is, and each row is a
// source row or a blend of two neighbours, most of them copies.
// The event that ends a wait leaves SDL's queue and is held for the next
// read, in the order the events came; left on SDL's queue, it would end
// every later wait at once.
TEST(WindowClock, TheEventThatEndsAWaitIsHeldNotLeftQueued) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  auto push = [](int code) {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    e.user.code = code;
    SDL_PushEvent(&e);
  };
  SdlClock clock;
  push(7);
  push(8);
  clock.waitForInput(60000000);  // ends at once: events are there
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);  // 8 alone
  SDL_Event got{};
  ASSERT_TRUE(clock.nextEvent(got));
  EXPECT_EQ(got.user.code, 7);
  ASSERT_TRUE(clock.nextEvent(got));
  EXPECT_EQ(got.user.code, 8);
  EXPECT_FALSE(clock.nextEvent(got));
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(WindowScaler, WholeFactorsAreNearestAndTheRestBlendsTwoRows) {
  using kvx::window::Scaler;
  const std::vector<uint32_t> f = testFrame(7);
  const std::vector<uint32_t> big = scaled({0, 0, 1600, 1200}, f);
  for (int y = 0; y < 1200; y += 7)
    for (int x = 0; x < 1600; x += 3) ASSERT_EQ(big[y * 1600 + x], f[(y / 6) * 320 + x / 5]) << x << "," << y;
  const std::vector<uint32_t> out = scaled({0, 0, 960, 720}, f);
  int copies = 0;
  for (int y = 0; y < 720; ++y) {
    const uint32_t* row = out.data() + y * 960;
    int sameAs = -1;
    for (int j = 0; j < 200 && sameAs < 0; ++j) {
      bool same = true;
      for (int x = 0; x < 960 && same; ++x) same = row[x] == f[j * 320 + x / 3];
      if (same) sameAs = j;
    }
    if (sameAs >= 0) {
      ++copies;
      EXPECT_EQ(sameAs, y * 200 / 720) << y;
    }
  }
  EXPECT_GE(copies, 720 * 3 / 5);
}

// The rectangles around the changed pixels: joined within a band of rows
// when close, apart when not or in another band.
TEST(WindowScaler, ChangedPixelsGiveFewTightRectangles) {
  using kvx::window::Rect;
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> pixels;  // (x, y) changed
    std::vector<Rect> want;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"one pixel", {{5, 9}}, {{5, 9, 1, 1}}},
      {"7 columns apart: joined", {{10, 3}, {18, 3}}, {{10, 3, 9, 1}}},
      {"8 columns apart: two", {{10, 3}, {19, 3}}, {{10, 3, 1, 1}, {19, 3, 1, 1}}},
      {"top and bottom row of a band", {{0, 16}, {2, 23}}, {{0, 16, 3, 8}}},
      {"two bands", {{319, 7}, {319, 8}}, {{319, 7, 1, 1}, {319, 8, 1, 1}}},
      {"two runs, each its own rows", {{0, 0}, {100, 5}}, {{0, 0, 1, 1}, {100, 5, 1, 1}}},
  };
  const std::vector<uint32_t> before = testFrame(3);
  std::vector<Rect> got;
  for (const Case& c : cases) {
    std::vector<uint32_t> after = before;
    for (auto [x, y] : c.pixels) after[y * 320 + x] ^= 1;
    kvx::window::changedRects(before.data(), after.data(), got);
    EXPECT_EQ(got, c.want) << c.what;
  }
  kvx::window::changedRects(before.data(), testFrame(4).data(), got);
  EXPECT_EQ(got.size(), 25u);  // a change everywhere: one per band
  for (const Rect& r : got) EXPECT_EQ(r.w * r.h, 320 * 8);
}

// A starfield's worth of scattered changes: the rectangles cover every
// changed pixel; scaling only them gives what scaling everything gives; and
// every output pixel that differs from the last output lies in a rectangle
// written, so what is sent is all that changed. Viewports with blended rows
// and columns, and one smaller than the picture.
TEST(WindowScaler, ChangedRectanglesOnlyMatchAFullScale) {
  using kvx::window::Rect;
  using kvx::window::Scaler;
  for (const kvx::window::Viewport v :
       {kvx::window::Viewport{0, 0, 960, 720}, {0, 0, 1001, 750}, {0, 0, 333, 249}, {0, 0, 2560, 1600}}) {
    SCOPED_TRACE(v.w);
    std::vector<uint32_t> f = testFrame(1);
    Scaler s;
    s.setViewport(v);
    std::vector<uint32_t> out(static_cast<size_t>(v.w) * v.h);
    std::vector<Rect> written;
    s.scale(f.data(), {}, out.data(), v.w, written);
    const std::vector<Rect> whole{{0, 0, v.w, v.h}};
    EXPECT_EQ(written, whole);  // the first scale: all of it
    std::vector<uint32_t> g = f;
    uint32_t seed = 5;
    for (int star = 0; star < 300; ++star) {
      seed = seed * 22695477u + 1u;
      const int x = static_cast<int>(seed >> 8) % 320, y = static_cast<int>(seed >> 20) % 200;
      g[y * 320 + x] ^= 0x00ffffffu;
      if (x < 319) g[y * 320 + x + 1] ^= 0x0000ff00u;
    }
    std::vector<Rect> changed;
    kvx::window::changedRects(f.data(), g.data(), changed);
    std::vector<bool> covered(320 * 200);
    for (const Rect& r : changed)
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) covered[y * 320 + x] = true;
    for (int i = 0; i < 320 * 200; ++i) ASSERT_TRUE(f[i] == g[i] || covered[i]) << i % 320 << "," << i / 320;
    EXPECT_LT(changed.size(), 300u);
    const std::vector<uint32_t> last = out;
    s.scale(g.data(), changed, out.data(), v.w, written);
    const std::vector<uint32_t> want = scaled(v, g);
    ASSERT_TRUE(out == want);
    std::vector<bool> sent(out.size());
    for (const Rect& r : written)
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) sent[static_cast<size_t>(y) * v.w + x] = true;
    for (size_t i = 0; i < out.size(); ++i)
      ASSERT_TRUE(out[i] == last[i] || sent[i]) << i % v.w << "," << i / v.w;
  }
}

namespace {
// Runs one of the window-host scripts (tests/NAME.sh BUILD WORK [ARGS]) in a
// fresh work folder; its status, and its log for the failure message.
int runWindowScript(const std::string& name, const std::string& args, std::string& log) {
  const std::string script = std::string(KVX_SOURCE_DIR) + "/tests/" + name + ".sh";
  const std::string dir = std::string(KVX_BINARY_DIR) + "/tests/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string cmd =
      "bash " + script + " " + KVX_BINARY_DIR + " " + dir + " " + args + " > " + dir + "/log 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(dir + "/log");
  log.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return rc;
}
}  // namespace

// Runs the window host under Xvfb with the kit demonstration, checks that a
// 960 x 720 window opened and shows the picture kvx-replay renders, that an
// idle magazine stays well under a core, and that a magazine whose window is
// closed ends at once though its audio output would take seconds to close.
// Skipped where Xvfb is missing.
TEST(WindowSmoke, OpensAWindowUnderXvfb) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  std::string log;
  EXPECT_EQ(runWindowScript("window_smoke", "", log), 0) << log;
}

// Real X input under Xvfb (xdotool): 200 clicks on the inactive article
// window each leave it active, and a press and release sent together on a
// menu entry open the article; the frames match what kvx-replay renders. A
// '+' run presents nothing while nothing changes.
TEST(WindowInput, ClicksFromXdotoolAllLand) {
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  std::string log;
  EXPECT_EQ(runWindowScript("window_clicks", "200", log), 0) << log;
}

// Real time under a moving pointer (xdotool jiggling it 200 times a second):
// the starfield's frames a second and the lines a hold on the article
// window's bottom frame scrolls stay within 10 % of the rates with the
// pointer still.
TEST(WindowInput, RealTimeHoldsWhileThePointerMoves) {
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  std::string log;
  EXPECT_EQ(runWindowScript("window_pacing", "", log), 0) << log;
}

// The X server going away under a running magazine ends it at once with
// status 1 and one line, rather than leaving it in SDL's shutdown or letting
// Xlib print its own. Skipped where Xvfb is missing.
TEST(WindowStart, LostDisplayEndsWithOneLine) {
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Xvfb or xwininfo is not installed";
  if (!std::filesystem::exists(std::string(KVX_BINARY_DIR) + "/issue/kvx-mag.zar"))
    GTEST_SKIP() << "the issue is not built";
  std::string log;
  EXPECT_EQ(runWindowScript("window_lost", "", log), 0) << log;
}

// kvx-mag without a display it can show a window on ends at once with
// status 1 and one line, instead of running unseen (SDL falls back to its
// offscreen driver). Started from a folder without an issue, it first finds
// the issue beside it; a folder --issue names that does not exist ends it
// before any display is tried.
TEST(WindowStart, NoUsableDisplayOrIssueEndsWithOneLine) {
  const std::string mag = std::string(KVX_BINARY_DIR) + "/kvx-mag";
  if (!std::filesystem::exists(mag) ||
      !std::filesystem::exists(std::string(KVX_BINARY_DIR) + "/issue/kvx-mag.zar"))
    GTEST_SKIP() << "kvx-mag or its issue is not built";
  const std::string dir = std::string(KVX_BINARY_DIR) + "/tests/window_start";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/empty");
  const std::string kWhatToDo =
      ": start it in a desktop session or set DISPLAY to a running X server (kvx-replay runs the magazine "
      "without a "
      "display)\n";
  // Nor Wayland, nor a driver chosen on purpose.
  const std::string kNoDisplay = "env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER ";
  struct Case {
    const char* name;
    std::string env;
    std::string options;
    int status;
    std::string err;
  } cases[] = {
      {"display-unset", kNoDisplay + "-u DISPLAY", "", 1,
       "kvx-mag: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)" + kWhatToDo},
      {"display-wrong", kNoDisplay + "DISPLAY=:99999", "", 1,
       "kvx-mag: cannot open the window on display :99999 (no display answers there)" + kWhatToDo},
      {"speaker-mode-display-wrong", kNoDisplay + "DISPLAY=:99999", "p", 1,
       "kvx-mag: cannot open the window on display :99999 (no display answers there)" + kWhatToDo},
      {"issue-missing", kNoDisplay + "DISPLAY=:99999", "--issue /nonexistent-kvx-issue", 1,
       "kvx-mag: the issue folder /nonexistent-kvx-issue does not exist: name the folder that holds "
       "kvx-mag.zar "
       "with --issue DIR\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A run that hangs fails through timeout's status instead of blocking.
    const std::string cmd = "cd '" + dir + "/empty' && " + c.env + " timeout 20 '" + mag + "' " + c.options +
                            " > ../out.txt 2> ../err.txt";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, c.status);
    EXPECT_EQ(kvxtest::readFile(dir + "/err.txt"), c.err);
    EXPECT_EQ(kvxtest::readFile(dir + "/out.txt"), "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/empty"));
}

// --help and --version answer on stdout without looking for an issue or a
// display.
TEST(WindowStart, HelpAndVersion) {
  const std::string mag = std::string(KVX_BINARY_DIR) + "/kvx-mag";
  if (!std::filesystem::exists(mag)) GTEST_SKIP() << "kvx-mag is not built";
  const std::string dir = std::string(KVX_BINARY_DIR) + "/tests/window_help";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const std::string cmd =
        "cd '" + dir + "' && env -u DISPLAY timeout 20 '" + mag + "' " + option + " p > out.txt 2> err.txt";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 0);
    const std::string out = kvxtest::readFile(dir + "/out.txt");
    EXPECT_EQ(
        out.rfind(std::string(option) == "--help" ? "usage: kvx-mag [--issue DIR] [p | +]\n" : "kvx-mag ", 0),
        0u)
        << out;
    EXPECT_EQ(kvxtest::readFile(dir + "/err.txt"), "");
  }
}

// Each program says how it starts, each host adds its part, and the build
// names each executable: the usage line and the first line of --help, and
// a usage error, for the two programs on the two native hosts.
TEST(WindowStart, EachProgramNamesItselfOnEachHost) {
  const std::string dir = std::string(KVX_BINARY_DIR) + "/tests/window_names";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string kMagArgs = ": p for speaker mode, + for the free memory.\n";
  const std::string kReplayHow = " headless on a script of input (docs/replay.md)";
  const std::string kDemo = "Shows the graphics kit's and the GUI library's demonstration";
  struct Case {
    const char* program;
    const char* args;
    int status;
    std::string out;  // how stdout begins
    std::string err;
  } cases[] = {
      {"kvx-mag", "--help", 0,
       "usage: kvx-mag [--issue DIR] [p | +]\nReads KVX Magazine in a window" + kMagArgs, ""},
      {"kvx-replay", "--help", 0,
       "usage: kvx-replay [--issue DIR] SCRIPT [p | +]\nReads KVX Magazine" + kReplayHow + kMagArgs, ""},
      {"kvx-replay", "", 2, "", "usage: kvx-replay [--issue DIR] SCRIPT [p | +]\n"},
      {"kvx-demo", "--help", 0, "usage: kvx-demo\n" + kDemo + " in a window.\n\n  --help ", ""},
      {"kvx-demo", "--issue .", 2, "", "kvx-demo: unknown option --issue (see kvx-demo --help)\n"},
      {"kvx-demo-replay", "--help", 0,
       "usage: kvx-demo-replay SCRIPT\n" + kDemo + kReplayHow + ".\n\n  --help ", ""},
      {"kvx-demo-replay", "", 2, "", "usage: kvx-demo-replay SCRIPT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    const std::string cmd = "cd '" + dir + "' && env -u DISPLAY timeout 20 '" + KVX_BINARY_DIR + "/" +
                            c.program + "' " + c.args + " > out.txt 2> err.txt";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, c.status);
    const std::string out = kvxtest::readFile(dir + "/out.txt");
    EXPECT_EQ(out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(kvxtest::readFile(dir + "/err.txt"), c.err);
  }
}
