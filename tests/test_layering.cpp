// The include graph of the tree against the intended one: which folder may
// include headers of which folder, and where the libraries outside the C++
// library may be used. Only platform/ talks to SDL, X11, the module library,
// libpng and the browser; a program (app/, units/, include/, tools/) sees the platform
// through platform/include/ alone. docs/hacking.md shows the same tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each folder (the longest matching one counts) and the folders whose
// headers it may include.
struct Rule {
  const char* folder;
  std::vector<std::string> mayInclude;
};
// The platform's own folders, whose headers tests, benchmarks and fuzz
// targets see.
const std::vector<std::string> kPlatformOwn = {"platform/kit",          "platform/sound",
                                               "platform/hosts",        "platform/hosts/window",
                                               "platform/hosts/replay", "platform/hosts/web"};
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const std::vector<Rule> kRules = {
    {"platform/include", {"platform/include"}},
    // The platform, one folder per library: the kit below everything, the
    // sound kits and capture on the kit, what the hosts share, each host.
    {"platform/kit", {"platform/kit", "platform/include"}},
    {"platform/sound", {"platform/sound", "platform/kit", "platform/include"}},
    {"platform/capture", {"platform/kit", "platform/include"}},
    {"platform/hosts", {"platform/hosts", "platform/kit", "platform/include"}},
    {"platform/hosts/window",
     {"platform/hosts/window", "platform/hosts", "platform/sound", "platform/kit", "platform/include"}},
    {"platform/hosts/replay",
     {"platform/hosts/replay", "platform/hosts", "platform/sound", "platform/kit", "platform/include"}},
    {"platform/hosts/web",
     {"platform/hosts/web", "platform/hosts", "platform/sound", "platform/kit", "platform/include"}},
    {"include", {"include", "platform/include"}},
    {"units", {"include", "platform/include"}},
    // What the magazine and the issue tools share about an issue: the C++
    // library alone.
    {"issue", {"issue"}},
    {"app", {"app", "issue", "include", "platform/include"}},
    // The issue tools check descriptions with the magazine's own reader.
    {"tools", {"tools", "issue", "include", "platform/include"}},
    {"tests", plus({"tests", "app", "issue", "tools", "include", "platform/include"}, kPlatformOwn)},
    {"bench", plus({"tests", "app", "issue", "include", "platform/include"}, kPlatformOwn)},
    // The fuzz targets take the issue builder's readers too.
    {"fuzz", plus({"fuzz", "tests", "app", "issue", "tools", "include", "platform/include"}, kPlatformOwn)},
};

// Libraries beyond the C++ and C libraries: the prefix of their headers and
// the paths (prefixes, from the top of the tree) that may include them.
struct Library {
  const char* header;
  std::vector<std::string> usedIn;
};
const std::vector<Library> kLibraries = {
    {"SDL", {"platform/hosts/window/", "tests/", "bench/"}},
    {"X11/", {"platform/hosts/window/"}},
    {"windows.h", {"platform/kit/win32", "tests/"}},
    {"shellapi.h", {"platform/kit/win32"}},
    {"libopenmpt/", {"platform/sound/modkit", "tests/", "bench/"}},
    {"png.h", {"platform/capture/", "tools/", "tests/"}},
    {"emscripten", {"platform/hosts/web/"}},
    {"zlib.h", {"tools/web_page", "tests/"}},
    {"brotli/", {"tools/web_page", "tests/"}},
    {"xmp.h", {"tests/"}},
    {"gtest/", {"tests/"}},
    {"benchmark/", {"bench/"}},
};

// Where a quoted include is looked for after the including file's folder:
// the include paths the build gives.
const char* const kIncludePaths[] = {"include",
                                     "platform/include",
                                     "platform/kit",
                                     "platform/sound",
                                     "platform/hosts",
                                     "platform/hosts/window",
                                     "platform/hosts/replay",
                                     "platform/hosts/web",
                                     "app",
                                     "issue",
                                     "tests",
                                     "tests/support",
                                     "tools",
                                     "fuzz"};

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The header an #include line names and whether it is quoted; "" for any other line.
std::string includedHeader(const std::string& line, bool& quoted) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
  i = line.find_first_of("<\"", i + 7);
  if (i == std::string::npos) return "";
  quoted = line[i] == '"';
  const size_t end = line.find_first_of(">\"", i + 1);
  return line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
}

// The folder of the rule table that holds `path` (relative, generic form).
const Rule* ruleFor(const std::string& path) {
  const Rule* best = nullptr;
  for (const Rule& r : kRules)
    if (startsWith(path, std::string(r.folder) + "/") &&
        (!best || std::string(r.folder).size() > std::string(best->folder).size()))
      best = &r;
  return best;
}

std::string problem(const std::string& file, int line, const std::string& text, const std::string& why) {
  return file + ":" + std::to_string(line) + ": " + text + "  (" + why + ")";
}

// Every include of the tree at `root` that breaks a rule, as "file:line: text  (why)".
std::vector<std::string> offenders(const fs::path& root) {
  std::vector<std::string> found;
  for (const Rule& rule : kRules) {
    const fs::path dir = root / rule.folder;
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string file = fs::relative(e.path(), root).generic_string();
      if (ruleFor(file) != &rule) continue;  // a subfolder with a rule of its own
      std::ifstream in(e.path());
      std::string text;
      for (int n = 1; std::getline(in, text); ++n) {
        bool quoted = false;
        const std::string header = includedHeader(text, quoted);
        if (header.empty()) continue;
        if (!quoted) {
          for (const Library& lib : kLibraries)
            if (startsWith(header, lib.header) &&
                std::none_of(lib.usedIn.begin(), lib.usedIn.end(),
                             [&](const std::string& p) { return startsWith(file, p); }))
              found.push_back(problem(file, n, text, std::string(lib.header) + " is not used here"));
          continue;
        }
        fs::path at = e.path().parent_path() / header;
        for (const char* p : kIncludePaths)
          if (!fs::exists(at)) at = root / p / header;
        if (!fs::exists(at)) {
          found.push_back(problem(file, n, text, "no such header in the tree"));
          continue;
        }
        const Rule* home = ruleFor(fs::relative(at, root).generic_string());
        const std::string homeFolder = home ? home->folder : "?";
        if (std::find(rule.mayInclude.begin(), rule.mayInclude.end(), homeFolder) == rule.mayInclude.end())
          found.push_back(
              problem(file, n, text, std::string(rule.folder) + "/ may not include " + homeFolder + "/"));
      }
    }
  }
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

}  // namespace

TEST(Layering, TheTreeKeepsTheIntendedIncludeGraph) {
  const std::vector<std::string> found = offenders(KVX_SOURCE_DIR);
  EXPECT_TRUE(found.empty()) << joined(found);
}

// A small tree with one include in one file each: the check's verdict.
TEST(Layering, TheCheckSeesEachKindOfBreak) {
  struct Case {
    const char* file;
    const char* header;  // as written: "name.h" or <name.h>
    bool allowed;
  };
  const Case cases[] = {
      {"units/u.cpp", "\"zelwin.h\"", true},
      {"units/u.cpp", "\"xkit.h\"", true},
      {"units/u.cpp", "<vector>", true},
      {"units/u.cpp", "<SDL.h>", false},
      {"units/u.cpp", "<windows.h>", false},
      {"units/u.cpp", "<libopenmpt/libopenmpt.h>", false},
      {"units/u.cpp", "\"vga.h\"", false},  // platform-internal
      {"app/a.cpp", "\"program.h\"", true},
      {"app/a.cpp", "\"host.h\"", false},
      {"app/a.cpp", "\"kvxtest.h\"", false},
      {"app/a.cpp", "\"missing.h\"", false},
      {"app/a.cpp", "\"d.h\"", true},     // the description
      {"issue/d.cpp", "\"a.h\"", false},  // the tables do not see the program
      {"issue/d.cpp", "\"xkit.h\"", false},
      {"tools/t.cpp", "\"d.h\"", true},
      {"tools/t.cpp", "\"a.h\"", false},
      {"include/i.h", "\"a.h\"", false},  // the library does not see the program
      {"platform/include/p.h", "\"vga.h\"", false},
      {"platform/kit/xkit_x.cpp", "\"vga.h\"", true},
      {"platform/kit/xkit_x.cpp", "<SDL.h>", false},
      {"platform/kit/xkit_x.cpp", "\"audio.h\"", false},  // the kit is below the sound kits
      {"platform/kit/xkit_x.cpp", "\"startup.h\"", false},
      {"platform/sound/s.cpp", "\"vga.h\"", true},
      {"platform/sound/s.cpp", "\"startup.h\"", false},
      {"platform/hosts/window/host_window_x.cpp", "<SDL.h>", true},
      {"platform/hosts/window/host_window_x.cpp", "\"audio.h\"", true},
      {"platform/hosts/window/host_window_x.cpp", "\"host_web.h\"", false},  // one host never another
      {"platform/hosts/web/host_web_x.cpp", "<emscripten.h>", true},
      {"platform/hosts/web/host_web_x.cpp", "<SDL.h>", false},
      {"platform/hosts/startup_x.cpp", "\"audio.h\"", false},
      {"platform/capture/png_write.cpp", "<png.h>", true},
      {"platform/kit/win32.cpp", "<windows.h>", true},
      {"platform/kit/dosfile.cpp", "<windows.h>", false},
      {"units/u.cpp", "<emscripten.h>", false},
      {"tools/t.cpp", "\"vga.h\"", false},
      {"tools/t.cpp", "<png.h>", true},
      {"tests/t.cpp", "\"vga.h\"", true},
      {"tests/sound/t.cpp", "\"vga.h\"", true},
      {"fuzz/f.cpp", "\"audio.h\"", true},
      {"bench/b.cpp", "<benchmark/benchmark.h>", true},
  };
  const fs::path root = fs::path(KVX_BINARY_DIR) / "tests" / "layering_probe";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " includes " + c.header);
    fs::remove_all(root);
    for (const char* h :
         {"include/zelwin.h", "platform/include/xkit.h", "platform/include/program.h", "platform/include/p.h",
          "platform/kit/vga.h", "platform/kit/host.h", "platform/sound/audio.h", "platform/hosts/startup.h",
          "platform/hosts/web/host_web.h", "app/a.h", "issue/d.h", "tests/support/kvxtest.h"}) {
      fs::create_directories((root / h).parent_path());
      std::ofstream(root / h) << "#pragma once\n";
    }
    fs::create_directories((root / c.file).parent_path());
    std::ofstream(root / c.file, std::ios::app) << "// probe\n#include " << c.header << "\n";
    const std::vector<std::string> found = offenders(root);
    EXPECT_EQ(found.size(), c.allowed ? 0u : 1u) << joined(found);
  }
  fs::remove_all(root);
}
