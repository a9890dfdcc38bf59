// kvx-issue web: the page of a built issue (tools/web_page.cpp), on test
// issue 2 and the sample issue with a stand-in module.
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kvxtest.h"
#include "web_page.h"

namespace fs = std::filesystem;
namespace web = kvx::webpage;
using kvxtest::readFile;
using kvxtest::writeFile;

namespace {

const std::string kIssue1 = KVX_BINARY_DIR "/issue";
const std::string kIssue2 = KVX_BINARY_DIR "/tests/issue2";

// A module of small stand-in files with the page's placeholders.
std::string standInModule(const kvxtest::TempDir& dir) {
  // The module lies inside the test's temporary folder, so it is one of the entries counted there
  // when a publish fails.
  std::string m = dir.path() + "/module";
  fs::create_directories(m);
  writeFile(m + "/index.html", "<title>@TITLE@</title><body data-issue-files=\"@ISSUE_FILES@\">\n");
  writeFile(m + "/sw.js", "const kVersion = 'kvx-mag-@VERSION@';\nconst kFiles = ['./', '@FILES@'];\n");
  for (const char* f : {"page.js", "serve.py", "kvx-mag.js"}) writeFile(m + "/" + f, std::string(3000, 'a'));
  // The length 4 is needed because the text starts with a zero byte, where a plain C string would
  // end. The 5004 bytes put this file above the 4000 from which both codings are demanded.
  writeFile(m + "/kvx-mag.wasm", std::string("\0asm", 4) + std::string(5000, '\1'));
  return m;
}

std::string gunzip(const std::string& in) {
  z_stream z{};
  // 15 is the largest window and the added 16 makes zlib expect a gzip header and trailer, so a
  // bare zlib stream counts as damaged.
  inflateInit2(&z, 15 + 16);
  // The output is limited to 4 MiB. A longer file would not reach Z_STREAM_END and would come back
  // as "(damaged)", so a larger test file needs a larger buffer here.
  std::string out(1 << 22, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return r == Z_STREAM_END ? out : "(damaged)";
}

std::string unbrotli(const std::string& in) {
  std::string out(1 << 22, '\0');
  // size goes in as the room in the buffer and comes back as the decoded length.
  size_t size = out.size();
  if (BrotliDecoderDecompress(in.size(), reinterpret_cast<const uint8_t*>(in.data()), &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
    return "(damaged)";
  out.resize(size);
  return out;
}

TEST(WebPage, AnIssuesPageHoldsItsFilesTitleAndIconsEachCompressedBeside) {
  kvxtest::TempDir dir;
  const std::string module = standInModule(dir), out = dir.path() + "/page";
  std::string error;
  ASSERT_TRUE(web::publish(kIssue2, module, out, error)) << error;
  EXPECT_EQ(
      readFile(out + "/index.html"),
      "<title>KVX Two</title><body data-issue-files=\"kvx-mag.zar kvx-mag.dat tune-one.mod tune-two.mod "
      "CT-VOICE.DRV\">\n");
  for (const char* f : {"kvx-mag.zar", "kvx-mag.dat", "tune-one.mod", "tune-two.mod", "CT-VOICE.DRV"})
    EXPECT_EQ(readFile(out + "/issue/" + f), readFile(kIssue2 + "/" + f)) << f;
  EXPECT_NE(readFile(out + "/manifest.webmanifest").find("\"name\": \"KVX Two\""), std::string::npos);
  const kvxtest::Png icon = kvxtest::readPng(out + "/icon-512.png");
  EXPECT_EQ(icon.width, 512);
  EXPECT_EQ(icon.height, 512);
  // Every file but the PNG icons has both codings beside it, each the file.
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    const std::string p = e.path().string();
    // The codings are skipped themselves, or the loop would look for a .gz.gz beside each.
    if (!e.is_regular_file() || p.ends_with(".gz") || p.ends_with(".br")) continue;
    if (p.ends_with(".png")) {
      EXPECT_FALSE(fs::exists(p + ".gz")) << p;
      continue;
    }
    // A coding is left out where it would be no smaller (the stand-in page).
    if (fs::file_size(p) > 4000) {
      EXPECT_TRUE(fs::exists(p + ".gz") && fs::exists(p + ".br")) << p;
    }
    if (fs::exists(p + ".gz")) {
      EXPECT_EQ(gunzip(readFile(p + ".gz")), readFile(p)) << p;
    }
    if (fs::exists(p + ".br")) {
      EXPECT_EQ(unbrotli(readFile(p + ".br")), readFile(p)) << p;
    }
  }
  const std::string sw = readFile(out + "/sw.js");
  // A remaining @ would be a placeholder that was not filled in.
  EXPECT_EQ(sw.find('@'), std::string::npos) << sw;
  // The template has a single pair of quotes around its placeholder, so finding the name in its
  // own quotes shows that the list is joined with quotes between the names.
  EXPECT_NE(sw.find("'issue/tune-two.mod'"), std::string::npos) << sw;
  EXPECT_NE(sw.find("'kvx-mag.wasm'"), std::string::npos) << sw;
  EXPECT_EQ(sw.find("serve.py"), std::string::npos) << "the server is no file of the page: " << sw;
}

TEST(WebPage, TheVersionFollowsEveryFile) {
  kvxtest::TempDir dir;
  const std::string module = standInModule(dir);
  std::string error;
  // EXPECT is used because ASSERT returns without a value, which a lambda returning a string
  // cannot do.
  const auto version = [&](const std::string& issue, const std::string& out) {
    EXPECT_TRUE(web::publish(issue, module, out, error)) << error;
    const std::string sw = readFile(out + "/sw.js");
    // "kvx-mag-" takes 8 of the 24 characters, which leaves 16 of the version itself to compare.
    return sw.substr(sw.find("kvx-mag-"), 24);
  };
  const std::string a = version(kIssue1, dir.path() + "/a"), again = version(kIssue1, dir.path() + "/b");
  // The same input published to two folders gives one version, so the output path has no part in
  // it.
  EXPECT_EQ(a, again);
  // "<title>" is 7 characters long, so the fallback title must follow it directly.
  EXPECT_EQ(readFile(dir.path() + "/a/index.html").find("KVX Magazine"), 7u);  // issue 1 has no description
  writeFile(module + "/page.js", "changed");
  EXPECT_NE(version(kIssue1, dir.path() + "/c"), a);
}

TEST(WebPage, NothingIsWrittenWithoutTheModuleOrTheIssue) {
  kvxtest::TempDir dir;
  const std::string module = standInModule(dir), out = dir.path() + "/page";
  fs::create_directories(out);
  // The output folder already holds a page, which a failed publish must leave as it was.
  writeFile(out + "/old.txt", "the old page");
  struct Case {
    const char* what;
    std::string issue, module, message;
  } cases[] = {
      {"no module", kIssue2, dir.path() + "/none", "index.html: cannot be read (is the web edition built?)"},
      {"no issue", dir.path() + "/none", module, "kvx-mag.zar: cannot be read (is the issue built?)"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(web::publish(c.issue, c.module, out, error)) << c.what;
    // Just the end is compared, since the folder in front of the file name differs between runs
    // and cases.
    EXPECT_TRUE(error.ends_with(c.message)) << c.what << ": " << error;
    EXPECT_EQ(readFile(out + "/old.txt"), "the old page") << c.what;
    // The two entries are the module and the old page; a third would be a half-made page left
    // behind by the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << c.what;
  }
  EXPECT_TRUE(web::findModule(dir.path() + "/none", "/proc/self/exe").empty());
  EXPECT_EQ(web::findModule(module, "/proc/self/exe"), fs::path(module));
}

TEST(WebPage, TitlesAreEscapedForThePageAndTheManifest) {
  // One title is escaped in two ways: @TITLE@ for HTML, where the backslash stays as it is, and
  // @NAME@ for a JSON string, where quotes and backslashes get a backslash and & and < stay.
  EXPECT_EQ(web::fillTemplate("<h1>@TITLE@</h1> {\"name\": \"@NAME@\"}", "Tom & \"Jerry\" <3 \\o/"),
            "<h1>Tom &amp; &quot;Jerry&quot; &lt;3 \\o/</h1> {\"name\": \"Tom & \\\"Jerry\\\" <3 \\\\o/\"}");
}

TEST(WebPage, AnIconOnlyFromAWholePicture) {
  const std::string dat = readFile(kIssue1 + "/kvx-mag.dat");
  const std::vector<uint8_t> file(dat.begin(), dat.end());
  // The picture starts 147890 bytes before the file's end; an icon 4 pixels wide and high at three
  // bytes a pixel is 48 bytes.
  EXPECT_EQ(web::pictureIcon(file, 147890, 4).size(), 4u * 4u * 3u);
  struct Case {
    const char* what;
    size_t keep;        // bytes kept of the file's end
    uint32_t distance;  // where the picture is said to start
  } cases[] = {
      {"beyond the file", dat.size(), static_cast<uint32_t>(dat.size()) + 1},
      {"too short for a picture", dat.size(), 500},
      {"not a PCX header", dat.size(), 147889},
      {"cut in its rows", 147890 - 20000, 147890 - 20000},
  };
  // The distances sit at the edges: the file's size plus 1 points one byte before its start, and
  // 147889 starts one byte into the picture, past the first byte of its header.
  for (const Case& c : cases) {
    // The tail of the file is kept, so a distance counted from the end still means the same bytes.
    // keep must not exceed the file's size, or the iterator would run before its start.
    const std::vector<uint8_t> part(file.end() - static_cast<std::ptrdiff_t>(c.keep), file.end());
    EXPECT_TRUE(web::pictureIcon(part, c.distance, 4).empty()) << c.what;
  }
}

}  // namespace
