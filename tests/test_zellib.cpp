// The resource archive: layout, lookup, loading, maintenance, hostile files.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "byteorder.h"
#include "kvxtest.h"
#include "zellib.h"

namespace {

const auto& readAll = kvxtest::readFile;
const auto& writeAll = kvxtest::writeFile;

// Looks at the name itself without following a link, so a symbolic link whose target is missing
// still counts as existing. Tests that expect a name to be absent therefore notice a stray link
// too.
bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Repeatable test data: byte i is (i * 131 + seed * 7 + i / 251) mod 256, so pattern(3, 1) is 7,
// 138, 13. Without the i / 251 term the bytes would repeat after 256, and as 32000 is 125 * 256, a
// 32000-byte piece read twice or put in the wrong place would still compare equal.
std::string pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xff);
  return s;
}

std::string le32(uint32_t v) {
  std::string s;
  kvx::appendLe(s, v, 4);
  return s;
}

// One directory record as raw bytes: the name field is exactly `name`,
// zero-padded (a 15-character name is stored without terminator).
std::string record(const std::string& name, uint32_t index, uint32_t size) {
  // A record is 15 + 4 + 4 = 23 bytes. substr cuts a longer name and resize pads a shorter one, so
  // the two numbers after it stay at fixed places whatever the name is.
  std::string field = name.substr(0, 15);
  field.resize(15, '\0');
  return field + le32(index) + le32(size);
}

// The count is signed in the file format the tests use, so damaged archives can be given a
// negative one. The cast keeps the bit pattern: -1 becomes 0xffff, two bytes of 0xff.
std::string count16(int16_t n) {
  std::string s;
  kvx::appendLe(s, static_cast<uint16_t>(n), 2);
  return s;
}

// One entry to be laid out by archiveOf(). It holds no offset, because the position in the list
// decides that. Name and data go in unchecked, which lets tests build archives with names that
// addFile() would not store.
struct Item {
  std::string name;
  std::string data;
};

// An archive laid out by hand: data back to back, directory, count.
std::string archiveOf(const std::vector<Item>& items) {
  std::string data, dir;
  for (const Item& it : items) {
    // data.size() is taken before this item's bytes are appended, so it is the offset of the
    // item's first byte; swapping the two lines would make each record point at its own end. With
    // entries of 10 and 5 bytes the offsets are 0 and 10, the directory starts at 15 and the file
    // has 15 + 2 * 23 + 2 = 63 bytes.
    dir += record(it.name, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(it.data.size()));
    data += it.data;
  }
  return data + dir + count16(static_cast<int16_t>(items.size()));
}

// A writable, zero-terminated copy of a name. Lookups fold the caller's name to lower case in
// place, so a literal or the constant name of an Item cannot be handed to them directly. The
// vector has to outlive the call that uses its data().
std::vector<char> w(const std::string& s) {
  std::vector<char> v(s.begin(), s.end());
  v.push_back('\0');
  return v;
}

std::string captureList(zelLib& lib) {
  testing::internal::CaptureStdout();
  lib.listFiles();
  // Pushes out what listFiles() may have left in the C stream buffer before the captured text is
  // collected. The listing is two newlines, then one line per entry with name, size and offset
  // separated by tabs.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Each test runs in a fresh directory of its own.
class Archive : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    // The fault settings are static and outlive a test. They are cleared here and again in
    // TearDown, so a test that stops early at a failed ASSERT with a fault still armed cannot
    // disturb the next one.
    zelLibFault::reset();
    // In a folder of its own too, so what a name that leaves the directory
    // ("../x") would reach is the test's and no other program's.
    parent_ = kvxtest::makeTempDir("zellib-test");
    ASSERT_FALSE(parent_.empty());
    dir_ = parent_ + "/t";
    fs::create_directory(dir_);
    // Set explicitly because the mode given at creation is subject to the umask. Another user id
    // can then enter and list the directory but not write in it, which the read-only test depends
    // on when it drops root rights.
    fs::permissions(dir_, fs::perms(0755));
    oldCwd_ = fs::current_path().string();
    fs::current_path(dir_);
  }
  void TearDown() override {
    zelLibFault::reset();
    std::error_code ec;
    // The process has to leave the directory before it is removed: Windows refuses to delete a
    // current directory, and the next SetUp asks for the current path, which fails once that
    // directory is gone. If going back fails, the assertion below stops before anything is
    // deleted.
    std::filesystem::current_path(oldCwd_, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_GT(std::filesystem::remove_all(parent_, ec), 0u) << ec.message();
  }
  // Names in the test directory (and below).
  std::set<std::string> files(const std::string& sub = ".") const {
    // Lists one level: a subdirectory appears by its name, and its content takes another call with
    // `sub`. A directory that cannot be opened gives an empty set, since the error code is not
    // looked at. Dot files are included, so leftover temporary files show up.
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(sub, ec))
      out.insert(e.path().filename().string());
    return out;
  }
  // parent_ is the tree that TearDown removes, dir_ the current directory while a test runs, and
  // oldCwd_ the place to go back to. Because of the changed directory, tests can use plain
  // relative names.
  std::string parent_, dir_, oldCwd_;
};

TEST(ZelLibName, TolowerFoldsOnlyAsciiCapitals) {
  // The characters @ [ ` { are the direct neighbours of A-Z and a-z in ASCII, where a range check
  // that is off by one would show. The byte 0xc4 is negative where char is signed; the z after it
  // also ends the hex escape, as it is no hex digit.
  char s[] = "AbZ-[@`{\xc4z09";
  EXPECT_EQ(TOLOWER(s), 0);
  EXPECT_STREQ(s, "abz-[@`{\xc4z09");
  EXPECT_EQ(TOLOWER(nullptr), 0);
}

TEST(ZelLibName, DirectoryRecordIsOneBlock) {
  directoryEntry e;
  // 15 bytes of name and two 4-byte numbers without padding. The size has to match what record()
  // builds, or every directory position after the first entry would be off.
  EXPECT_EQ(sizeof e, 23u);
  EXPECT_EQ(e.filename[0], 0);
  EXPECT_EQ(uint32_t(e.index), 0u);
  EXPECT_EQ(uint32_t(e.size), 0u);
}

TEST_F(Archive, OpenAppendsTheExtensionUnlessItEndsInLowerCaseZar) {
  // "y.ZAR" shows that the extension test is case sensitive, so a second extension is added. "ab"
  // is shorter than the four characters of ".zar", a length at which comparing the last four
  // characters would reach in front of the string.
  struct Case {
    const char* given;
    const char* file;
  } cases[] = {{"kvx-mag", "kvx-mag.zar"}, {"x.zar", "x.zar"}, {"y.ZAR", "y.ZAR.zar"}, {"ab", "ab.zar"}};
  for (const Case& c : cases) {
    zelLib lib(c.given);
    EXPECT_STREQ(lib.libFilename, c.file) << c.given;
    EXPECT_TRUE(exists(c.file)) << c.given;
    EXPECT_EQ(readAll(c.file).size(), 0u) << "a missing archive is created empty";
    EXPECT_EQ(lib.numberOfEntries, 0);
    EXPECT_EQ(lib.directoryIndex, 0);
    EXPECT_FALSE(lib.isDamaged());
  }
}

TEST_F(Archive, EmptyArchiveFindsNothing) {
  zelLib lib("kvx-mag");
  char name[] = "instruc.txt";
  EXPECT_EQ(uint32_t(lib.getIndex(name).size), 0u);
  EXPECT_EQ(lib.getIndex(name).filename[0], 0);
  EXPECT_EQ(lib.fileSize(name), 0u);
  // A pointer value that is not null and is not dereferenced. It proves that a failed load sets
  // the caller's pointer to null itself instead of leaving it as it was, so delete[] on it
  // afterwards does no harm.
  char* buf = reinterpret_cast<char*>(1);
  EXPECT_EQ(lib.loadSizeToMem(buf, name), 0);
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(captureList(lib), "\n\n");
}

TEST_F(Archive, LookupFoldsTheCallersNameAndFirstMatchWins) {
  // Offsets are 0, 5 and 16, and the directory starts at 27. The caller's "Upper.txt" is folded to
  // "upper.txt" before the comparison while the stored name keeps its capital, so the two do not
  // match.
  writeAll(
      "lib.zar",
      archiveOf({{"instruc.txt", "first"}, {"Upper.txt", "never found"}, {"instruc.txt", "second copy"}}));
  zelLib lib("lib");
  EXPECT_EQ(lib.numberOfEntries, 3);
  EXPECT_EQ(lib.directoryIndex, 5 + 11 + 11);
  char name[] = "INSTRUC.TXT";
  const directoryEntry e = lib.getIndex(name);
  EXPECT_STREQ(name, "instruc.txt");
  EXPECT_STREQ(e.filename, "instruc.txt");
  EXPECT_EQ(uint32_t(e.index), 0u);
  EXPECT_EQ(uint32_t(e.size), 5u);
  char upper[] = "Upper.txt";
  EXPECT_EQ(lib.fileSize(upper), 0u) << "stored names must be lower case to be found";
  char absent[] = "nothere";
  EXPECT_EQ(lib.fileSize(absent), 0u);
}

TEST_F(Archive, TwoEntryLayout) {
  writeAll("lib.zar", archiveOf({{"a", pattern(10, 1)}, {"b", pattern(5, 2)}}));
  zelLib lib("lib.zar");
  EXPECT_EQ(readAll("lib.zar").size(), 63u);
  EXPECT_EQ(lib.directoryIndex, 15);
  char b[] = "b";
  EXPECT_EQ(uint32_t(lib.getIndex(b).index), 10u);
  EXPECT_EQ(uint32_t(lib.getIndex(b).size), 5u);
}

TEST_F(Archive, AddAndDeleteKeepTheLayoutByteForByte) {
  const std::string a = pattern(100, 1), b = pattern(50, 2);
  writeAll("a.txt", a);
  writeAll("b.txt", b);
  zelLib lib("lib");
  char an[] = "a.txt", bn[] = "b.txt";
  ASSERT_EQ(lib.addFile(an), zelLib::done) << lib.lastError();
  // The new data goes between the old data and the directory, and the count stays last: 100 + 23 +
  // 2 = 125 bytes. After the second add b.txt starts at 100, and the directory moves from 100 to
  // 150.
  EXPECT_EQ(readAll("lib.zar"), a + record("a.txt", 0, 100) + count16(1));
  EXPECT_EQ(readAll("lib.zar").size(), 125u);

  ASSERT_EQ(lib.addFile(bn), zelLib::done) << lib.lastError();
  EXPECT_EQ(readAll("lib.zar"), a + b + record("a.txt", 0, 100) + record("b.txt", 100, 50) + count16(2));
  EXPECT_EQ(lib.numberOfEntries, 2);
  EXPECT_EQ(lib.directoryIndex, 150);
  EXPECT_EQ(captureList(lib), "\n\na.txt\t100\t0\nb.txt\t50\t100\n");

  char an2[] = "a.txt";
  EXPECT_EQ(lib.deleteFile(an2), zelLib::done) << lib.lastError();
  // Deleting closes the gap: the 100 bytes of a.txt go, b.txt moves from offset 100 to 0 and its
  // record is changed to match, which puts the directory at 50.
  EXPECT_EQ(readAll("lib.zar"), b + record("b.txt", 0, 50) + count16(1));
  EXPECT_EQ(lib.numberOfEntries, 1);
  EXPECT_EQ(lib.directoryIndex, 50);
  EXPECT_TRUE(files() == (std::set<std::string>{"a.txt", "b.txt", "lib.zar"})) << "no temporary file left";
}

TEST_F(Archive, AddingACapitalisedNameReplacesTheEntryAndAppendsItLast) {
  const std::string a = pattern(100, 1), b = pattern(50, 2), a2 = pattern(30, 3);
  writeAll("lib.zar", archiveOf({{"a.txt", a}, {"b.txt", b}}));
  writeAll("A.TXT", a2);
  zelLib lib("lib");
  char name[] = "A.TXT";
  ASSERT_EQ(lib.addFile(name), zelLib::done) << lib.lastError();
  EXPECT_STREQ(name, "a.txt");
  // Replacing is a delete followed by an append. The old 100 bytes of a.txt disappear, b.txt
  // slides from 100 to 0, and the new 30 bytes land at 50 with their record last. Entry order is
  // therefore not kept when a file is replaced.
  EXPECT_EQ(readAll("lib.zar"), b + a2 + record("b.txt", 0, 50) + record("a.txt", 50, 30) + count16(2));
}

TEST_F(Archive, AddStoresTheNameAsPassedIntoTheFifteenByteField) {
  std::filesystem::create_directory("sub");
  writeAll("sub/X.bin", "xy");
  writeAll("abcdefghijklmnop", "z");
  zelLib lib("lib");
  char withDir[] = "sub/X.bin";
  ASSERT_EQ(lib.addFile(withDir), zelLib::done);
  char longName[] = "abcdefghijklmnop";  // 16 characters: stored cut, never found again
  ASSERT_EQ(lib.addFile(longName), zelLib::done);
  EXPECT_EQ(readAll("lib.zar"),
            std::string("xyz") + record("sub/x.bin", 0, 2) + record("abcdefghijklmno", 2, 1) + count16(2));
  char again[] = "abcdefghijklmnop";
  EXPECT_EQ(lib.fileSize(again), 0u);
  char cut[] = "abcdefghijklmno";
  EXPECT_EQ(lib.fileSize(cut), 0u) << "a name filling the field has no terminator and matches nothing";
  // The 15-character name has no zero byte behind it in the record, so the listing has to stop at
  // the width of the field. Reading it as an ordinary C string would run on into the offset bytes.
  EXPECT_EQ(captureList(lib), "\n\nsub/x.bin\t2\t0\nabcdefghijklmno\t1\t2\n");
}

TEST_F(Archive, MissingInputAndMissingEntryChangeNothing) {
  const std::string before = archiveOf({{"a.txt", pattern(100, 1)}});
  writeAll("lib.zar", before);
  zelLib lib("lib");
  char input[] = "nosuch.txt";
  EXPECT_EQ(lib.addFile(input), zelLib::nothingToDo);
  char name[] = "NOSUCH";
  EXPECT_EQ(lib.deleteFile(name), 1);
  EXPECT_STREQ(name, "nosuch");
  char name2[] = "nosuch";
  EXPECT_EQ(lib.extractFile(name2), zelLib::nothingToDo);
  EXPECT_EQ(readAll("lib.zar"), before);
  EXPECT_TRUE(files() == std::set<std::string>{"lib.zar"});
}

TEST_F(Archive, EmptyEntriesCountAsMissingAndShareTheirOffset) {
  // An empty entry added just before "b" shares b's offset and goes with it.
  writeAll("lib.zar", pattern(10, 1) + pattern(5, 2) + record("a", 0, 10) + record("e", 10, 0) +
                          record("b", 10, 5) + count16(3));
  zelLib lib("lib");
  char e[] = "e";
  // A length of 0 is also the answer for a name that is not there, so lookups cannot tell an empty
  // entry from an absent one, and it cannot be deleted by its own name.
  EXPECT_EQ(lib.deleteFile(e), zelLib::nothingToDo);
  char* buf = nullptr;
  char e2[] = "e";
  EXPECT_EQ(lib.loadSizeToMem(buf, e2), 0);
  EXPECT_EQ(buf, nullptr);
  char b[] = "b";
  ASSERT_EQ(lib.deleteFile(b), zelLib::done);
  // The count falls from 3 to 1 although one name was deleted: "e" and "b" both start at offset
  // 10, and both records go.
  EXPECT_EQ(readAll("lib.zar"), pattern(10, 1) + record("a", 0, 10) + count16(1));
}

TEST_F(Archive, LoadsAppendAZeroByteAndCrossThePieceBoundary) {
  // Sizes around the 32000-byte read pieces.
  const size_t sizes[] = {1, 10, 31999, 32000, 32001, 40000, 64000, 64001, 70000};
  std::vector<Item> items;
  for (size_t s : sizes) items.push_back({"e" + std::to_string(s), pattern(s, static_cast<unsigned>(s))});
  writeAll("lib.zar", archiveOf(items));
  zelLib lib("lib");
  ASSERT_FALSE(lib.isDamaged());
  for (const Item& it : items) {
    auto name = w(it.name);
    char* buf = nullptr;
    // The returned size is that of the entry and leaves out the appended zero. The buffer is one
    // byte longer than the size, which is why reading buf[size] further down is allowed. The
    // caller owns the buffer and frees it with delete[].
    ASSERT_EQ(lib.loadSizeToMem(buf, name.data()), static_cast<int32_t>(it.data.size())) << it.name;
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(std::string(buf, it.data.size()), it.data) << it.name;
    EXPECT_EQ(buf[it.data.size()], 0) << it.name;
    delete[] buf;

    auto upper = w(it.name);
    upper[0] = 'E';
    char* buf2 = lib.loadToMem(upper.data());
    EXPECT_EQ(upper[0], 'e');
    ASSERT_NE(buf2, nullptr);
    EXPECT_EQ(std::memcmp(buf2, it.data.data(), it.data.size()), 0);
    delete[] buf2;

    // The same bytes as a plain file: exactly its bytes, no zero appended.
    writeAll("plain.bin", it.data);
    char* pbuf = nullptr;
    ASSERT_EQ(LOADDOSSIZETOMEM(pbuf, "plain.bin"), static_cast<int32_t>(it.data.size()));
    ASSERT_NE(pbuf, nullptr);
    EXPECT_EQ(std::string(pbuf, it.data.size()), it.data);
    delete[] pbuf;
  }
}

TEST_F(Archive, PlainFileLoaderGivesNothingForMissingOrEmptyFiles) {
  char* buf = reinterpret_cast<char*>(1);
  EXPECT_EQ(LOADDOSSIZETOMEM(buf, "missing.bin"), 0);
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(LOADDOSTOMEM("missing.bin"), nullptr);
  writeAll("empty.bin", "");
  EXPECT_EQ(LOADDOSTOMEM("empty.bin"), nullptr);
  EXPECT_EQ(LOADDOSTOMEM("."), nullptr) << "a directory loads as nothing";
  writeAll("TEN.BIN", "0123456789");
  char* ten = LOADDOSTOMEM("ten.bin");  // found without regard to case
  ASSERT_NE(ten, nullptr);
  // The length is given explicitly because plain files are loaded without a closing zero; building
  // the string from the bare pointer would read past the buffer.
  EXPECT_EQ(std::string(ten, 10), "0123456789");
  delete[] ten;
}

#ifndef _WIN32
TEST_F(Archive, ExtractWritesExactlyTheEntryOverALongerFileOrALink) {
  const std::string b = pattern(50, 2);
  writeAll("lib.zar", archiveOf({{"a.txt", pattern(100, 1)}, {"b.txt", b}, {"c.txt", "cc"}}));
  // The file in the way has 500 bytes and the entry 50. Writing over it without cutting it would
  // leave 450 old bytes at the end.
  writeAll("b.txt", pattern(500, 9));
  writeAll("victim", "keep me");
  ASSERT_EQ(::symlink("victim", "c.txt"), 0);
  zelLib lib("lib");
  char bn[] = "B.TXT";
  ASSERT_EQ(lib.extractFile(bn), zelLib::done) << lib.lastError();
  EXPECT_EQ(readAll("b.txt"), b);
  char cn[] = "c.txt";
  ASSERT_EQ(lib.extractFile(cn), zelLib::done) << lib.lastError();
  EXPECT_EQ(readAll("victim"), "keep me") << "the planted link was followed";
  struct stat st;
  // lstat looks at the name itself. stat would follow a link that was still there, find the
  // regular file "victim" and pass either way.
  ASSERT_EQ(::lstat("c.txt", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(readAll("c.txt"), "cc");
  EXPECT_TRUE(files() == (std::set<std::string>{"b.txt", "c.txt", "lib.zar", "victim"}));
}
#endif  // links, Unix permissions, the tool run through the shell

#ifndef _WIN32
TEST_F(Archive, ExtractRefusesNamesThatLeaveTheDirectory) {
  // The name has to fit the 15-byte field: "/tmp/zl" has 7 characters and the remainder at most 5
  // digits, so 12 at most. An uncut process id could be longer, and a shortened name would then no
  // longer be the one checked for afterwards.
  const std::string outside = "/tmp/zl" + std::to_string(::getpid() % 100000);
  ::unlink(outside.c_str());
  // Parent steps, absolute paths, Windows separators, drives and device names, control characters
  // and empty path parts are refused on Unix too. "C:" is stored with a capital, which the folded
  // lookup does not match, so its refusal must come from the check of the name and not from
  // finding the entry.
  const char* hostile[] = {"../x",   outside.c_str(), "a/../../x", "..",    "a\\b",   "c:x",
                           "C:",     "con",           "nul.txt",   "lpt1",  "com9.a", "aux",
                           "x\x01y", "a//b",          "a/",        "x\x7f", "."};
  std::vector<Item> items;
  for (const char* h : hostile) items.push_back({h, "evil"});
  items.push_back({"", "nameless"});
  writeAll("lib.zar", archiveOf(items));
  ::mkdir("a", 0755);
  zelLib lib("lib");
  ASSERT_FALSE(lib.isDamaged());
  for (const Item& it : items) {
    auto name = w(it.name);
    EXPECT_EQ(lib.extractFile(name.data()), zelLib::failed) << it.name;
    EXPECT_NE(lib.lastError().find("refusing"), std::string::npos) << it.name;
  }
  EXPECT_FALSE(exists(outside));
  EXPECT_FALSE(exists("../x"));
  EXPECT_TRUE(files() == (std::set<std::string>{"a", "lib.zar"}));
  EXPECT_TRUE(files("a").empty());

  // Near misses that must stay allowed. Device names count as a whole name before the dot, so
  // "console", "nul_x" and "comx" are ordinary files, and "com10" is too because the reserved ones
  // have a single digit. A leading dot or "./" stays inside the directory.
  const char* fine[] = {"a.txt", "sub/a.txt", "./a.txt", "console", "com10", "comx", "nul_x", ".hidden"};
  for (const char* f : fine) EXPECT_TRUE(zelLib::isSafeName(f)) << f;
}

// Makes the process act as an unprivileged user while it lives, so file
// permissions apply even when the tests run as root.
class Unprivileged {
 public:
  Unprivileged() : was_(::geteuid()) {
    // seteuid changes the effective id and leaves the real one as root, which is what lets the
    // destructor switch back. Nothing is changed when the process is not root to begin with.
    if (was_ == 0) active_ = ::seteuid(65534) == 0;
  }
  ~Unprivileged() {
    if (active_) (void)::seteuid(was_);
  }
  // A copy would switch the rights back when the first of the two is destroyed, while the other
  // still counts on the lowered ones.
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;
  // True when file permissions really apply: either the process was not root, or the switch
  // worked. Check it before relying on a permission being refused.
  bool ok() const { return was_ != 0 || active_; }

 private:
  uid_t was_;
  bool active_ = false;
};

TEST_F(Archive, ReadOnlyArchiveStillLoadsButRefusesMaintenance) {
  const std::string before = archiveOf({{"instruc.txt", "Read me."}});
  writeAll("kvx-mag.zar", before);
  writeAll("new.txt", "new");
  ::chmod("kvx-mag.zar", 0444);
  ::chmod("new.txt", 0644);
  std::string list;
  {
    // Declared before the library object, so it is destroyed after it and the archive is closed
    // with the same rights it was opened with. The checks after the block run with the original
    // rights again.
    Unprivileged as;
    if (!as.ok()) GTEST_SKIP() << "cannot drop privileges";
    zelLib lib("kvx-mag");
    ASSERT_NE(lib.myDataFile, nullptr);
    EXPECT_TRUE(lib.isReadOnly());
    char name[] = "INSTRUC.TXT";
    char* text = lib.loadToMem(name);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Read me.");
    delete[] text;
    char add[] = "new.txt";
    // new.txt is readable for this user, so the failure can come only from the archive and not
    // from the input. The message test below pins that down.
    EXPECT_EQ(lib.addFile(add), zelLib::failed);
    EXPECT_NE(lib.lastError().find("read-only"), std::string::npos) << lib.lastError();
    char del[] = "instruc.txt";
    EXPECT_EQ(lib.deleteFile(del), zelLib::failed);
    EXPECT_NE(lib.lastError().find("read-only"), std::string::npos);
    list = captureList(lib);
  }
  EXPECT_EQ(list, "\n\ninstruc.txt\t8\t0\n");
  EXPECT_EQ(readAll("kvx-mag.zar"), before);
}
#endif  // links, Unix permissions, the tool run through the shell

TEST_F(Archive, ArchiveThatCannotBeOpenedBehavesAsEmpty) {
  // The folder does not exist, so unlike a merely missing archive this one cannot be created
  // either. Loading and listing then act as on an empty archive, while add and delete report
  // failed, even for a name that would not be there anyway.
  zelLib lib("no/such/dir/lib");
  EXPECT_EQ(lib.myDataFile, nullptr);
  char name[] = "a";
  EXPECT_EQ(lib.loadToMem(name), nullptr);
  EXPECT_EQ(captureList(lib), "\n\n");
  writeAll("a", "x");
  char add[] = "a";
  EXPECT_EQ(lib.addFile(add), zelLib::failed);
  char del[] = "a";
  EXPECT_EQ(lib.deleteFile(del), zelLib::failed);
}

// Fails every checked step of `op` in turn: each time the archive (and the
// directory) must be exactly as before, and the object must still answer.
template <typename Op>
void failEveryPoint(const std::string& archive, Op op, const std::set<std::string>& filesBefore,
                    const std::function<std::set<std::string>()>& listDir) {
  const std::string before = readAll(archive);
  int32_t point = 0;
  for (;; ++point) {
    // The object is built before the reset, so steps counted while opening the archive do not
    // shift the numbering of op's own steps. A new object is used in each round, and failAt counts
    // from 0.
    zelLib lib(archive.c_str());
    zelLibFault::reset();
    zelLibFault::failAt = point;
    const int16_t result = op(lib);
    // Read before the reset clears the count. If op has 6 checked steps, points 0 to 5 are reached
    // and fail; at point 6 only 6 steps have passed, 6 > 6 is false, and op has run through
    // undisturbed. That last round ends the loop and is the one that changes the archive.
    const bool reached = zelLibFault::passed > point;
    zelLibFault::reset();
    if (!reached) {
      EXPECT_EQ(result, zelLib::done) << lib.lastError();
      break;
    }
    EXPECT_EQ(result, zelLib::failed) << "point " << point;
    // An injected fault is reported like a full disk, so the text shows that the cause of the
    // failing step reaches lastError() and is not replaced by the cleanup.
    EXPECT_NE(lib.lastError().find("No space left"), std::string::npos) << lib.lastError();
    EXPECT_EQ(readAll(archive), before) << "point " << point;
    EXPECT_TRUE(listDir() == filesBefore) << "temporary file left at point " << point;
    char name[] = "keep.txt";
    // Needs an entry "keep.txt" of 4 bytes in the archive, one that op itself leaves alone.
    // Finding it shows that the object has the old archive open and its directory intact after the
    // failure.
    EXPECT_EQ(lib.fileSize(name), 4u) << "object unusable after failure at point " << point;
  }
  // Guards the loop itself: if op went through no checked steps, point 0 would not be reached and
  // the loop would end at once without having tested a failure.
  EXPECT_GT(point, 3) << "writes, flush, sync, close and rename are all points";
  EXPECT_NE(readAll(archive), before);
}

TEST_F(Archive, FailedWriteOrRenameLeavesTheOldArchiveAndNoTemporaryFile) {
  std::vector<Item> items{{"keep.txt", "keep"}, {"big", pattern(70000, 4)}, {"z", "zz"}};
  writeAll("lib.zar", archiveOf(items));
  writeAll("big", pattern(65000, 5));
  writeAll("new.txt", pattern(33000, 6));
  auto listDir = [this] { return files(); };
  // One set serves for the three operations because none of them adds or removes a name in the
  // directory, whether it succeeds or fails.
  const std::set<std::string> base{"big", "lib.zar", "new.txt"};

  // The three calls build on one another, as each ends with a successful run. Adding new.txt gives
  // keep, big, z, new; replacing big moves it to the end; deleting it leaves keep at 0, z at 4 and
  // new.txt at 6, the listing checked at the end.
  failEveryPoint(
      "lib.zar",
      [](zelLib& lib) {
        char n[] = "new.txt";
        return lib.addFile(n);
      },
      base, listDir);
  failEveryPoint(
      "lib.zar",
      [](zelLib& lib) {
        char n[] = "BIG";
        return lib.addFile(n);
      },
      base, listDir);
  failEveryPoint(
      "lib.zar",
      [](zelLib& lib) {
        char n[] = "big";
        return lib.deleteFile(n);
      },
      base, listDir);

  zelLib lib("lib");
  EXPECT_EQ(captureList(lib), "\n\nkeep.txt\t4\t0\nz\t2\t4\nnew.txt\t33000\t6\n");
  char big[] = "big";
  EXPECT_EQ(lib.fileSize(big), 0u);
}

TEST_F(Archive, FailedExtractLeavesNoFile) {
  writeAll("lib.zar", archiveOf({{"keep.txt", "keep"}, {"out.bin", pattern(40000, 1)}}));
  int32_t point = 0;
  for (;; ++point) {
    zelLib lib("lib");
    zelLibFault::failAt = point;
    char name[] = "out.bin";
    const int16_t result = lib.extractFile(name);
    const bool reached = zelLibFault::passed > point;
    zelLibFault::reset();
    // The round that reaches no fault has written out.bin, so the loop must stop here: the check
    // below expects the archive alone in the directory. The content is compared after the loop.
    if (!reached) break;
    EXPECT_EQ(result, zelLib::failed);
    EXPECT_TRUE(files() == std::set<std::string>{"lib.zar"}) << "point " << point;
  }
  EXPECT_GT(point, 3);
  EXPECT_EQ(readAll("out.bin"), pattern(40000, 1));
}

TEST_F(Archive, TheNextRewriteRemovesLeftoversOfAnInterruptedOne) {
  writeAll("lib.zar", archiveOf({{"a", "a"}}));
  writeAll(".lib.zar.tmp-Ab12Cd", "half an archive");  // as a crash leaves it
  writeAll(".other.zar.tmp-Ab12Cd", "not ours");
  writeAll("b", "b");
  zelLib lib("lib");
  char b[] = "b";
  ASSERT_EQ(lib.addFile(b), zelLib::done) << lib.lastError();
  // A leftover is recognised by the archive's own name inside it. The temporary file of other.zar
  // stays, as it may belong to a rewrite of that archive that is still running.
  EXPECT_TRUE(files() == (std::set<std::string>{".other.zar.tmp-Ab12Cd", "b", "lib.zar"}));
}

#ifndef _WIN32
// The nine permission bits, following links. A file that cannot be examined gives 0, which differs
// from the modes the tests expect.
unsigned modeOf(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 ? st.st_mode & 0777 : 0u;
}

// The new archive gets the old one's permissions, and a rewrite that cannot
// give them fails as a whole: the old archive stays, mode and bytes.
TEST_F(Archive, FileModeSurvivesRewriteOrTheRewriteFails) {
  writeAll("lib.zar", archiveOf({{"keep.txt", "keep"}}));
  ::chmod("lib.zar", 0640);
  writeAll("b", "b");
  const std::string before = readAll("lib.zar");
  int modeSteps = 0;
  for (int32_t point = 0;; ++point) {
    zelLib lib("lib");
    zelLibFault::failAt = point;
    char b[] = "b";
    const int16_t result = lib.addFile(b);
    const bool reached = zelLibFault::passed > point;
    zelLibFault::reset();
    if (!reached) break;
    // Failures at other steps are skipped, as failEveryPoint() covers them. The step that sets the
    // permissions is recognised by its message, and counting it proves that the fault really hit
    // it.
    if (lib.lastError().find("permissions") == std::string::npos) continue;
    ++modeSteps;
    EXPECT_EQ(result, zelLib::failed);
    EXPECT_EQ(readAll("lib.zar"), before);
    EXPECT_EQ(modeOf("lib.zar"), 0640u);
    EXPECT_TRUE(files() == (std::set<std::string>{"b", "lib.zar"})) << "temporary file left";
    char keep[] = "keep.txt";
    EXPECT_EQ(lib.fileSize(keep), 4u);
  }
  EXPECT_EQ(modeSteps, 1) << "setting the permissions is one checked step";
  zelLib lib("lib");
  char b[] = "b";
  // The last round of the loop has already added b, so this call replaces the entry. The mode 0640
  // is neither the common default 0644 nor the 0600 of a private temporary file, so a rewrite that
  // forgot to copy it would be noticed.
  ASSERT_EQ(lib.addFile(b), zelLib::done) << lib.lastError();
  EXPECT_EQ(modeOf("lib.zar"), 0640u);
}
#endif  // links, Unix permissions, the tool run through the shell

// Inputs that are no regular file are refused without being read (a FIFO
// would block for ever, a directory has no length); an empty regular file
// still becomes an entry of length 0.
#ifdef _WIN32
// An archive that another program holds open without letting it be replaced
// is not rewritten, and the error says why; once that program lets go, the
// rewrite goes through.
TEST_F(Archive, AnArchiveHeldOpenElsewhereIsNamedAndKept) {
  writeAll("lib.zar", archiveOf({{"keep.txt", "keep"}}));
  writeAll("b", "b");
  const std::string before = readAll("lib.zar");
  // FILE_SHARE_DELETE is left out on purpose: others may read and write the file, but Windows
  // refuses to rename over it or delete it while this handle is open. The rewrite therefore fails
  // at the replacement, after the new archive has been written.
  HANDLE other = CreateFileW(L"lib.zar", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  {
    zelLib lib("lib");
    char b[] = "b";
    EXPECT_EQ(lib.addFile(b), zelLib::failed);
    EXPECT_NE(lib.lastError().find("in use by another program"), std::string::npos) << lib.lastError();
    char keep[] = "keep.txt";
    EXPECT_EQ(lib.fileSize(keep), 4u) << "the old archive is open again";
  }
  CloseHandle(other);
  EXPECT_EQ(readAll("lib.zar"), before);
  EXPECT_TRUE(files() == (std::set<std::string>{"b", "lib.zar"})) << "temporary file left";
  zelLib lib("lib");
  char b[] = "b";
  EXPECT_EQ(lib.addFile(b), zelLib::done) << lib.lastError();
}

// The new archive takes the old one's attributes as on Linux its permissions.
TEST_F(Archive, TheNewArchiveKeepsTheOldOnesAttributes) {
  writeAll("lib.zar", archiveOf({{"keep.txt", "keep"}}));
  writeAll("b", "b");
  constexpr DWORD kHidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW(L"lib.zar", kHidden));
  // The attributes are read back first because a file system may accept the call and not store
  // them; the comparison after the rewrite would then say nothing about the library.
  if ((GetFileAttributesW(L"lib.zar") & kHidden) != kHidden)
    GTEST_SKIP() << "this file system keeps no attributes";
  zelLib lib("lib");
  char b[] = "b";
  ASSERT_EQ(lib.addFile(b), zelLib::done) << lib.lastError();
  EXPECT_EQ(GetFileAttributesW(L"lib.zar") & kHidden, kHidden);
}
#else
TEST_F(Archive, AddTakesOnlyRegularFiles) {
  writeAll("lib.zar", archiveOf({{"keep.txt", "keep"}}));
  const std::string before = readAll("lib.zar");
  ::mkdir("folder", 0755);
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  for (const char* from : {"folder", "pipe", "/dev/null"}) {
    SCOPED_TRACE(from);
    zelLib lib("lib");
    char name[] = "x";
    // The second argument is the file to read, while the first is the name the entry would get. So
    // "x" need not exist, and the refusal concerns the source.
    EXPECT_EQ(lib.addFile(name, from), zelLib::nothingToDo);
    EXPECT_NE(lib.lastError().find("not a regular file"), std::string::npos) << lib.lastError();
    EXPECT_EQ(readAll("lib.zar"), before);
  }
  writeAll("empty", "");
  zelLib lib("lib");
  char empty[] = "empty";
  ASSERT_EQ(lib.addFile(empty), zelLib::done) << lib.lastError();
  // The empty entry gets the end of the data, 4, as its offset. An offset equal to the size of the
  // data area is thus valid for length 0; one beyond it is damage.
  EXPECT_EQ(captureList(lib), "\n\nkeep.txt\t4\t0\nempty\t0\t4\n");
}
#endif  // links, Unix permissions, the tool run through the shell

// `what` names the case in a failure message, and `bytes` is the whole archive file, written as it
// stands.
struct Damage {
  const char* what;
  std::string bytes;
};

// Each archive breaks one rule. One byte cannot hold the 2-byte count. Five records need 115 bytes
// where the file has 45. The 1425 records are really present, so only the limit on the count is
// exceeded. An entry at 10 with 11 bytes ends at 21, past the 20 bytes of data.
std::vector<Damage> damagedArchives() {
  const std::string good = pattern(20, 1);
  const std::string d10 = pattern(10, 2);
  // The large numbers are chosen to defeat 32-bit sums: 0xfffffff0 + 16 wraps to 0, and 0x80000000
  // + 0x80000010 wraps to 16, which would look like a valid end within 20 bytes. Offset and size
  // therefore have to be checked without letting the sum overflow.
  std::vector<Damage> out{
      {"one byte", "x"},
      {"negative count", good + record("ok", 0, 20) + count16(-1)},
      {"count larger than the file", good + record("ok", 0, 20) + count16(5)},
      {"count beyond 1424 entries", std::string(23 * 1425, 'a') + count16(1425)},
      {"entry past the data area", good + record("ok", 0, 20) + record("bad", 10, 11) + count16(2)},
      {"entry in the directory", good + record("bad", 20, 10) + record("ok", 0, 20) + count16(2)},
      {"huge size", good + record("ok", 0, 20) + record("bad", 0, 0xffffffffu) + count16(2)},
      {"huge index", good + record("ok", 0, 20) + record("bad", 0xfffffff0u, 16) + count16(2)},
      {"index and size wrap 32 bits",
       good + record("ok", 0, 20) + record("bad", 0x80000000u, 0x80000010u) + count16(2)},
      {"empty entry past the end", d10 + record("ok", 0, 10) + record("bad", 11, 0) + count16(2)},
  };
  return out;
}

TEST_F(Archive, DamagedArchivesAreDetectedNeverReadOutOfBoundsAndNeverRewritten) {
  writeAll("add.txt", "add");
  for (const Damage& d : damagedArchives()) {
    SCOPED_TRACE(d.what);
    writeAll("lib.zar", d.bytes);
    zelLib lib("lib");
    EXPECT_TRUE(lib.isDamaged());
    // Even when the count makes no sense, the start of the directory has to stay within the file,
    // since it also marks the end of the data area.
    EXPECT_GE(lib.directoryIndex, 0);
    EXPECT_LE(lib.directoryIndex, static_cast<int32_t>(d.bytes.size()));
    for (const char* n : {"bad", "ok", "x"}) {
      auto name = w(n);
      char* buf = nullptr;
      const int32_t size = lib.loadSizeToMem(buf, name.data());
      // Whether "ok" can still be found depends on the kind of damage, so a null buffer is
      // accepted for it. If it loads, its bytes must be the first ones of the file, because "ok"
      // has offset 0 wherever it occurs.
      if (std::strcmp(n, "ok") == 0 && buf) {
        EXPECT_EQ(std::string(buf, size), d.bytes.substr(0, size)) << "a good entry still loads";
      } else {
        EXPECT_EQ(buf, nullptr) << n;
      }
      delete[] buf;
    }
    auto bad = w("bad");
    EXPECT_EQ(lib.fileSize(bad.data()), 0u);
    // A bad entry is treated as absent when reading, hence nothingToDo. Changing the archive is
    // refused as a whole with failed, even if the named entry is a good one, as the delete of "ok"
    // below shows.
    EXPECT_EQ(lib.extractFile(bad.data()), zelLib::nothingToDo);
    (void)captureList(lib);
    char add[] = "add.txt";
    EXPECT_EQ(lib.addFile(add), zelLib::failed);
    EXPECT_NE(lib.lastError().find("damaged"), std::string::npos) << lib.lastError();
    auto ok = w("ok");
    EXPECT_EQ(lib.deleteFile(ok.data()), zelLib::failed);
    EXPECT_EQ(readAll("lib.zar"), d.bytes);
  }
}

// Past 4 GiB no 32-bit offset describes the file: damaged, not missing
// (which would make it an empty archive), and never rewritten.
TEST_F(Archive, AnArchivePast4GiBIsDamaged) {
  writeAll("big.zar", "");
  // 5 GiB cut to 32 bits is 1 GiB, so a narrowed file size would look quite ordinary. The 64-bit
  // type is needed here as well, because 5 << 30 does not fit an int. Growing the file by its size
  // avoids writing the data on file systems that support holes.
  std::filesystem::resize_file("big.zar", uint64_t{5} << 30);
  zelLib lib("big");
  EXPECT_TRUE(lib.isDamaged());
  writeAll("add.txt", "add");
  char add[] = "add.txt";
  EXPECT_EQ(lib.addFile(add), zelLib::failed);
  EXPECT_EQ(std::filesystem::file_size("big.zar"), uint64_t{5} << 30);
}

TEST_F(Archive, OverlappingEntriesAreNotRewritten) {
  const std::string data = pattern(30, 1);
  // Both entries lie within the 30 bytes, a at 0 to 19 and b at 10 to 29, so a bounds check on
  // single entries finds nothing wrong. Cutting out a would take the first 10 bytes of b with it.
  const std::string bytes = data + record("a", 0, 20) + record("b", 10, 20) + count16(2);
  writeAll("lib.zar", bytes);
  zelLib lib("lib");
  char a[] = "a";
  EXPECT_EQ(lib.deleteFile(a), zelLib::failed);
  EXPECT_NE(lib.lastError().find("damaged"), std::string::npos);
  EXPECT_EQ(readAll("lib.zar"), bytes);
  EXPECT_TRUE(files() == std::set<std::string>{"lib.zar"});
}

TEST_F(Archive, AFullDirectoryTakesNoMoreEntries) {
  std::string dir;
  // One-byte entries n0 to n1423 at offsets 0 to 1423 fill the directory to its limit with
  // consistent records, so the archive is full but not damaged.
  for (int i = 0; i < 1424; ++i) dir += record("n" + std::to_string(i), static_cast<uint32_t>(i), 1);
  const std::string bytes = std::string(1424, 'd') + dir + count16(1424);
  writeAll("lib.zar", bytes);
  writeAll("more", "m");
  writeAll("n7", "77");
  zelLib lib("lib");
  ASSERT_FALSE(lib.isDamaged());
  char more[] = "more";
  EXPECT_EQ(lib.addFile(more), zelLib::failed);
  EXPECT_NE(lib.lastError().find("full"), std::string::npos);
  EXPECT_EQ(readAll("lib.zar"), bytes);
  char n7[] = "n7";
  // The old n7 goes before the new one is counted, 1424 to 1423 and back, so the limit must not be
  // applied to the count before the replacement.
  EXPECT_EQ(lib.addFile(n7), zelLib::done) << "replacing keeps the count";
  EXPECT_EQ(lib.numberOfEntries, 1424);
}

#ifndef _WIN32
// ---- the kvx-zar tool ------------------------------------------------------

struct ToolRun {
  int status;
  std::string out, err;
};

// With a time limit in seconds, a run that blocks is ended and fails.
ToolRun zar(const std::string& args, int timeLimit = 0) {
  std::string cmd;
  if (timeLimit > 0) cmd = "timeout -s KILL " + std::to_string(timeLimit) + " ";
  // The arguments go through the shell as they are: spaces separate them, and names with special
  // characters would need quoting. The two output files lie in the test directory and are removed
  // after reading, so that files() does not list them.
  cmd += std::string(KVX_BINARY_DIR) + "/kvx-zar " + args + " >zar.out 2>zar.err";
  const int rc = std::system(cmd.c_str());
  ToolRun r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readAll("zar.out"), readAll("zar.err")};
  ::unlink("zar.out");
  ::unlink("zar.err");
  return r;
}

class Zar : public Archive {
 protected:
  void SetUp() override {
    // The base has to run first, because TearDown also runs after a skip and needs the saved
    // directory to go back to.
    Archive::SetUp();
    if (!exists(std::string(KVX_BINARY_DIR) + "/kvx-zar")) GTEST_SKIP() << "kvx-zar not built";
  }
};

TEST_F(Zar, BuildsAnArchiveFromAFolderAndListsIt) {
  ::mkdir("src", 0755);
  writeAll("src/Instruc.TXT", pattern(300, 1));
  writeAll("src/kvx-mag1.voc", pattern(40000, 2));
  ToolRun r = zar("mag add src/Instruc.TXT src/kvx-mag1.voc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  r = zar("mag.zar list");
  EXPECT_EQ(r.status, 0);
  // The tool stores the last part of the path, folded to lower case, whereas addFile() called
  // directly keeps the folder, as in "sub/x.bin". The second entry starts at 300, right behind the
  // first.
  EXPECT_EQ(r.out, "\n\ninstruc.txt\t300\t0\nkvx-mag1.voc\t40000\t300\n");
  zelLib lib("mag");
  char name[] = "kvx-mag1.voc";
  char* buf = nullptr;
  ASSERT_EQ(lib.loadSizeToMem(buf, name), 40000);
  EXPECT_EQ(std::string(buf, 40000), pattern(40000, 2));
  delete[] buf;

  r = zar("mag extract instruc.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readAll("instruc.txt"), pattern(300, 1));
  r = zar("mag delete instruc.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(zar("mag list").out, "\n\nkvx-mag1.voc\t40000\t0\n");
  EXPECT_EQ(zar("--help").status, 0);
}

TEST_F(Zar, RefusesLongNamesAndReportsFailures) {
  // 15 characters fill the name field and leave no room for the zero byte, so the entry could be
  // stored but not found again. That is why the tool's limit is 14.
  writeAll("fifteen-chars.x", "x");
  ToolRun r = zar("mag add fifteen-chars.x");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("14 characters"), std::string::npos) << r.err;
  EXPECT_FALSE(exists("mag.zar")) << "nothing is created for a refused name";

  r = zar("mag add missing.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
  r = zar("mag delete nothere");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nothere"), std::string::npos);
  r = zar("mag extract ../evil");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("refusing"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(zar("mag frobnicate").status, 0);
  EXPECT_NE(zar("mag").status, 0);
}

// An entry named like the archive itself is never written over the archive,
// however the name reaches it (case folded to the file on disk, a path, a
// link); another file of that name elsewhere is still written.
TEST_F(Zar, ExtractNeverWritesOverTheArchiveItself) {
  struct Case {
    const char* file;     // the archive on disk
    const char* archive;  // as named to kvx-zar
    const char* entry;
  } cases[] = {
      {"mag.zar", "mag", "mag.zar"},
      {"MAG.ZAR", "mag", "mag.zar"},
      {"sub/Mag.zar", "sub/mag.zar", "sub/mag.zar"},
      {"mag.zar", "alias", "alias.zar"},  // alias.zar links to mag.zar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + c.entry);
    ::mkdir("sub", 0755);
    const std::string bytes = archiveOf({{"keep.txt", "keep"}, {c.entry, pattern(50, 3)}});
    writeAll(c.file, bytes);
    // The link is made in each round but used for naming the archive in the last one alone. There
    // the entry is called alias.zar while the file that is open is mag.zar, so comparing names
    // would not be enough to spot the clash.
    ASSERT_EQ(::symlink(c.file, "alias.zar"), 0);
    ToolRun r = zar(std::string(c.archive) + " extract " + c.entry);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the archive itself"), std::string::npos) << r.err;
    EXPECT_EQ(readAll(c.file), bytes);
    EXPECT_EQ(zar(std::string(c.archive) + " extract keep.txt").status, 0);
    // The next round reuses these names, and symlink() fails if alias.zar is still there.
    ASSERT_EQ(std::system("rm -rf sub alias.zar mag.zar MAG.ZAR keep.txt"), 0);
  }
  // The same name from another archive is an ordinary file to replace.
  ::mkdir("sub", 0755);
  writeAll("mag.zar", archiveOf({{"keep.txt", "keep"}}));
  writeAll("sub/other.zar", archiveOf({{"mag.zar", "not an archive"}}));
  ToolRun r = zar("sub/other extract mag.zar");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readAll("mag.zar"), "not an archive");
}

// add and delete through a symbolic link (or a chain of them, relative to the
// link's own folder) rewrite the file the links lead to, beside it; the links
// stay links.
TEST_F(Zar, RewritesTheArchiveALinkLeadsToAndKeepsTheLink) {
  ::mkdir("real", 0755);
  ::mkdir("links", 0755);
  writeAll("new.txt", "new");
  const std::string bytes = archiveOf({{"keep.txt", "keep"}});
  writeAll("real/mag.zar", bytes);
  // A relative target counts from the folder of the link, so "../real/mag.zar" starts in links/
  // and not in the current directory. two.zar needs both steps: first to links/one.zar, then on to
  // real/mag.zar.
  ASSERT_EQ(::symlink("../real/mag.zar", "links/one.zar"), 0);
  ASSERT_EQ(::symlink("links/one.zar", "two.zar"), 0);
  for (const char* archive : {"links/one", "two"}) {
    SCOPED_TRACE(archive);
    writeAll("real/mag.zar", bytes);
    ToolRun r = zar(std::string(archive) + " add new.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAll("real/mag.zar"), archiveOf({{"keep.txt", "keep"}, {"new.txt", "new"}}));
    r = zar(std::string(archive) + " delete keep.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAll("real/mag.zar"), archiveOf({{"new.txt", "new"}}));
    struct stat st;
    ASSERT_EQ(::lstat("links/one.zar", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat("two.zar", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // With the listing of links/ below, this shows that neither folder keeps a temporary file and
    // that no second archive appears beside a link.
    EXPECT_EQ(files("real"), std::set<std::string>{"mag.zar"});
    EXPECT_EQ(files("links"), std::set<std::string>{"one.zar"});
  }
}

// Messages show stored names with their control characters escaped, and
// after 20 failures one line says how many more there were.
TEST_F(Zar, MessagesEscapeNamesAndStopAfterTwenty) {
  // The stored names are in lower case, even the j of the escape sequence, so that the folded
  // lookup could match them. Both entries share the same 4 bytes, which does not matter for
  // extracting.
  writeAll("lib.zar", pattern(4, 1) + record("\x1b[2j", 0, 4) + record("/abs", 0, 4) + count16(2));
  ToolRun r = zar("lib extract");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kvx-zar: extract \\x1b[2j: refusing to write a file named \"\\x1b[2j\"\n"
            "kvx-zar: extract /abs: refusing to write a file named \"/abs\"\n");
  std::string names;
  for (int i = 0; i < 30; ++i) names += " n" + std::to_string(i);
  r = zar("lib delete" + names);
  EXPECT_EQ(r.status, 1);
  std::string want;
  for (int i = 0; i < 20; ++i)
    want += "kvx-zar: delete n" + std::to_string(i) + ": no entry n" + std::to_string(i) + "\n";
  EXPECT_EQ(r.err, want + "kvx-zar: 10 more problems not shown\n");
  r = zar("nowhere/" + std::string(100, 'x') + " delete a");
  // The path is cut after 40 characters, the 8 of "nowhere/" and 32 x, and an ellipsis marks the
  // cut.
  EXPECT_EQ(r.err, "kvx-zar: cannot open archive nowhere/" + std::string(32, 'x') + "\u2026\n");
}

// Without names, extract writes every entry that has bytes, the first of each
// name, and refuses the unsafe names as it refuses them when named.
TEST_F(Zar, ExtractWithoutNamesWritesEveryEntry) {
  // The data areas start at 0, 10, 15 and 22 and end at 26, where the empty entry points. The
  // second a.txt has other bytes and another length than the first, so writing it last would be
  // noticed.
  writeAll("lib.zar", pattern(10, 1) + pattern(5, 2) + pattern(7, 3) + pattern(4, 4) +
                          record("a.txt", 0, 10) + record("b.voc", 10, 5) + record("a.txt", 15, 7) +
                          record("../up", 22, 4) + record("empty", 26, 0) + count16(5));
  ToolRun r = zar("lib extract");
  // One refused name makes the exit status 1 but does not stop the run: the other entries are
  // written all the same.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kvx-zar: extract ../up: refusing to write a file named \"../up\"\n");
  EXPECT_EQ(readAll("a.txt"), pattern(10, 1)) << "the first entry of a name wins";
  EXPECT_EQ(readAll("b.voc"), pattern(5, 2));
  EXPECT_FALSE(exists("../up"));
  EXPECT_FALSE(exists("empty")) << "an entry of length 0 counts as missing";
}

// list --tsv: a header, then one line per entry, with names that cannot
// break a line or a field.
TEST_F(Zar, ListsForPrograms) {
  writeAll("lib.zar",
           pattern(3, 1) + pattern(2, 2) + record("a.txt", 0, 3) + record("t\tb\\", 3, 2) + count16(2));
  ToolRun r = zar("lib list --tsv");
  EXPECT_EQ(r.status, 0) << r.err;
  // The backslash is escaped as well as the tab. Otherwise a name that contains the text \x09
  // could not be told from one with a real tab.
  EXPECT_EQ(r.out, "name\tsize\toffset\na.txt\t3\t0\nt\\x09b\\x5c\t2\t3\n");
  // Status 2 stands for a wrong command line, unlike the 1 given when an operation on the archive
  // fails.
  EXPECT_EQ(zar("lib list --json").status, 2);
}

// kvx-zar adds regular files with bytes only: an empty entry would hide every
// later entry of its name for ever, and a FIFO must not block the tool.
TEST_F(Zar, AddRefusesEmptyAndNonRegularInputs) {
  ::mkdir("folder", 0755);
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  writeAll("empty.txt", "");
  writeAll("good.txt", "good");
  struct Case {
    const char* input;
    const char* says;
  } cases[] = {
      {"empty.txt", "empty"},
      {"/proc/self/status", "empty"},  // a regular file of length 0 that reads bytes
      {"/dev/null", "not a regular file"},
      {"folder", "not a regular file"},
      {"pipe", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // good.txt comes first and is fine, so the missing archive below proves that the tool looks at
    // the inputs before it adds the first one. The limit of 20 seconds ends a run that hangs on
    // opening the pipe, which has no writer.
    ToolRun r = zar(std::string("mag add good.txt ") + c.input, 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.input), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(exists("mag.zar")) << "nothing is added when one input is refused";
  }
}

#endif  // links, Unix permissions, the tool run through the shell
}  // namespace
