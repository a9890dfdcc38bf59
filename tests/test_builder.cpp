// The issue builder, kvx-issue: its refusals (one table), the sample issue it
// builds from content/, test issue 2 as it builds it from tests/data/issue2,
// and the code page and speech conversions it is made of.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codepage.h"
#include "issue_output.h"
#include "issue_source.h"
#include "kvxtest.h"
#include "png_write.h"
#include "showpcx.h"
#include "speech.h"
#include "voicedrv.h"
#include "xkit.h"
#include "zellib.h"

namespace fs = std::filesystem;
namespace codepage = kvx::codepage;
namespace issue = kvx::issue;

namespace {

// The directory macros are string literals from the build, joined to the rest at compile time.
// kIssue2Source is only copied from or read, so that the tests do not spoil the checked-in
// sources; kIssue2 is the folder the build made from them.
const std::string kBuilder = KVX_BINARY_DIR "/kvx-issue";
const std::string kIssue2Source = KVX_SOURCE_DIR "/tests/data/issue2";
const std::string kIssue2 = KVX_BINARY_DIR "/tests/issue2";
// The files looked for in the built issue 2 whatever its songs are called.
const char* const kIssueFiles[] = {"kvx-mag.zar", "kvx-mag.dat", "CT-VOICE.DRV"};

using kvxtest::readFile;
using kvxtest::writeFile;

// The status stays -1 when the command did not exit normally, which no expected status matches.
struct BuildRun {
  int status = -1;
  std::string err;
};

// Runs the builder through the shell and keeps its standard error. Callers put the quotes around
// the folders in args themselves; before goes into the same shell command, so a limit set there
// holds for the builder but not for the test program.
BuildRun build(const std::string& args, const std::string& before = "") {
  // The process id keeps test programs running side by side out of each other's file.
  const std::string errFile =
      fs::temp_directory_path() / ("kvx-issue-" + std::to_string(::getpid()) + ".err");
  const std::string cmd = before + "'" + kBuilder + "' build " + args + " 2>'" + errFile + "'";
  const int rc = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code, so it has to be unpacked. The error text
  // is read before the file is removed.
  BuildRun r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(errFile)};
  fs::remove(errFile);
  return r;
}

// A scratch copy of issue 2's sources to spoil, and a folder to build into.
class Builder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp while base_ is still empty, which TearDown relies on.
    if (!fs::exists(kBuilder)) GTEST_SKIP() << "kvx-issue not built";
    base_ = fs::temp_directory_path() / ("kvx-builder-" + std::to_string(::getpid()));
    // A process that had the same id earlier may have left its folder behind.
    fs::remove_all(base_);
    fs::create_directories(base_);
  }
  void TearDown() override {
    // After a skipped SetUp there is nothing to remove.
    if (!base_.empty()) fs::remove_all(base_);
  }
  // Starts from a clean copy at the same path each time, so one case's damage does not reach the
  // next. A string returned earlier then names the new copy.
  std::string freshSource() {
    const fs::path src = base_ / "src";
    fs::remove_all(src);
    fs::copy(kIssue2Source, src, fs::copy_options::recursive);
    return src.string();
  }
  // Only the name: the folder is not created here, so a test decides whether the builder finds an
  // old output or none.
  std::string out() const { return (base_ / "out").string(); }
  // The folder's files and their bytes.
  static std::map<std::string, std::string> files(const std::string& dir) {
    // A snapshot to compare before and after a build. A path that does not exist gives an empty
    // map, so files written there show as a change. The link test comes first because
    // is_regular_file follows links. Files over 4 MiB are recorded by size alone, which keeps a
    // sparse one of 2 GiB out of memory.
    std::map<std::string, std::string> m;
    // The path itself may be a file, as in the case where the output is one.
    if (fs::is_regular_file(dir)) m[dir] = readFile(dir);
    if (fs::is_directory(dir))
      for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // Links and FIFOs as what they are: reading them could hang or never end.
        if (e.is_symlink())
          m[e.path().string()] = "link to " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file() && e.file_size() > (4u << 20))
          m[e.path().string()] = std::to_string(e.file_size()) + " bytes";  // sparse ones
        else if (e.is_regular_file())
          m[e.path().string()] = readFile(e.path().string());
        else
          m[e.path().string()] = e.is_directory() ? "folder" : "special file";
      }
    return m;
  }
  fs::path base_;
};

// Replaces the first occurrence only. A text that is not found fails the test but returns s
// unchanged, so a case cannot quietly run on an unspoiled manifest.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Each pixel has index 7 and all 256 palette entries are black. The size is free, so this serves
// both the wrong-size case and the cases about colours that cannot be told apart.
void writeIndexedPng(const std::string& path, int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, 7);
  uint8_t palette[768] = {};
  ASSERT_TRUE(kvx::writePngIndexed(path.c_str(), w, h, pixels.data(), palette));
}

// Every refusal: the message names the file and the line (and the column
// where there is one), the status is 1, and the output folder keeps what
// it held.
TEST_F(Builder, EveryErrorNamesItsPlaceAndNothingIsWritten) {
  std::string manyRows;
  for (int i = 0; i < 10; ++i) manyRows += "row Extra ! article sounds.txt \"More sounds\"\n";
  // Each case spoils a fresh copy in one way. The place must follow the source folder exactly, and
  // says must stand on that same line of the output.
  struct Case {
    const char* what;
    std::function<void(const std::string& src)> spoil;
    const char* options;
    std::string where;  // after the source folder
    const char* says;
  } cases[] = {
      {"a character the code page lacks",
       [](const std::string& s) {
         writeFile(s + "/articles/last.txt", "LAST\n\nA dash \xE2\x80\x94 here.\n");
       },
       "", "/articles/last.txt:3:8: ", "the code page has no character U+2014"},
      {"a text that is no UTF-8",
       [](const std::string& s) { writeFile(s + "/articles/last.txt", "Caf\xE9\n"); }, "",
       "/articles/last.txt:1:4: ", "not UTF-8"},
      {"a tab", [](const std::string& s) { writeFile(s + "/articles/last.txt", "a\n\tb\n"); }, "",
       "/articles/last.txt:2:1: ", "a tab"},
      {"the note, the picture at the code of CR",
       [](const std::string& s) {
         writeFile(s + "/articles/last.txt", "LAST\n\nA note \xE2\x99\xAA here.\n");
       },
       "", "/articles/last.txt:3:8: ", "U+266A '\xE2\x99\xAA' is code 13, a line end"},
      {"the picture at the code of LF in a menu label, which would start a line of the description",
       [](const std::string& s) {
         // The opening 'row "' takes five columns and Sounds six, so the character stands in
         // column 12.
         writeFile(s + "/issue.txt", replaced(readFile(s + "/issue.txt"), "row Sounds",
                                              "row \"Sounds\xE2\x97\x99picture intro1 5\""));
       },
       "", "/issue.txt:6:12: ", "U+25D9 '\xE2\x97\x99' is code 10, a line end"},
      {"a word the window cuts, with --strict",
       [](const std::string& s) {
         // The word starts in column 3 and the window shows 26 characters, so the first one cut is
         // in column 3 + 26 = 29.
         writeFile(s + "/articles/last.txt", "LAST\nA Wordthatistoolongforthewindow.\n");
       },
       "--strict", "/articles/last.txt:2:29: ", "\"Wordthatistoolongforthewindow.\" is cut"},
      {"a picture of the wrong size",
       [](const std::string& s) { writeIndexedPng(s + "/pictures/intro1.png", 320, 199); }, "",
       "/issue.txt:22: ", "the picture is 320 x 199, not 320 x 200"},
      {"a picture that is not indexed",
       [](const std::string& s) {
         // The size is right, 320 x 200 at three bytes a pixel, so only the kind of PNG can be
         // refused.
         std::vector<uint8_t> rgb(320 * 200 * 3, 90);
         ASSERT_TRUE(kvx::writePngRgb((s + "/pictures/intro2.png").c_str(), 320, 200, rgb.data()));
       },
       "", "/issue.txt:23: ", "not a palette-indexed PNG"},
      {"a picture too large for its place",
       [](const std::string& s) {
         std::string m = readFile(s + "/issue.txt");
         m = replaced(m, "intro1.png\n", "intro1.png 40000\n");
         m = replaced(m, "intro2.png\n", "intro2.png 30000\n");
         m = replaced(m, "background.png\n", "background.png 20000\n");
         m = replaced(m, "closing.png\n", "closing.png 100\n");
         writeFile(s + "/issue.txt", m);
       },
       "", "/issue.txt:25: ", "does not fit its slot of 100 bytes"},
      {"a song that is no MOD",
       [](const std::string& s) { writeFile(s + "/songs/tune-two.mod", "just text\n"); }, "",
       "/issue.txt:14: ", "not a MOD the player takes"},
      {"a WAV file that is not PCM",
       [](const std::string& s) {
         std::string w = readFile(s + "/voice/kvx-mag1.wav");
         // The format tag follows 12 bytes of RIFF header and the 8 bytes of the chunk's name and
         // size. Only its low byte is changed; 1 would be PCM.
         w[20] = 3;  // IEEE float
         writeFile(s + "/voice/kvx-mag1.wav", w);
       },
       "", "/voice/kvx-mag1.wav: ", "WAV format 3; only PCM is taken"},
      {"a file in voice/ that is no WAV",
       [](const std::string& s) { writeFile(s + "/voice/kvx-mag2.wav", "RIFF....AVI LIST"); }, "",
       "/voice/kvx-mag2.wav: ", "not a WAV file"},
      {"more rows than the menu holds",
       [&manyRows](const std::string& s) {
         writeFile(s + "/issue.txt",
                   replaced(readFile(s + "/issue.txt"), "row Goodbye", manyRows + "row Goodbye"));
       },
       "", "/issue.txt:19: ", "the menu holds 15 rows"},
      {"an article that is not there",
       [](const std::string& s) {
         // The place is the manifest line that names the article, since there is no file to point
         // at.
         writeFile(s + "/issue.txt",
                   replaced(readFile(s + "/issue.txt"), "article last.txt", "article lost.txt"));
       },
       "", "/issue.txt:8: ", "/articles/lost.txt not found"},
      {"an unknown keyword",
       [](const std::string& s) {
         writeFile(s + "/issue.txt", readFile(s + "/issue.txt") + "colour blue\n");
       },
       "", "/issue.txt:26: ", "unknown keyword \"colour\""},
      {"menu lines without rows",
       [](const std::string& s) {
         std::string m = readFile(s + "/issue.txt");
         while (m.find("\nrow ") != std::string::npos) m = replaced(m, "\nrow ", "\n# row ");
         writeFile(s + "/issue.txt", m);
       },
       "", "/issue.txt:2: ", "title, first and caption lines need menu rows"},
  };
  fs::create_directories(out());
  writeFile(out() + "/kvx-mag.zar", "the old issue");
  // Taken once for all cases: none of them may change the folder, so each compares with the same
  // state.
  const auto before = files(out());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string src = freshSource();
    c.spoil(src);
    const BuildRun r = build(std::string(c.options) + " '" + src + "' '" + out() + "'");
    EXPECT_EQ(r.status, 1);
    // The line of the place says it.
    const size_t line = r.err.find("kvx-issue: " + src + c.where);
    ASSERT_NE(line, std::string::npos) << r.err;
    EXPECT_NE(r.err.substr(line, r.err.find('\n', line) - line).find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    // Compared inside EXPECT_TRUE so that a failure does not print whole files.
    EXPECT_TRUE(files(out()) == before) << "the output folder changed";
  }
}

// Whatever the manifest holds, each message quotes at most 40 characters of
// a field, escapes its control characters, and after 20 problems the rest
// are counted in one line. (The description's reader reads code page 437,
// which has no "…": its messages cut with "...".)
TEST_F(Builder, MessagesStayShortWhateverTheManifestHolds) {
  // Two hundred separate problems, ten times as many as are shown one by one.
  std::string badLines;
  for (int i = 0; i < 200; ++i) badLines += "colour blue\n";
  const struct {
    const char* what;
    std::string from, to;
    std::vector<std::string> lines;  // the first lines of stderr, each after the source folder
    // One problem gives 2 lines, its message and the count of errors. Two hundred give 22: the
    // first 20, the line for the other 180, and the count.
    size_t count;                    // lines of stderr
  } cases[] = {
      {"a long title",
       "title \"KVX Two\"",
       "title \"" + std::string(60000, 'T') + "\"",
       {"/issue.txt:2: title \"" + std::string(40, 'T') +
        "...\" is 60000 characters, the menu's title bar shows 17"},
       2},
      {"a long keyword",
       "\nsong 1",
       "\n" + std::string(60000, 'k') + "\nsong 1",
       {"/issue.txt:13: unknown keyword \"" + std::string(40, 'k') + "\u2026\""},
       2},
      {"200 bad lines",
       "\nsong 1",
       "\n" + badLines + "song 1",
       {"/issue.txt:13: unknown keyword \"colour\""},
       22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string src = freshSource();
    writeFile(src + "/issue.txt", replaced(readFile(src + "/issue.txt"), c.from, c.to));
    const BuildRun r = build("'" + src + "' '" + out() + "'");
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines;
    // Cuts the output at each line end; text after the last one would not be counted.
    for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(r.err.substr(at, end - at));
    // Fatal, because the lines are indexed below. The printed part is limited in case the output
    // is huge.
    ASSERT_EQ(lines.size(), c.count) << r.err.substr(0, 4000);
    // The limit includes the path of the source folder, so a field of 60000 characters cannot have
    // got through whole.
    for (const std::string& line : lines) EXPECT_LT(line.size(), 300u) << line.substr(0, 300);
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i], "kvx-issue: " + src + c.lines[i]);
  }
  // The source folder still holds the last case's manifest with its 200 bad lines. That case must
  // stay last in the table, or this build would end differently.
  const BuildRun many = build("'" + base_.string() + "/src' '" + out() + "'");
  const std::string tail = "kvx-issue: 180 more problems not shown\nkvx-issue: 200 errors, nothing written\n";
  // Sizes are unsigned, so a shorter output would make the subtraction below wrap.
  ASSERT_GE(many.err.size(), tail.size());
  EXPECT_EQ(many.err.substr(many.err.size() - tail.size()), tail);
}

// Without --strict a cut word is a warning and the issue is built.
TEST_F(Builder, ACutWordIsAWarningWithoutStrict) {
  const std::string src = freshSource();
  // The same text that --strict refuses above.
  writeFile(src + "/articles/last.txt", "LAST\nA Wordthatistoolongforthewindow.\n");
  const BuildRun r = build("'" + src + "' '" + out() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // The whole of standard error: the one warning, with no line counting errors after it.
  EXPECT_EQ(r.err,
            "kvx-issue: " + src +
                "/articles/last.txt:2:29: warning: \"Wordthatistoolongforthewindow.\" is cut: the window "
                "shows 26 characters a line\n");
  EXPECT_TRUE(fs::exists(out() + "/kvx-mag.zar"));
}

// A word the window cuts is named once, at its first cut, however many
// lines it fills; each of the others where it is cut.
TEST(Wrapping, EachCutWordIsNamedOnceAtItsFirstCut) {
  kvxtest::freshKit(320);
  X_TEXT_INIT();
  const std::string longWord(200, 'x');  // over seven lines of 26
  // The long word starts in column 3, so its first cut is at 3 + 26 = 29. The second starts at 2 +
  // 200 + 5 + 1 = 208 and is cut at 234. The sixteen letters fit a line of 26 and bring no
  // message.
  const std::string text = "A " + longWord + " and Wordthatistoolongforthewindow.\r\n\r\nNothing cut.\r\n" +
                           "Sixteen letters: Sixteenlettersxx\r\n";
  issue::Reporter r;
  std::vector<std::string> said;
  // The reporter holds a pointer to said, which therefore has to live as long as the reporter is
  // used.
  r.collected = &said;
  issue::checkWrapping("t.txt", text, issue::windowOf("article.txt"), r);
  const std::string cut = "\" is cut: the window shows 26 characters a line";
  const std::vector<std::string> expected = {
      "t.txt:1:29: warning: \"" + longWord + cut,
      "t.txt:1:234: warning: \"Wordthatistoolongforthewindow." + cut,
  };
  EXPECT_EQ(said, expected);
  // A warning leaves the error count alone, which is why a build with cut words can still succeed.
  EXPECT_EQ(r.errors, 0);
  // In the button help's window of 11 characters the last line is cut too.
  said.clear();
  // Under strict the same finding loses the word "warning" and counts as an error. In 11 columns a
  // word of 16 letters from column 1 is first cut in column 12.
  r.strict = true;
  issue::checkWrapping("t.txt", "Sixteenlettersxx\r\n", issue::windowOf("button.txt"), r);
  EXPECT_EQ(said, std::vector<std::string>{
                      "t.txt:1:12: \"Sixteenlettersxx\" is cut: the window shows 11 characters a line"});
  EXPECT_EQ(r.errors, 1);
}

// The build's issue target is the builder run on content/: the same bytes.
TEST_F(Builder, TheSampleIssueIsWhatTheBuilderMakesOfContent) {
  if (!fs::exists(KVX_BINARY_DIR "/issue/kvx-mag.zar")) GTEST_SKIP() << "no issue built";
  const BuildRun r =
      build("--strict --with '" KVX_BINARY_DIR "/content' '" KVX_SOURCE_DIR "/content' '" + out() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // Nothing at all on standard error, not even a warning or a note.
  EXPECT_EQ(r.err, "");
  for (const char* f : {"kvx-mag.zar", "kvx-mag.dat", "funkychs.mod", "quorbeas.mod", "CT-VOICE.DRV"}) {
    SCOPED_TRACE(f);
    // Comparing inside EXPECT_TRUE keeps whole archives out of the failure message.
    EXPECT_TRUE(readFile(out() + "/" + f) == readFile(KVX_BINARY_DIR "/issue/" + std::string(f)));
  }
  EXPECT_EQ(fs::directory_iterator(out()) == fs::directory_iterator(), false);
  // The iterator lists names that begin with a dot too, so a hidden leftover would make the count
  // 6.
  EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 5) << "no temporary left";
}

// Issue 2 as the build made it: its texts in the code page, its description
// with the pictures' offsets, each picture there exactly as its PNG.
TEST(Issue2, TextsDescriptionAndPicturesAreWhereTheDescriptionSays) {
  if (!fs::exists(kIssue2 + "/kvx-mag.zar")) GTEST_SKIP() << "issue 2 not built";
  for (const char* f : kIssueFiles) EXPECT_TRUE(fs::exists(kIssue2 + "/" + f)) << f;
  zelLib lib((kIssue2 + "/kvx-mag.zar").c_str());
  // The library allocates the buffer and the caller frees it with delete[]. A null buffer becomes
  // an empty string. The length is passed on because the files may contain zero bytes.
  const auto load = [&lib](const char* name) {
    std::string n = name;
    char* buf = nullptr;
    const int32_t size = lib.loadSizeToMem(buf, n.data());
    std::string s(buf ? buf : "", buf ? static_cast<size_t>(size) : 0);
    delete[] buf;
    return s;
  };
  // Box drawing, blocks, the marker and letters of the code page, CR LF.
  EXPECT_EQ(load("boxes.txt").substr(0, 4), "\xDA\xC4\xC4\xC4");
  // The three shades, the full block and a vertical line as single bytes, then CR LF: the text was
  // converted, not copied as UTF-8.
  EXPECT_NE(load("boxes.txt").find("\xB0\xB0 \xB1\xB1 \xB2\xB2 \xDB\xDB \xB3\r\n"), std::string::npos);
  EXPECT_NE(load("welcome.txt").find("\x10 Pick"), std::string::npos);
  // The literals are split because a hex escape takes all the hex digits that follow it: "\xE1e"
  // and "\x9Ab" would each be read as one longer number.
  EXPECT_NE(load("about.txt")
                .find("Gr\x94\xE1"
                      "e, \x9A"
                      "bermut und Caf\x82"),
            std::string::npos);
  // The 19 characters of the name and the byte 0x1A make up the first 20 bytes of a VOC file.
  EXPECT_EQ(load("kvx-mag1.voc").substr(0, 20), std::string("Creative Voice File\x1a"));
  EXPECT_FALSE(load("button.zel").empty());

  const std::string d = load("issue.txt");
  // Fatal, since the offsets used below are read out of this text.
  ASSERT_FALSE(d.empty());
  EXPECT_NE(d.find("row \"\x9A"
                   "ber uns\" ! article about.txt"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("song 1 tune-one.mod\r\n"), std::string::npos) << d;
  const char* names[] = {"intro1", "intro2", "background", "closing"};
  const std::string dat = readFile(kIssue2 + "/kvx-mag.dat");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const size_t at = d.find(std::string("picture ") + name + " ");
    ASSERT_NE(at, std::string::npos);
    // The number follows "picture ", which is 8 characters, the name and one space: for intro1
    // that is 6 + 9 = 15 characters on. std::stoi stops at the first character that is no digit.
    const int32_t offset = std::stoi(d.substr(at + std::strlen(name) + 9));
    ASSERT_LE(static_cast<size_t>(offset), dat.size());
    // A new screen for each picture, so that one drawn before cannot stand in for one that fails
    // to appear.
    kvxtest::freshKit(648);
    SHOWPCX((kIssue2 + "/kvx-mag.dat").c_str(), 1, offset);
    const kvxtest::Png png = kvxtest::readPng(kIssue2Source + "/pictures/" + name + ".png");
    ASSERT_TRUE(png.ok);
    // Compares palette indices, not colours, so a picture whose palette was reordered would fail
    // even if it looked the same.
    EXPECT_TRUE(kvxtest::area(1, 1, 320, 200) == png.pixels);
  }
}

// The table of the code page: every code but 0 shows one character of its
// own, and that character turns back into it.
TEST(CodePage, EveryCodeHasItsOwnCharacter) {
  // Going there and back also proves that no character is used twice: if two codes shared one,
  // codeOf could return only one of them. Code 0 is left out.
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(codepage::codeOf(codepage::unicodeOf(static_cast<uint8_t>(code))), code);
  }
  EXPECT_EQ(codepage::unicodeOf(16), U'\u25BA');
  EXPECT_EQ(codepage::codeOf(U'\u2554'), 201);  // a box corner
  EXPECT_EQ(codepage::codeOf(U'\u03B2'), 225);  // beta, the sharp s's look-alike
  // A character without a code gives -1, which cannot be taken for one of the codes 0 to 255.
  EXPECT_EQ(codepage::codeOf(U'\u2014'), -1);   // no em dash
  std::string out;
  codepage::Problem p;
  // The byte order mark is dropped, CR LF stays as it is, a lone LF gets its CR, and a last line
  // without an end is given one.
  ASSERT_TRUE(codepage::fromUtf8("\xEF\xBB\xBFone\r\ntwo\nthree", out, p));
  EXPECT_EQ(out, "one\r\ntwo\r\nthree\r\n");
}

// A WAV file's sound comes out of the voice driver's reader at (about) the
// WAV's rate, whatever its form.
TEST(Speech, WavFilesBecomeSamplesTheDriverPlays) {
  // The four forms cover both sample widths, one and two channels, and rates from 8000 to 44100.
  struct Case {
    uint32_t rate;
    int bits, channels;
  } cases[] = {{11025, 8, 1}, {22050, 16, 2}, {44100, 16, 1}, {8000, 8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.bits) + " bit, " +
                 std::to_string(c.channels) + " channels");
    const size_t frames = c.rate / 10;  // 0.1 s of 500 Hz
    std::string data;
    for (size_t i = 0; i < frames; ++i) {
      // Half of full scale: samples of 8 bits are unsigned around 128, those of 16 bits signed
      // around 0.
      const double v = 0.5 * std::sin(2 * M_PI * 500 * static_cast<double>(i) / c.rate);
      // Both channels carry the same value, so bringing them together into one keeps the wave.
      for (int ch = 0; ch < c.channels; ++ch) {
        if (c.bits == 8) {
          data += static_cast<char>(std::lround(128 + 127 * v));
        } else {
          const auto s = static_cast<int16_t>(std::lround(32767 * v));
          data += static_cast<char>(s & 0xFF);
          data += static_cast<char>((s >> 8) & 0xFF);
        }
      }
    }
    // The n low bytes of v, the lowest first: le(11025, 2) gives 0x11 0x2B.
    const auto le = [](uint32_t v, int n) {
      std::string s;
      for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
      return s;
    };
    const uint32_t frameBytes = static_cast<uint32_t>(c.channels * c.bits / 8);
    // Format 1 is PCM. Then come channels, rate, bytes a second, bytes a frame and bits. Together
    // they are 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, the chunk size written below.
    const std::string fmt = le(1, 2) + le(static_cast<uint32_t>(c.channels), 2) + le(c.rate, 4) +
                            le(c.rate * frameBytes, 4) + le(frameBytes, 2) +
                            le(static_cast<uint32_t>(c.bits), 2);
    const std::string body =
        "WAVEfmt " + le(16, 4) + fmt + "data" + le(static_cast<uint32_t>(data.size()), 4) + data;
    // The RIFF size counts what follows it, from "WAVE" on. The sample data of each case has an
    // even length, so the chunk needs no padding byte.
    const std::string wav = "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
    std::vector<uint8_t> voc;
    std::string error;
    ASSERT_TRUE(wavToVoc(std::vector<uint8_t>(wav.begin(), wav.end()), voc, error)) << error;
    // A VOC file's header is 26 bytes long, so reading starts at the first block.
    kvx::VocReader reader(voc.data(), voc.size(), 26);
    float sample = 0;
    uint32_t rate = 0;
    size_t n = 0, crossings = 0;
    float last = 0;
    while (reader.next(sample, rate)) {
      // The tolerance is 1.5 percent, so 44100 may come back as anything from about 43439 to
      // 44761.
      EXPECT_NEAR(static_cast<double>(rate), c.rate, c.rate * 0.015);
      // Counts changes of sign, with 0 on the positive side. Each period has two, so the count
      // measures the pitch independently of the number of samples.
      if ((last < 0) != (sample < 0)) ++crossings;
      last = sample;
      ++n;
    }
    // Checks the length in time, using the rate the last sample was given with. Stereo read as one
    // channel would come out near 0.2 seconds.
    EXPECT_NEAR(static_cast<double>(n) / rate, 0.1, 0.002);
    EXPECT_NEAR(static_cast<double>(crossings), 100, 3);  // 50 periods of 500 Hz
  }
}

}  // namespace

// ---- Safe on any source folder ------------------------------------------------

namespace {

// The hidden folders builds leave beside `out` (none after a build that
// ended, however it ended).
std::vector<std::string> hiddenBeside(const fs::path& out) {
  // Needs the parent of out to exist. For a folder named out the names begin with
  // ".out.kvx-issue-"; what follows is left open.
  std::vector<std::string> names;
  const std::string prefix = "." + out.filename().string() + ".kvx-issue-";
  for (const auto& e : fs::directory_iterator(out.parent_path()))
    if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

// Sources no build may take: outputs that are or hold the input, files that
// are no regular files or lie outside the source, files too large for their
// kind. Each is refused with its place named, the status is 1, and the build
// ends (a time limit catches a build that would hang for ever).
TEST_F(Builder, HostileSourcesAreRefusedAndTheSourceStaysWhole) {
  // Where has several forms: "<out>" means the output folder, an empty text the source folder
  // itself, a path without a colon gets ": " added, and one with a line number is used as it
  // stands.
  struct Case {
    const char* what;
    std::function<void(const std::string& src)> spoil;
    std::function<std::string(const std::string& src, const std::string& out)> outFolder;
    std::string where;  // after the source folder, or the output folder
    const char* says;
  };
  const auto sameOut = [](const std::string&, const std::string& o) { return o; };
  // The returned function keeps only the pointer, which is enough because the callers pass string
  // literals.
  const auto intoSource = [](const char* sub) {
    return [sub](const std::string& s, const std::string&) { return s + sub; };
  };
  // Puts a link where a file or a whole folder stood. It is also used for a name that was not
  // there before, which remove_all accepts.
  const auto relink = [](const char* link, const char* target) {
    return [link, target](const std::string& s) {
      fs::remove_all(s + link);
      fs::create_symlink(target, s + link);
    };
  };
  const auto manifestLine = [](const char* from, const char* to) {
    return [from, to](const std::string& s) {
      writeFile(s + "/issue.txt", replaced(readFile(s + "/issue.txt"), from, to));
    };
  };
  const Case cases[] = {
      {"the output is the source", [](const std::string&) {}, intoSource(""), "", "is the source folder"},
      {"the output inside the source", [](const std::string&) {}, intoSource("/out"), "/out",
       "inside the source folder"},
      {"the output inside the articles", [](const std::string&) {}, intoSource("/articles/out"),
       "/articles/out", "inside the source folder"},
      {"the output holds the source", [](const std::string&) {},
       [](const std::string& s, const std::string&) { return fs::path(s).parent_path().string(); }, "<out>",
       "holds the source folder"},
      {"a song named as the source's manifest",
       [](const std::string& s) {
         // The copy is a good song, so its name is all that can be refused.
         fs::copy_file(s + "/songs/tune-two.mod", s + "/songs/issue.txt");
         writeFile(s + "/issue.txt",
                   replaced(readFile(s + "/issue.txt"), "songs/tune-two.mod", "songs/issue.txt"));
       },
       sameOut, "/issue.txt:14: ", "that name is taken"},
      {"a FIFO as the manifest",
       [](const std::string& s) {
         fs::remove(s + "/issue.txt");
         // Opening a FIFO for reading waits until someone writes to it. The builder has to look at
         // the kind of file before it opens it, or the build would hang.
         ASSERT_EQ(::mkfifo((s + "/issue.txt").c_str(), 0644), 0);
       },
       sameOut, "/issue.txt: ", "not a regular file"},
      {"a FIFO as a song",
       [](const std::string& s) {
         fs::remove(s + "/songs/tune-two.mod");
         ASSERT_EQ(::mkfifo((s + "/songs/tune-two.mod").c_str(), 0644), 0);
       },
       sameOut, "/issue.txt:14: ", "not a regular file"},
      {"a FIFO as a picture",
       [](const std::string& s) {
         fs::remove(s + "/pictures/closing.png");
         ASSERT_EQ(::mkfifo((s + "/pictures/closing.png").c_str(), 0644), 0);
       },
       sameOut, "/issue.txt:25: ", "not a regular file"},
      {"a song linked to a device inside the source",
       [](const std::string& s) {
         ASSERT_EQ(::mkfifo((s + "/songs/pipe").c_str(), 0644), 0);
         fs::remove(s + "/songs/tune-one.mod");
         // The target is relative to songs/, so the link stays inside the source. Checking only
         // where a link leads would accept it; the kind of its target has to be checked as well.
         fs::create_symlink("pipe", s + "/songs/tune-one.mod");
       },
       sameOut, "/issue.txt:13: ", "not a regular file"},
      {"a song linked to /dev/zero", relink("/songs/tune-one.mod", "/dev/zero"), sameOut,
       "/issue.txt:13: ", "outside the folder"},
      {"an article linked out of the source", relink("/articles/hostname.txt", "/etc/hostname"), sameOut,
       "/articles/hostname.txt: ", "outside the folder"},
      {"the articles folder linked out of the source", relink("/articles", "/etc"), sameOut,
       "/articles: ", "a link out of the source folder"},
      {"an absolute picture path", manifestLine("pictures/closing.png", "/etc/closing.png"), sameOut,
       "/issue.txt:25: ", "give a path inside the source folder"},
      {"a picture path out of the source", manifestLine("pictures/closing.png", "../closing.png"), sameOut,
       "/issue.txt:25: ", "a path with \"..\""},
      {"a WAV of 2 GiB, sparse",
       [](const std::string& s) {
         const std::string w = readFile(s + "/voice/kvx-mag1.wav");
         writeFile(s + "/voice/kvx-mag1.wav", w);
         // Lengthens the file with a hole that takes no disk space on file systems with sparse
         // files. The start is still a proper WAV, so the refusal has to come from the size.
         fs::resize_file(s + "/voice/kvx-mag1.wav", 2ull << 30);
       },
       sameOut, "/voice/kvx-mag1.wav: ", "a WAV file is taken up to 16 MiB"},
      {"a picture with megabytes after its image",
       [](const std::string& s) { fs::resize_file(s + "/pictures/intro2.png", 2u << 20); }, sameOut,
       "/issue.txt:23: ", "a picture is taken up to 1 MiB"},
      {"an article of megabytes",
       [](const std::string& s) { writeFile(s + "/articles/last.txt", std::string(1u << 20, 'a')); }, sameOut,
       "/articles/last.txt: ", "a text is taken up to 256 KiB"},
      {"the output a file", [](const std::string&) {},
       [](const std::string&, const std::string& o) {
         // Made here, before the snapshot of the output is taken, so that the file counts as
         // something the build must leave alone.
         writeFile(o + "-file", "a file");
         return o + "-file";
       },
       "<out>", "not a folder"},
      {"the output a folder with other files", [](const std::string&) {},
       [](const std::string&, const std::string& o) {
         fs::create_directories(o + "-busy/photos");
         return o + "-busy";
       },
       "<out>", "it holds photos"},
      {"the old output with a folder named as a song", [](const std::string&) {},
       [](const std::string&, const std::string& o) {
         // It looks like an old issue because of its archive, but the name of the song belongs to
         // a folder with content. Replacing the output would lose what is inside.
         fs::create_directories(o + "-old/tune-one.mod/inside");
         writeFile(o + "-old/kvx-mag.zar", "the old issue");
         return o + "-old";
       },
       "<out>", "it holds tune-one.mod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string src = freshSource();
    c.spoil(src);
    // The order matters: the source is spoiled first, then the output prepared, which may lie
    // inside it, and only then are both recorded.
    const std::string o = c.outFolder(src, out());
    const auto sourceBefore = files(src);
    const auto outBefore = files(o);
    const std::string errFile =
        fs::temp_directory_path() / ("kvx-hostile-" + std::to_string(::getpid()) + ".err");
    // The timeout command ends with status 124 when the time is up, so a build that hangs fails
    // the check for status 1 below.
    const int rc = std::system(
        ("timeout 30 '" + kBuilder + "' build '" + src + "' '" + o + "' 2>'" + errFile + "'").c_str());
    const std::string err = readFile(errFile);
    ASSERT_TRUE(WIFEXITED(rc)) << err;
    EXPECT_EQ(WEXITSTATUS(rc), 1) << err;
    // Turns the case's where into the exact start of the message: "/out" becomes the source folder
    // with "/out: ", while "/issue.txt:14: " already ends as it should.
    const std::string place = c.where == "<out>" ? o + ": "
                              : c.where.empty()  ? src + ": "
                                                : (c.where[0] == '/' && c.where.find(':') == std::string::npos
                                                       ? src + c.where + ": "
                                                       : src + c.where);
    const size_t line = err.find("kvx-issue: " + place);
    ASSERT_NE(line, std::string::npos) << err;
    EXPECT_NE(err.substr(line, err.find('\n', line) - line).find(c.says), std::string::npos) << err;
    EXPECT_NE(err.find("nothing written"), std::string::npos) << err;
    EXPECT_TRUE(files(src) == sourceBefore) << "the source changed";
    EXPECT_TRUE(files(o) == outBefore) << "the output changed";
    // A refused build must not leave its working folder beside the output either.
    EXPECT_EQ(hiddenBeside(o), std::vector<std::string>{});
    fs::remove(errFile);
    // In the case where the output holds the source, o is base_ itself, which the following cases
    // still need for their copies. Where o is the source or lies in it, the next freshSource makes
    // it anew.
    if (fs::path(o) != base_) fs::remove_all(o);
  }
}

// A build that runs out of memory (here a WAV of 15 MB under a 60 MB
// address-space limit) says so and ends with status 1, the output as it was.
TEST_F(Builder, RunningOutOfMemoryIsAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit leaves";
#endif
  const auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  // 15 MiB is under the 16 MiB a WAV file may have, so the size check lets it pass and memory is
  // what runs out. Changing every second byte keeps the sound from being silent.
  std::string data(15u << 20, '\x80');
  for (size_t i = 0; i < data.size(); i += 2) data[i] = '\xC0';
  const std::string body = "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) + le(44100, 4) +
                           le(1, 2) + le(8, 2) + "data" + le(static_cast<uint32_t>(data.size()), 4) + data;
  const std::string src = freshSource();
  writeFile(src + "/voice/kvx-mag1.wav", "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body);
  fs::create_directories(out());
  writeFile(out() + "/kvx-mag.zar", "the old issue");
  // ulimit -v counts in units of 1024 bytes. It is set in the shell that starts the builder, so
  // the test program keeps its own limit.
  const BuildRun r = build("'" + src + "' '" + out() + "'", "ulimit -v 60000; ");
  EXPECT_EQ(r.status, 1) << r.err;
  // This one line is the whole output; the usual line counting errors does not follow.
  EXPECT_EQ(r.err, "kvx-issue: out of memory; nothing written\n");
  EXPECT_EQ(readFile(out() + "/kvx-mag.zar"), "the old issue");
}

// The output holds exactly the new issue: a song renamed between builds
// leaves no old file behind, and nothing hidden stays beside it.
TEST_F(Builder, TheOutputHoldsExactlyTheNewIssue) {
  const std::string src = freshSource();
  // The first build leaves tune-two.mod in the output, without which the second could not show
  // that an old song goes away.
  ASSERT_EQ(build("'" + src + "' '" + out() + "'").status, 0);
  ASSERT_TRUE(fs::exists(out() + "/tune-two.mod"));
  fs::rename(src + "/songs/tune-two.mod", src + "/songs/renamed.mod");
  // File and manifest are renamed together, so the second build succeeds and differs only in the
  // name.
  writeFile(src + "/issue.txt",
            replaced(readFile(src + "/issue.txt"), "songs/tune-two.mod", "songs/renamed.mod"));
  const BuildRun r = build("'" + src + "' '" + out() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(out())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"CT-VOICE.DRV", "kvx-mag.dat", "kvx-mag.zar", "renamed.mod",
                                          "tune-one.mod"}));
  EXPECT_EQ(hiddenBeside(out()), std::vector<std::string>{});
}

// The output folder replaced by a process killed (SIGKILL) at every step,
// stopped by SIGTERM there, or failing there: the folder is the old issue
// or the new one, never a mix, and the next build clears what was left.
TEST_F(Builder, TheOutputIsTheOldOrTheNewIssueWhereverTheBuildEnds) {
  const fs::path o = out();
  // Each issue has a file the other lacks and the archive differs in content, so a mixture of the
  // two matches neither map.
  const std::vector<issue::OutputFile> oldIssue = {{"kvx-mag.zar", "old archive"}, {"old.mod", "old song"}};
  const std::vector<issue::OutputFile> newIssue = {
      {"kvx-mag.zar", "new archive"}, {"kvx-mag.dat", "new pictures"}, {"new.mod", "new song"}};
  // A missing folder gives an empty map, which is neither issue, so a moment without any output
  // would be noticed as well.
  const auto contents = [&o] {
    std::map<std::string, std::string> m;
    if (fs::exists(o))
      for (const auto& e : fs::directory_iterator(o))
        m[e.path().filename().string()] = readFile(e.path().string());
    return m;
  };
  const auto asMap = [](const std::vector<issue::OutputFile>& v) {
    std::map<std::string, std::string> m;
    for (const auto& f : v) m[f.name] = f.bytes;
    return m;
  };
  // Adds a file to the folder it is handed, besides those in the list. It must appear together
  // with them, so expectedNew includes it.
  const auto more = [](const fs::path& folder, std::string&) {
    writeFile((folder / "CT-VOICE.DRV").string(), "driver");
    return true;
  };
  std::string why;
  auto expectedNew = asMap(newIssue);
  expectedNew["CT-VOICE.DRV"] = "driver";
  enum class End { killed, terminated, failed };
  for (const End end : {End::killed, End::terminated, End::failed}) {
    int step = 0;
    // Without an upper limit: each turn ends the build one step later, until the step asked for is
    // never reached, the build finishes, and the loop is left.
    for (;; ++step) {
      SCOPED_TRACE("step " + std::to_string(step) + ", end " + std::to_string(static_cast<int>(end)));
      fs::remove_all(o);
      ASSERT_TRUE(issue::replaceIssue(o, oldIssue, nullptr, nullptr, why)) << why;
      // Text still in the output buffers would be copied into the child and could be printed
      // twice.
      std::fflush(nullptr);
      const pid_t pid = ::fork();
      if (pid == 0) {
        // Called in the child only, so the test program's own handling of signals is not touched.
        const issue::StepHook stop = issue::stopAtSignals();
        const int at = step;
        const issue::StepHook hook = [&](int s) {
          // SIGKILL cannot be caught, so nothing is tidied up. SIGTERM on the next line lets the
          // process go on to stop(s), which can end the replacement in an orderly way.
          if (s == at && end == End::killed) ::kill(::getpid(), SIGKILL);
          if (s == at && end == End::terminated) ::kill(::getpid(), SIGTERM);
          if (s == at && end == End::failed) return false;
          return stop(s);
        };
        std::string w;
        const bool ok = issue::replaceIssue(o, newIssue, more, hook, w);
        // Ends the child by the signal itself, as the parent checks with WIFSIGNALED, and not with
        // an ordinary exit status.
        if (!ok && issue::stoppedBy()) issue::endAsStopped();
        // Leaves without running the exit handlers and destructors the child inherited from the
        // test program. Status 3 marks a failed replacement.
        std::_Exit(ok ? 0 : 3);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      const auto now = contents();
      const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (finished) {
        EXPECT_TRUE(now == expectedNew);
        EXPECT_EQ(hiddenBeside(o), std::vector<std::string>{});
        break;
      }
      // A kill may fall on either side of the exchange, so both issues are allowed here, but
      // whole.
      EXPECT_TRUE(now == asMap(oldIssue) || now == expectedNew)
          << now.size() << " files, neither old nor new";
      if (end == End::terminated) {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
      }
      // Where the process could still react, the old issue must be in place and its working folder
      // gone. After a kill that folder may remain, which the replacement below has to cope with.
      if (end != End::killed) {
        EXPECT_TRUE(now == asMap(oldIssue));
        EXPECT_EQ(hiddenBeside(o), std::vector<std::string>{}) << "what it wrote is removed";
      }
      // The next build clears what the ended one left behind.
      ASSERT_TRUE(issue::replaceIssue(o, newIssue, more, nullptr, why)) << why;
      EXPECT_TRUE(contents() == expectedNew);
      EXPECT_EQ(hiddenBeside(o), std::vector<std::string>{});
    }
    // The loop ends with step equal to the number of steps in a build, so there must be at least
    // five. If the hook were not called, the first turn would finish and the checks above would
    // not have run.
    EXPECT_GT(step, 4) << "every file written and the exchange are steps";
  }
}

// A maker's mistakes, each named once, at its cause, with what to do: every
// bad character of a file (not only the first), a comment's characters left
// alone, a name too long said at the file, a field quoted in UTF-8 (not
// the code page), a missing text named as a file,
// one message for a song given twice, keys given twice, one for a quit row
// of a wrong form, files in articles/ that are no texts left out with a
// note. The whole of standard error.
TEST_F(Builder, EachMistakeIsNamedOnceAtItsCause) {
  const auto manifestLine = [](const char* from, const char* to) {
    return [from, to](const std::string& s) {
      writeFile(s + "/issue.txt", replaced(readFile(s + "/issue.txt"), from, to));
    };
  };
  struct Case {
    const char* what;
    std::function<void(const std::string& src)> spoil;
    // Together these are the whole of standard error in its order, so a second message about the
    // same mistake fails the case. "<src>" inside a line stands for the source folder.
    std::vector<std::string> says;  // each line after "kvx-issue: " and the source folder
    int status;
  };
  // A dash and a space, twelve times, put the dashes in columns 1, 3, 5 and so on. The tenth is in
  // column 19; the last two are only counted but still make it 12 errors.
  std::string many;
  for (int i = 0; i < 12; ++i) many += "\xE2\x80\x94 ";
  const Case cases[] = {
      {"every bad character of a text",
       [](const std::string& s) {
         writeFile(s + "/articles/last.txt",
                   "Musik \xC3\x97 und \xE2\x80\xA6\n\nBrief \xE2\x9C\x89 \xE2\x80\x93 \xE2\x80\x94 ok\n");
       },
       {"/articles/last.txt:1:7: the code page has no character U+00D7 '\xC3\x97'",
        "/articles/last.txt:1:13: the code page has no character U+2026 '\xE2\x80\xA6'",
        "/articles/last.txt:3:7: the code page has no character U+2709 '\xE2\x9C\x89'",
        "/articles/last.txt:3:9: the code page has no character U+2013 '\xE2\x80\x93'",
        "/articles/last.txt:3:11: the code page has no character U+2014 '\xE2\x80\x94'",
        "5 errors, nothing written"},
       1},
      {"ten characters named, the rest counted",
       [&many](const std::string& s) { writeFile(s + "/articles/last.txt", many + "\n"); },
       {"/articles/last.txt:1:1: the code page has no character U+2014 '\xE2\x80\x94'",
        "/articles/last.txt:1:3: the code page has no character U+2014 '\xE2\x80\x94'",
        "/articles/last.txt:1:5: the code page has no character U+2014 '\xE2\x80\x94'",
        "/articles/last.txt:1:7: the code page has no character U+2014 '\xE2\x80\x94'",
        "/articles/last.txt:1:9: the code page has no character U+2014 '\xE2\x80\x94'",
        "/articles/last.txt:1:11: the code page has no character U+2014 '\xE2\x80\x94'",
        "/articles/last.txt:1:13: the code page has no character U+2014 '\xE2\x80\x94'",
        "/articles/last.txt:1:15: the code page has no character U+2014 '\xE2\x80\x94'",
        "/articles/last.txt:1:17: the code page has no character U+2014 '\xE2\x80\x94'",
        "/articles/last.txt:1:19: the code page has no character U+2014 '\xE2\x80\x94'",
        "/articles/last.txt: and 2 more characters the code page cannot hold", "12 errors, nothing written"},
       1},
      {"a comment with characters the code page lacks, and one in a field",
       [](const std::string& s) {
         writeFile(s + "/issue.txt", "# Ausgabe 3 \xE2\x80\x93 Winter\n" +
                                         replaced(readFile(s + "/issue.txt"), "\"KVX Two\"",
                                                  "\"KVX \xE2\x80\x93 Two\" # zwei \xE2\x80\x94"));
       },
       {"/issue.txt:3:12: the code page has no character U+2013 '\xE2\x80\x93'", "1 error, nothing written"},
       1},
      {"a name too long, said at the file",
       [](const std::string& s) {
         // The name has 15 characters, one more than the archive keeps. The manifest is changed
         // along with it, so the article is found and only its name is at fault.
         fs::rename(s + "/articles/last.txt", s + "/articles/leserbriefe.txt");
         writeFile(s + "/issue.txt",
                   replaced(readFile(s + "/issue.txt"), "article last.txt", "article leserbriefe.txt"));
       },
       {"/articles/leserbriefe.txt: the archive keeps names of at most 14 characters (15 here); rename the "
        "file",
        "1 error, nothing written"},
       1},
      {"a text that is not there",
       manifestLine("article sounds.txt", "article technik.txt"),
       {"/issue.txt:6: <src>/articles/technik.txt not found", "1 error, nothing written"},
       1},
      {"one file for both songs",
       manifestLine("songs/tune-two.mod", "songs/tune-one.mod"),
       {"/issue.txt:14: song tune-one.mod is song 1 too; each song needs a file of its own name",
        "1 error, nothing written"},
       1},
      {"a key given to two rows",
       manifestLine("row Goodbye G quit", "row Goodbye W quit"),
       {"/issue.txt:9: the key W is the key of the row on line 4 too; give each row its own key, or ! for "
        "none",
        "1 error, nothing written"},
       1},
      {"a label too long: the cause, not the magazine's fallback",
       manifestLine("row Sounds", "row \"Sounds and more sounds\""),
       {"/issue.txt:6: label \"Sounds and more sounds\" is 22 characters, the menu shows 16 after the marker",
        "1 error, nothing written"},
       1},
      {"a field quoted in UTF-8, as the terminal shows it",
       manifestLine("row \"\xC3\x9C"
                    "ber uns\"",
                    "row \"\xC3\x9C"
                    "ber uns und \xC3\xBC"
                    "ber alles\""),
       {"/issue.txt:7: label \"\xC3\x9C"
        "ber uns und \xC3\xBC"
        "ber alles\" is 23 characters, the menu shows 16 "
        "after the marker",
        "1 error, nothing written"},
       1},
      {"a quit row of a wrong form: no second message that no row quits",
       manifestLine("row Goodbye G quit", "row Goodbye G quit now"),
       {"/issue.txt:9: expected nothing after quit", "1 error, nothing written"},
       1},
      {"a backup and a picture in articles/ left out",
       [](const std::string& s) {
         // Neither name is in the manifest nor ends in .txt or .art. These are notes and not
         // errors, so the status stays 0 and no line with a count follows.
         fs::copy_file(s + "/articles/last.txt", s + "/articles/kurz.txt~");
         fs::copy_file(s + "/pictures/intro1.png", s + "/articles/photo.png");
       },
       {"/articles/kurz.txt~: note: left out: the texts are the .txt and .art files and those the manifest "
        "names",
        "/articles/photo.png: note: left out: the texts are the .txt and .art files and those the manifest "
        "names"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string src = freshSource();
    c.spoil(src);
    // No output of the case before is left, so each build starts without an old issue.
    fs::remove_all(out());
    const BuildRun r = build("'" + src + "' '" + out() + "'");
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string expected;
    for (std::string line : c.says) {
      if (const size_t at = line.find("<src>"); at != std::string::npos) line.replace(at, 5, src);
      // A line beginning with a slash gets the source folder in front; the closing count of errors
      // has no place and is used as it is.
      expected += "kvx-issue: " + (line[0] == '/' ? src + line : line) + "\n";
    }
    EXPECT_EQ(r.err, expected);
  }
}

// What builds but was likely not meant is a warning: speech far larger than
// the intro's samples, speech that is silent (8-bit silence, and an 8-bit
// file of zero bytes, whose level never changes either), a heading its
// window wraps, an issue the magazine's DOS heap would not have held.
TEST_F(Builder, WhatWorksButWasNotMeantIsAWarning) {
  // A negative silentByte asks for a square wave of 50 samples a period, between 188 and 68. Any
  // other value is repeated for the whole length, a level that does not change.
  const auto wav = [](size_t frames, int silentByte) {
    const auto le = [](uint32_t v, int n) {
      std::string s;
      for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
      return s;
    };
    std::string data;
    for (size_t i = 0; i < frames; ++i)
      data += static_cast<char>(silentByte >= 0 ? silentByte : 128 + (i % 50 < 25 ? 60 : -60));
    const std::string body = "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(11025, 4) + le(11025, 4) +
                             le(1, 2) + le(8, 2) + "data" + le(static_cast<uint32_t>(data.size()), 4) + data;
    return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
  };
  const std::string src = freshSource();
  // Twelve seconds at 11025 samples a second, well over the five the warning advises.
  writeFile(src + "/voice/kvx-mag1.wav", wav(11025 * 12, -1));
  // 128 is the middle of unsigned 8-bit samples, so this is one second of true silence.
  writeFile(src + "/voice/kvx-mag2.wav", wav(11025, 128));
  // Half a second at the lowest level. It is no less silent, because it is the change of level
  // that makes a sound.
  writeFile(src + "/voice/zeros.wav", wav(5513, 0));
  // The first line is the heading, 32 characters against a window of 26. It wraps between words,
  // so no word is reported as cut.
  writeFile(src + "/articles/last.txt", "Musik in dieser Ausgabe und mehr\n\nText.\n");
  // Song 2 with 380 KB more sample data than it plays.
  writeFile(src + "/songs/tune-two.mod",
            readFile(src + "/songs/tune-two.mod") + std::string(380 << 10, '\0'));
  const BuildRun r = build("'" + src + "' '" + out() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // The order is part of the check: texts, then speech, then the warning about the whole issue,
  // whose place is the output folder because no single file causes it.
  EXPECT_EQ(
      r.err,
      "kvx-issue: " + src +
          "/articles/last.txt:1: warning: the heading is 32 characters and the window shows 26 a line, so "
          "it wraps; shorten it\n"
          "kvx-issue: " +
          src +
          "/voice/kvx-mag1.wav: warning: 128 KB of speech (12.0 seconds); keep a sample under about 60 KB "
          "(five seconds at 11025 Hz)\n"
          "kvx-issue: " +
          src + "/voice/kvx-mag2.wav: warning: the sound is silent (1.0 seconds of one unchanging level)\n" +
          "kvx-issue: " + src +
          "/voice/zeros.wav: warning: the sound is silent (0.5 seconds of one unchanging level)\n" +
          "kvx-issue: " + out() +
          ": warning: the magazine would need about 40272 bytes more than its DOS heap of 400 KB holds, with "
          "the largest text and the largest song; make them smaller\n");
}

// After a build, a summary on standard output: the menu, each text with its
// size and the lines its window shows, speech, songs with their lengths,
// the pictures, and the whole issue against a floppy disk.
TEST_F(Builder, ASummaryFollowsEveryBuild) {
  const std::string src = freshSource();
  const std::string outFile = (base_ / "summary.txt").string();
  // Run directly, because build() keeps only standard error. The summary goes beside the output
  // folder and not into it, where it would add to the total computed below.
  const int rc = std::system(
      ("'" + kBuilder + "' build '" + src + "' '" + out() + "' > '" + outFile + "' 2>/dev/null").c_str());
  ASSERT_EQ(rc, 0);
  const std::string summary = readFile(outFile);
  // Added up from the files on disk, so the total in the summary is checked against what was
  // really written.
  size_t total = 0;
  for (const auto& e : fs::directory_iterator(out())) total += e.file_size();
  // Each line is looked for with its line end but at any position, so further lines in the summary
  // do not matter.
  for (const std::string& line : {
           "kvx-issue: built " + out() + "\n",
           std::string("  menu: \"KVX Two\", 6 rows\n"),
           std::string("  text last.txt           94 bytes, 5 lines\n"),
           std::string("  song 1 tune-one.mod: 0:07, 4 channels, 2140 bytes\n"),
           "  total: " + std::to_string(total) + " bytes in " + out() +
               "; fits a 1.44 MB floppy disk (1457664 bytes)\n",
       })
    EXPECT_NE(summary.find(line), std::string::npos) << line << " in\n" << summary;
}

// Colours the magazine draws with that would not be seen: stars the colour
// of the sky they are drawn over, captions too close to their ground (an
// all-black palette: 17 is 0, 15 is 0).
TEST_F(Builder, ColoursThatWouldNotBeSeenAreWarnedOf) {
  const std::string src = freshSource();
  // Both pictures keep the required size of 320 x 200, so they are taken and only their palettes
  // draw a warning.
  writeIndexedPng(src + "/pictures/closing.png", 320, 200);
  writeIndexedPng(src + "/pictures/intro2.png", 320, 200);
  const BuildRun r = build("'" + src + "' '" + out() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // With both colours black the contrast is 0.05 / 0.05 = 1.0, where white on black gives 1.05 /
  // 0.05 = 21. The warnings come in the order of the manifest's lines, and the build still
  // succeeds.
  EXPECT_EQ(
      r.err,
      "kvx-issue: " + src +
          "/issue.txt:23: warning: speaker mode's captions, colour 15 on colour 0, have a contrast of "
          "1.0 (under 3 is hard to read; black on white is 21)\n"
          "kvx-issue: " +
          src +
          "/issue.txt:25: warning: colour 17, the stars' colour, is colour 0, which the stars are drawn "
          "over: no star shows\n");
}
