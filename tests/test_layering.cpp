// Only platform/ talks to SDL and the module libraries: the GUI library
// (units/, include/) and the program (app/) see the kit, the console and
// the file helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Includes that would pull a platform library into the caller.
const std::regex kForbidden(R"(^\s*#\s*include\s*[<"]\s*(SDL2?/|SDL[_.\w]*\.h|libopenmpt/|xmp\.h|host_window\.h))");

std::vector<std::string> offenders(const fs::path& root) {
  std::vector<std::string> found;
  for (const char* dir : {"units", "app", "include"}) {
    const fs::path d = root / dir;
    if (!fs::exists(d)) continue;
    for (const auto& e : fs::recursive_directory_iterator(d)) {
      if (!e.is_regular_file()) continue;
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc") continue;
      std::ifstream in(e.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n)
        if (std::regex_search(line, kForbidden))
          found.push_back(fs::relative(e.path(), root).string() + ":" + std::to_string(n) + ": " + line);
    }
  }
  return found;
}

}  // namespace

TEST(Layering, UnitsAndAppIncludeNoPlatformLibrary) {
  const std::vector<std::string> found = offenders(KVX_SOURCE_DIR);
  std::string list;
  for (const std::string& f : found) list += f + "\n";
  EXPECT_TRUE(found.empty()) << list;
}

TEST(Layering, TheCheckSeesAnInclude) {
  const fs::path root = fs::path(KVX_BINARY_DIR) / "tests" / "layering_probe";
  fs::remove_all(root);
  fs::create_directories(root / "units");
  std::ofstream(root / "units" / "probe.cpp") << "#include \"zelwin.h\"\n  #include <SDL.h>\n#include <libopenmpt/libopenmpt.h>\n";
  EXPECT_EQ(offenders(root).size(), 2u);
  fs::remove_all(root);
}
