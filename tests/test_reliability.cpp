// Hard stops and hostile input: the archive tool killed at every step of a
// rewrite, a disk that fills up for real, extraction names that try to leave
// the directory, the saved inputs of the fuzz targets, and a long random
// session of keys and mouse on the sample issue.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kvxtest.h"
#include "zellib.h"

namespace fs = std::filesystem;

namespace {

const auto& readAll = kvxtest::readFile;
const auto& writeAll = kvxtest::writeFile;

std::string pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 29 + seed * 11 + i / 253) & 0xff);
  return s;
}

// An archive laid out by hand: data back to back, directory, count.
std::string archiveOf(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string data, dir;
  for (const auto& [name, bytes] : items) {
    std::string field = name.substr(0, 15);
    field.resize(15, '\0');
    const uint32_t index = static_cast<uint32_t>(data.size()), size = static_cast<uint32_t>(bytes.size());
    dir += field + std::string(reinterpret_cast<const char*>(&index), 4) +
           std::string(reinterpret_cast<const char*>(&size), 4);
    data += bytes;
  }
  const uint16_t n = static_cast<uint16_t>(items.size());
  return data + dir + std::string(reinterpret_cast<const char*>(&n), 2);
}

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

// Each test runs in a fresh directory of its own, with a second one beside
// it that nothing may write into.
class Reliability : public testing::Test {
 protected:
  void SetUp() override {
    zelLibFault::reset();
    char templ[] = "/tmp/kvx-reliability-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root_ = templ;
    dir_ = root_ + "/issue";
    outside_ = root_ + "/outside";
    fs::create_directories(dir_);
    fs::create_directories(outside_);
    oldCwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    zelLibFault::reset();
    fs::current_path(oldCwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string root_, dir_, outside_;
  fs::path oldCwd_;
};

// ---- Killed at every step ---------------------------------------------------

// Runs `op` on the archive "lib" in a child process that is killed by
// SIGKILL when the rewrite reaches step `point`. Returns true when the child
// was killed there, false when it finished without reaching it.
bool killedAt(int32_t point, const std::function<int16_t(zelLib&)>& op) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    static int32_t at;
    at = point;
    zelLib lib("lib");
    zelLibFault::reset();
    zelLibFault::onPoint = [](int32_t p) {
      if (p == at) ::kill(::getpid(), SIGKILL);
    };
    const int16_t r = op(lib);
    std::_Exit(r == zelLib::done ? 0 : 3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    return true;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the operation failed unkilled";
  return false;
}

struct KillCase {
  const char* what;
  std::function<int16_t(zelLib&)> op;
};

TEST_F(Reliability, ArchiveKilledAtEveryWriteAndRenameIsTheOldOrTheNewOne) {
  const std::string start = archiveOf(
      {{"keep.txt", "keep"}, {"big", pattern(70000, 1)}, {"mid.txt", pattern(1000, 2)}, {"z", "zz"}});
  writeAll("new.txt", pattern(33000, 3));
  writeAll("mid.txt", pattern(40000, 4));
  const KillCase cases[] = {
      {"add a new entry",
       [](zelLib& l) {
         char n[] = "new.txt";
         return l.addFile(n);
       }},
      {"add over an entry",
       [](zelLib& l) {
         char n[] = "MID.TXT";
         return l.addFile(n);
       }},
      {"delete an entry",
       [](zelLib& l) {
         char n[] = "big";
         return l.deleteFile(n);
       }},
  };
  const std::set<std::string> files{"lib.zar", "new.txt", "mid.txt"};
  int total = 0;
  for (const KillCase& c : cases) {
    // The new archive, as an undisturbed run writes it.
    writeAll("lib.zar", start);
    {
      zelLib lib("lib");
      ASSERT_EQ(c.op(lib), zelLib::done) << c.what << ": " << lib.lastError();
    }
    const std::string after = readAll("lib.zar");
    ASSERT_NE(after, start);

    int32_t point = 0;
    for (;; ++point) {
      writeAll("lib.zar", start);
      if (!killedAt(point, c.op)) break;
      const std::string now = readAll("lib.zar");
      EXPECT_TRUE(now == start || now == after)
          << c.what << ", killed at point " << point << ": " << now.size() << " bytes, neither old nor new";
      // The next rewrite clears what the killed one left behind.
      {
        zelLib lib("lib");
        char k[] = "keep.txt";
        EXPECT_EQ(lib.fileSize(k), 4u) << c.what << ", point " << point;
        char n[] = "new.txt";
        ASSERT_EQ(lib.addFile(n), zelLib::done) << lib.lastError();
      }
      EXPECT_TRUE(namesIn(".") == files) << c.what << ": a temporary file remains after point " << point;
    }
    EXPECT_GT(point, 6) << c.what << ": every write, the flush, sync, close and rename are points";
    total += point;
    std::printf("[ kill ] %-18s %d points, each left the old or the new archive\n", c.what, point);
  }
  std::printf("[ kill ] %d kill points in all\n", total);
}

// ---- A disk that fills up -----------------------------------------------------

// Runs `op` in a child whose files may not grow beyond `limit` bytes (the
// kernel fails the write as a full disk would). Returns the result.
int16_t withFileLimit(rlim_t limit, const std::function<int16_t(zelLib&)>& op, std::string& error) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    const rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    zelLib lib("lib");
    const int16_t result = op(lib);
    const std::string& why = lib.lastError();
    if (::write(pipefd[1], why.data(), why.size()) < 0) std::_Exit(99);
    std::_Exit(result);
  }
  ::close(pipefd[1]);
  char buf[512];
  error.clear();
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? static_cast<int16_t>(WEXITSTATUS(status)) : -1;
}

TEST_F(Reliability, FullDiskLeavesTheOldArchiveAndNoTemporaryFile) {
  const std::string start = archiveOf({{"keep.txt", "keep"}, {"big", pattern(70000, 5)}});
  writeAll("new.txt", pattern(40000, 6));
  auto add = [](zelLib& l) {
    char n[] = "new.txt";
    return l.addFile(n);
  };
  auto del = [](zelLib& l) {
    char n[] = "keep.txt";
    return l.deleteFile(n);
  };
  const size_t newSize = start.size() + 40000 + 23;
  // Room for nothing, for part of the data, for all but the last bytes.
  for (rlim_t limit :
       {rlim_t{0}, rlim_t{1}, rlim_t{4096}, rlim_t{65536}, rlim_t{70000}, rlim_t{newSize - 1}}) {
    writeAll("lib.zar", start);
    std::string why;
    EXPECT_EQ(withFileLimit(limit, add, why), zelLib::failed) << "limit " << limit;
    EXPECT_NE(why.find("write failed"), std::string::npos) << why;
    EXPECT_EQ(readAll("lib.zar"), start) << "limit " << limit;
    EXPECT_TRUE(namesIn(".") == (std::set<std::string>{"lib.zar", "new.txt"})) << "limit " << limit;
  }
  for (rlim_t limit : {rlim_t{0}, rlim_t{30000}}) {
    writeAll("lib.zar", start);
    std::string why;
    EXPECT_EQ(withFileLimit(limit, del, why), zelLib::failed) << "limit " << limit;
    EXPECT_EQ(readAll("lib.zar"), start);
    EXPECT_TRUE(namesIn(".") == (std::set<std::string>{"lib.zar", "new.txt"}));
  }
  // Exactly enough room: the add goes through.
  writeAll("lib.zar", start);
  std::string why;
  EXPECT_EQ(withFileLimit(newSize, add, why), zelLib::done) << why;
  EXPECT_EQ(fs::file_size("lib.zar"), newSize);
}

// ---- Hostile extraction names -----------------------------------------------

TEST_F(Reliability, ExtractionNeverWritesOutsideTheDirectoryOrThroughALink) {
  // Every name fits the 14 characters a lookup can match.
  const std::string abs = "/tmp/kvx.abs" + std::to_string(::getpid() % 100);
  std::error_code ec;
  fs::remove(abs, ec);
  const std::vector<std::string> hostile = {
      abs,
      "../x",
      "sub/../../x",
      "a\\..\\..\\x",
      "c:x",
      "C:\\x",
      "con",
      "NUL.TXT",
      "lpt1",
      "com1.bin",
      "aux",
      "x\ty",
      "",
      ".",
      "..",
      "sub/",
      "/",
      "sub//x",
      "linked/x",
      "LINKED/y",
      "linked/deep/y",
      "sub/linked2/z",
  };
  std::vector<std::pair<std::string, std::string>> items;
  for (const std::string& h : hostile) items.push_back({h, "evil"});
  items.push_back({"victim", "fresh"});
  writeAll("lib.zar", archiveOf(items));
  fs::create_directories("sub");
  fs::create_directories(outside_ + "/deep");
  fs::create_symlink(outside_, "linked");       // a directory link in the issue
  fs::create_symlink(outside_, "sub/linked2");  // and one further down
  writeAll(outside_ + "/target", "keep me");
  fs::create_symlink(outside_ + "/target", "victim");  // a file link

  const std::set<std::string> outsideBefore = namesIn(outside_);
  zelLib lib("lib");
  for (const std::string& h : hostile) {
    std::vector<char> name(h.begin(), h.end());
    name.push_back(0);
    EXPECT_NE(lib.extractFile(name.data()), zelLib::done) << "extracted \"" << h << "\"";
  }
  char victim[] = "victim";
  EXPECT_EQ(lib.extractFile(victim), zelLib::done) << lib.lastError();
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status("victim"))) << "the link was written through";
  EXPECT_EQ(readAll("victim"), "fresh");

  EXPECT_EQ(readAll(outside_ + "/target"), "keep me");
  EXPECT_TRUE(namesIn(outside_) == outsideBefore) << "a file was written outside the issue";
  EXPECT_TRUE(namesIn(outside_ + "/deep").empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(abs)));
  EXPECT_TRUE(namesIn(root_) == (std::set<std::string>{"issue", "outside"}));
  EXPECT_TRUE(namesIn(".") == (std::set<std::string>{"lib.zar", "linked", "sub", "victim"}));
  EXPECT_TRUE(namesIn("sub") == (std::set<std::string>{"linked2"}));
}

// ---- The monkey ---------------------------------------------------------------

// A seeded random session for kvx-replay: keys, codes, pointer moves,
// presses, fast drags past every edge and drags of size boxes toward the
// smallest window. The pointer never enters the "Quit" row of the main menu
// and no key chooses it, so the session runs to its end; then a shot proves
// the program still answers, and a click on "Quit" and two keys end it.
class MonkeyScript {
 public:
  explicit MonkeyScript(uint32_t seed) : rng_(seed) {}

  std::string make(int events, const std::string& shotPath) {
    out_ << "# monkey session\nkey Space\nwait 200\nkey Space\nwait 1000\n";
    while (events_ < events) {
      const uint32_t r = below(100);
      if (r < 28) {
        key();
      } else if (r < 33) {
        code();
      } else if (r < 55) {
        moveTo(coord(-60, 380), coord(-60, 260));
      } else if (r < 68) {
        click();
      } else if (r < 85) {
        drag();
      } else if (r < 92) {
        resize();
      } else {
        out_ << "wait " << below(300) << "\n";
      }
      if (below(3) == 0) out_ << "wait " << below(40) << "\n";
    }
    out_ << "release left\nrelease right\nwait 500\nshot " << shotPath << "\n";
    out_ << "click 20 154\nwait 1000\nkey Space\nwait 500\nkey Space\nwait 2000\n";
    return out_.str();
  }
  int events() const { return events_; }

 private:
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  int coord(int lo, int hi) { return lo + static_cast<int>(below(static_cast<uint32_t>(hi - lo + 1))); }
  static bool inQuitRow(int x, int y) { return x < 60 && y >= 145 && y < 163; }

  void moveTo(int x, int y) {
    if (inQuitRow(x, y)) y = 170;
    out_ << "move " << x << " " << y << "\n";
    ++events_;
  }
  void key() {
    // Every key but Enter, Q and PgDn, which could choose "Quit" (PgDn's
    // second code is 81, Q: a label takes it when the menu is clicked while
    // the code waits).
    static const char* const kKeys[] = {"Up",  "Down",  "PgUp", "Left",      "Right", "Home", "End", "Ins",
                                        "Esc", "Space", "Tab",  "Backspace", "Del",   "F1",   "1",   "2",
                                        "+",   "-",     "=",    "a",         "z",     "!",    "x",   "9"};
    out_ << "key " << kKeys[below(std::size(kKeys))] << "\n";
    ++events_;
  }
  void code() {
    auto safe = [](uint32_t c) { return c == 13 || c == 'q' || c == 'Q' ? uint32_t{'w'} : c; };
    const uint32_t c = safe(below(256));
    if (c == 0)
      out_ << "code 0 " << safe(below(2) ? 71 + below(13) : below(256)) << "\n";
    else
      out_ << "code " << c << "\n";
    ++events_;
  }
  void press(const char* b) {
    out_ << "press " << b << "\n";
    ++events_;
  }
  void release(const char* b) {
    out_ << "release " << b << "\n";
    ++events_;
  }
  void click() {
    moveTo(coord(0, 319), coord(0, 199));
    const char* b = below(5) ? "left" : "right";
    press(b);
    out_ << "wait " << below(60) << "\n";
    release(b);
  }
  // From a point inside the screen, in a few large steps, often far past an edge.
  void drag() {
    moveTo(coord(0, 319), coord(0, 199));
    press("left");
    for (uint32_t n = 1 + below(6); n > 0; --n) {
      const int x = below(4) ? coord(-400, 720) : (below(2) ? -32768 : 32767);
      const int y = below(4) ? coord(-300, 500) : (below(2) ? -32768 : 32767);
      moveTo(x, y);
      if (below(2)) out_ << "wait " << below(30) << "\n";
    }
    release("left");
  }
  // From where a window's size box would be, to far above and left of it.
  void resize() {
    static const int kCorners[][2] = {{110, 100}, {120, 110}, {270, 161}, {145, 160},
                                      {100, 100}, {320, 200}, {130, 120}, {210, 150}};
    const auto& c = kCorners[below(std::size(kCorners))];
    moveTo(c[0] - 1 - static_cast<int>(below(2)), c[1] - 1 - static_cast<int>(below(2)));
    press("left");
    moveTo(c[0] - coord(20, 400), c[1] - coord(20, 300));
    if (below(2)) moveTo(-100, -100);
    release("left");
  }

  std::mt19937 rng_;
  std::ostringstream out_;
  int events_ = 0;
};

constexpr int kMonkeyEvents = 50000;

TEST(Monkey, RandomSessionOnTheIssueEndsCleanlyAndTheProgramStillAnswers) {
  const std::string bin = KVX_BINARY_DIR;
  if (!fs::exists(bin + "/kvx-replay")) GTEST_SKIP() << "kvx-replay not built";
  if (!fs::exists(bin + "/issue/kvx-mag.zar")) GTEST_SKIP() << "issue not built";
  char templ[] = "/tmp/kvx-monkey-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::string dir = templ;
  fs::copy(bin + "/issue", dir + "/issue", fs::copy_options::recursive);
  const std::set<std::string> before = namesIn(dir + "/issue");

  MonkeyScript monkey(20240611);
  const std::string shot = dir + "/end.png";
  writeAll(dir + "/monkey.txt", monkey.make(kMonkeyEvents, shot));
  const std::string cmd =
      "cd '" + dir + "/issue' && '" + bin + "/kvx-replay' ../monkey.txt >../out.txt 2>../err.txt";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc)) << "kvx-replay died by a signal";
  const int status = WEXITSTATUS(rc);
  const std::string err = readAll(dir + "/err.txt");
  EXPECT_TRUE(status == 0 || status == 124) << "status " << status << "\n" << err.substr(0, 4000);
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err.substr(0, 4000);
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err.substr(0, 4000);
  EXPECT_TRUE(fs::exists(shot)) << "the program stopped answering before the session ended";
  EXPECT_TRUE(namesIn(dir + "/issue") == before) << "the reader wrote into the issue";
  std::printf("[ monkey ] %d events, status %d\n", monkey.events(), status);
  if (testing::Test::HasFailure()) {
    std::printf("[ monkey ] script and output kept in %s\n", dir.c_str());
    return;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
