// The headless replay host: the script parser by table, the host's handling
// of input and virtual time, and whole runs of the demonstration program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "byteorder.h"
#include "conio.h"
#include "host_replay.h"
#include "kvxtest.h"
#include "machine.h"
#include "xkit.h"

using kvx::replay::Command;
using kvx::replay::parseScript;

namespace {

// Turns one parsed command into text, so that the tables below can compare whole scripts as plain
// strings. A kind without a case of its own would come out as empty text, so a new command needs
// one here before a table can test it.
std::string describe(const Command& c) {
  std::ostringstream o;
  switch (c.kind) {
    case Command::keys:
      o << "keys";
      // The codes are bytes, which a stream would print as characters; int makes Enter appear as
      // 13 and Up as "0 72".
      for (uint8_t b : c.codes) o << ' ' << int{b};
      break;
    case Command::move:
      o << "move " << c.x << ' ' << c.y;
      break;
    case Command::press:
      o << "press " << c.button;
      break;
    case Command::release:
      o << "release " << c.button;
      break;
    case Command::wait:
      o << "wait " << c.us << "us";
      break;
    case Command::shot:
      o << "shot " << c.path;
      break;
    case Command::vram:
      o << "vram " << c.path;
      break;
    case Command::quit:
      o << "quit";
      break;
    case Command::record:
      o << "record " << c.path;
      break;
    case Command::stopRecord:
      o << "stop-record";
      break;
  }
  return o.str();
}

std::string describe(const std::string& script) {
  const kvx::replay::Script s = parseScript(script);
  if (!s.ok()) return "error " + std::to_string(s.errorLine) + ": " + s.error;
  std::string out;
  for (const Command& c : s.commands) out += (out.empty() ? "" : "; ") + describe(c);
  return out;
}

using kvxtest::readFile;

}  // namespace

// Some commands expand while parsing. A click becomes a move, a press, 40 ms held, a release and
// 40 ms of pause; "wheel 2" becomes two presses of cursor up. Waits are kept in whole
// microseconds, so three decimals lose nothing: 2.125 ms is 2125 us. The longest wait is
// 86400000000 us, more than 32 bits hold.
TEST(ReplayScript, Commands) {
  struct Case {
    const char* script;
    const char* parsed;
  } cases[] = {
      {"key Enter", "keys 13"},
      {"key esc\nkey TAB\nkey Backspace\nkey Space", "keys 27; keys 9; keys 8; keys 32"},
      {"key Up\nkey Down\nkey Left\nkey Right", "keys 0 72; keys 0 80; keys 0 75; keys 0 77"},
      {"key PgUp\nkey PgDn\nkey Home\nkey End\nkey Ins\nkey Del",
       "keys 0 73; keys 0 81; keys 0 71; keys 0 79; keys 0 82; keys 0 83"},
      {"key F1\nkey F10\nkey F11\nkey F12", "keys 0 59; keys 0 68; keys 0 133; keys 0 134"},
      {"key a\nkey A\nkey %\nkey #", "keys 97; keys 65; keys 37; keys 35"},
      {"key Ctrl+C\nkey \xc3\xa4", "keys 3; keys 132"},
      {"type Hi  %s", "keys 72; keys 105; keys 32; keys 32; keys 37; keys 115"},
      {"type  x", "keys 32; keys 120"},  // text starts after one space
      {"code 0 72\ncode 200", "keys 0 72; keys 200"},
      {"move 10 -3\npress left\nrelease right", "move 10 -3; press 1; release 2"},
      {"click 5 6", "move 5 6; press 1; wait 40000us; release 1; wait 40000us"},
      {"wheel 2\nwheel -1", "keys 0 72; keys 0 72; keys 0 80"},
      {"click 5 6 right", "move 5 6; press 2; wait 40000us; release 2; wait 40000us"},
      {"wait 0\nwait 86400000", "wait 0us; wait 86400000000us"},
      {"wait 1.5\nwait 0.007\nwait 2.125\nwait 86399999.999",
       "wait 1500us; wait 7us; wait 2125us; wait 86399999999us"},
      {"shot out/a b.png\nvram v.png  ", "shot out/a b.png; vram v.png"},
      {"record m.wav\nstop-record\nquit", "record m.wav; stop-record; quit"},
      {"# comment\n\n   \t\n  key Esc  \r\n", "keys 27"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.script), c.parsed) << c.script;
}

TEST(ReplayScript, ErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"jump 3", "error 1: unknown command 'jump'"},
      {"key Esc\nkey Blah", "error 2: unknown key 'Blah'"},
      {"key", "error 1: key needs a name or a character"},
      {"type", "error 1: type needs text"},
      {"key \xe2\x82\xac", "error 1: character U+8364 has no console code"},
      {"type a\xff", "error 1: text is not UTF-8"},
      {"move 1", "error 1: wants X Y"},
      {"move 1 2 3", "error 1: unexpected '3'"},
      {"move 99999 1", "error 1: wants X Y"},
      {"press middle", "error 1: wants left or right"},
      {"wait -1", "error 1: wait wants milliseconds, 0 to 86400000, with up to three decimals"},
      {"wait 5ms", "error 1: wait wants milliseconds, 0 to 86400000, with up to three decimals"},
      {"wheel 0", "error 1: wheel wants notches, 1 to 100 away from the reader or -1 to -100 towards"},
      {"wheel 101", "error 1: wheel wants notches, 1 to 100 away from the reader or -1 to -100 towards"},
      {"wheel up", "error 1: wheel wants notches, 1 to 100 away from the reader or -1 to -100 towards"},
      {"wait 1.2345", "error 1: wait wants milliseconds, 0 to 86400000, with up to three decimals"},
      {"wait 1.-5", "error 1: wait wants milliseconds, 0 to 86400000, with up to three decimals"},
      {"wait 86400000.001", "error 1: wait wants milliseconds, 0 to 86400000, with up to three decimals"},
      {"wait 86400001", "error 1: wait wants milliseconds, 0 to 86400000, with up to three decimals"},
      {"shot", "error 1: wants a file name"},
      {"quit now", "error 1: unexpected 'now'"},
      {"code 256", "error 1: code wants numbers 0 to 255"},
      {"code 1 2 3", "error 1: code takes one or two numbers"},
      {"code", "error 1: code takes one or two numbers"},
      {"key a\n\nclick 1 x", "error 3: wants X Y"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.script), c.error) << c.script;
}

TEST(ReplayScript, NoInputCrashesTheParser) {
  // A few hostile shapes; the fuzzer covers the rest.
  std::string nul("key \0", 5);
  // The explicit length of 5 keeps the zero byte in the string; built from the literal alone, the
  // script would end after the blank.
  EXPECT_FALSE(parseScript(nul).ok());
  EXPECT_TRUE(parseScript(std::string(100000, '\n')).ok());
  // Byte C3 opens a two-byte UTF-8 character and cannot also continue one, so a row of them holds
  // no valid character. The equally long text of x below parses, which shows that length is not
  // the reason for the refusal.
  EXPECT_FALSE(parseScript("type " + std::string(10000, '\xc3')).ok());
  EXPECT_TRUE(parseScript("type " + std::string(10000, 'x')).ok());
}

// ---- The host, driven by hand -------------------------------------------------------

namespace {

// Installs a replay host for one test and catches its exit. Parse errors are not checked here, so
// the script must be a valid one. The object must stay where it was built, since the kit is given
// the address of host and the exit handler holds this.
struct HostRun {
  explicit HostRun(const char* script) : host(parseScript(script).commands) {
    kvxtest::freshKit(320, true);
    kvx::setHost(&host);
    // Storing the status instead of ending the process lets a test go on and look at the state
    // after the exit. A status of -1 means that no exit has been asked for yet.
    host.exitProgram = [this](int s) { status = s; };
  }
  // This body runs before the members are destroyed, so the kit is set up afresh while the host it
  // was given still exists.
  ~HostRun() { kvxtest::freshKit(320); }
  kvx::ReplayHost host;
  int status = -1;
};

}  // namespace

// Time passes on the machine's clock; the script runs as the clock reaches
// its commands, and the machine applies what it handed over, one step per
// interrupt moment.
void passMs(uint64_t ms) { kvx::charge(ms * 1000000); }

TEST(ReplayHost, OneKeyPressPerMomentInOrder) {
  HostRun r("type ab\nkey Up\nmove 7 8");
  X_POLL();
  // An empty keyboard buffer has room for 15 keystrokes; one poll has put in 'a' and left 'b' for
  // the next.
  EXPECT_EQ(kvx::keyboardRoom(), 14);
  X_POLL();
  EXPECT_EQ(MOUSEX, 0);  // behind the keys
  X_POLL();
  EXPECT_EQ(kvx::keyboardRoom(), 12);  // an extended key is one keystroke
  EXPECT_EQ(MOUSEX, 7);                // with the key before it
  EXPECT_EQ(MOUSEY, 8);
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(getch(), 'b');
  // The cursor key took one place in the buffer but is read as two codes, 0 and then 72.
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 72);
}

TEST(ReplayHost, KeysWaitForRoomThenDropWhileThePointerPasses) {
  HostRun r("type 0123456789abcdefg\nmove 7 8");
  // The text has 17 keystrokes. These polls put in '0' to 'e', which fills the buffer and leaves
  // 'f' and 'g' in the script.
  for (int i = 0; i < 15; ++i) X_POLL();
  EXPECT_EQ(kvx::keyboardRoom(), 0);
  X_POLL();  // full: 'f' waits, the pointer passes it
  EXPECT_EQ(MOUSEX, 7);
  EXPECT_EQ(getch(), '0');
  X_POLL();  // room again: 'f' goes in
  EXPECT_EQ(kvx::keyboardRoom(), 0);
  passMs(kvx::kKeyRoomWaitUs / 1000);
  X_POLL();  // 'g' waited long enough: dropped
  // These are '1' to 'f'; the '0' was read above.
  for (int i = 0; i < 15; ++i) getch();
  EXPECT_EQ(kvx::keyboardRoom(), 15);
  // One more poll with the buffer empty shows that 'g' is gone and not merely late.
  X_POLL();
  EXPECT_EQ(kvx::keyboardRoom(), 15);
}

TEST(ReplayHost, WaitAndClickInVirtualTime) {
  HostRun r("wait 10\nclick 30 40\nkey x");
  X_POLL();
  passMs(9);
  X_POLL();
  EXPECT_EQ(MOUSEX, 0);
  // 9 and 2 ms make 11, just past the wait of 10.
  passMs(2);
  X_POLL();  // the move
  EXPECT_EQ(MOUSEX, 30);
  EXPECT_EQ(MOUSEBUTTONSTATUS, 0);
  X_POLL();  // the press: its own moment
  EXPECT_EQ(MOUSEBUTTONSTATUS, 1);
  passMs(35);
  X_POLL();
  EXPECT_EQ(MOUSEBUTTONSTATUS, 1);  // held 40 ms
  // 35 and 6 ms make 41, just past the 40 ms for which a click holds the button.
  passMs(6);
  X_POLL();
  EXPECT_EQ(MOUSEBUTTONSTATUS, 0);
  // The key stands behind the pause of 40 ms that ends a click, so it cannot have arrived yet.
  EXPECT_FALSE(kbhit());
  passMs(41);
  X_POLL();
  EXPECT_EQ(getch(), 'x');
}

// A script that runs out without quit leaves the program a grace time and then ends it with status
// 124; quit ends it at once with status 0.
TEST(ReplayHost, ScriptEndAndQuit) {
  {
    HostRun r("key a");
    X_POLL();
    EXPECT_EQ(kvx::keyboardRoom(), 14);
    // An idle moment waits for input up to kIdleWaitUs, never past the end.
    passMs((kvx::ReplayHost::kGraceUs - 2 * kvx::kIdleWaitUs) / 1000);
    X_POLL();
    EXPECT_EQ(r.status, -1);
    // Together with the time passed above this makes the grace time plus 1 ms.
    passMs(2 * kvx::kIdleWaitUs / 1000 + 1);
    X_POLL();
    EXPECT_EQ(r.status, 124);
  }
  {
    HostRun r("quit\nkey a");
    X_POLL();
    EXPECT_EQ(r.status, 0);
    // The key after quit was never handed over.
    EXPECT_EQ(kvx::keyboardRoom(), 15);
  }
}

// ---- Whole runs of the demonstration ---------------------------------------------------

namespace {

struct RunResult {
  int status;
  std::string err;
};

// Runs the demonstration program on a script with dir as its working directory, so relative names
// in the script land there and messages name the script as plain run.kvr.
RunResult replay(const std::string& dir, const std::string& script) {
  std::filesystem::create_directories(dir);
  // The stream is a temporary that closes at the end of this statement, so the script is
  // completely written before the program starts.
  std::ofstream(dir + "/run.kvr") << script;
  const int rc = kvxtest::run(KVX_BINARY_DIR "/kvx-demo-replay", {"run.kvr"}, dir, "out.txt", "err.txt");
  return RunResult{rc, readFile(dir + "/err.txt")};
}

// The recording spans the whole session. The first shot falls in the middle of a drag, with the
// left button still down; the second follows the release, the keys and a click elsewhere.
const char* kDemoScript =
    "record w.wav\n"
    "wait 100\n"
    "move 100 60\n"
    "press left\n"
    "move 200 150\n"
    "wait 30\n"
    "shot a.png\n"
    "release left\n"
    "key Up\n"
    "type xyz\n"
    "click 5 5\n"
    "shot b.png\n"
    "vram v.png\n"
    "stop-record\n"
    "quit\n";

}  // namespace

// Each test has its own directory: ctest runs them in parallel.
static std::string freshDir(const char* name) {
  std::string dir = std::string(KVX_BINARY_DIR) + "/tests/replay_runs/" + name;
  // Output left by an earlier run could otherwise pass for that of this one. The directory is not
  // made again here; replay() creates it with its parents.
  std::filesystem::remove_all(dir);
  return dir;
}

TEST(ReplayRun, TwoRunsGiveIdenticalBytes) {
  const std::string base = freshDir("identical");
  const RunResult one = replay(base + "/one", kDemoScript);
  const RunResult two = replay(base + "/two", kDemoScript);
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(two.status, 0) << two.err;
  for (const char* f : {"a.png", "b.png", "v.png", "w.wav"}) {
    const std::string a = readFile(base + "/one/" + f);
    // Two empty files would also compare equal, so each must first prove to have content.
    EXPECT_GT(a.size(), 100u) << f;
    EXPECT_EQ(a, readFile(base + "/two/" + f)) << f;
  }
  // The pointer is in the first shot (at 200, 150), so the two shots differ.
  EXPECT_NE(readFile(base + "/one/a.png"), readFile(base + "/one/b.png"));
}

TEST(ReplayRun, ShotIsTheVisibleWindowInRgb) {
  const std::string dir = freshDir("shot");
  ASSERT_EQ(replay(dir, "wait 50\nshot s.png\nvram v.png\nquit\n").status, 0);
  const std::string s = readFile(dir + "/s.png");
  const std::string v = readFile(dir + "/v.png");
  // A PNG starts with 8 bytes of signature and an IHDR chunk of 25, so 33 bytes cover the offsets
  // read below.
  ASSERT_GT(s.size(), 33u);
  ASSERT_GT(v.size(), 33u);
  // IHDR: width, height, bit depth, colour type (2 RGB, 3 indexed).
  auto be32 = [](const std::string& p, size_t at) {
    return kvx::be32(reinterpret_cast<const uint8_t*>(p.data()) + at);
  };
  // The signature, the chunk length and the chunk type take 8, 4 and 4 bytes, which puts the width
  // at 16, the height at 20 and the colour type at 25.
  EXPECT_EQ(be32(s, 16), 320u);
  EXPECT_EQ(be32(s, 20), 200u);
  EXPECT_EQ(s[25], 2);
  EXPECT_EQ(be32(v, 16), 640u);  // the demonstration's 640-wide logical screen
  EXPECT_EQ(be32(v, 20), 409u);
  EXPECT_EQ(v[25], 3);
}

TEST(ReplayRun, ExitStatuses) {
  const std::string base = freshDir("statuses");
  const RunResult ended = replay(base + "/ended", "wait 10\n");
  EXPECT_EQ(ended.status, 124);
  EXPECT_NE(ended.err.find("script ended while the program was still running"), std::string::npos)
      << ended.err;
  EXPECT_EQ(replay(base + "/quit", "wait 10\nquit\n").status, 0);
  const RunResult bad = replay(base + "/bad", "wait 10\nhop\n");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("run.kvr:2: unknown command 'hop'"), std::string::npos) << bad.err;
  // The script has no quit, so a run that carried on after the failed shot would end with 124
  // instead of 2.
  const RunResult unwritable = replay(base + "/unwritable", "shot no/such/dir/x.png\n");
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.err.find("cannot write no/such/dir/x.png"), std::string::npos) << unwritable.err;
}
