// Only platform/ talks to SDL and the module libraries: the GUI library
// (units/, include/) and the program (app/) see the kit, the console and
// the file helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The header an #include line names, or "" for any other line.
std::string includedHeader(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
  i = line.find_first_of("<\"", i + 7);
  if (i == std::string::npos) return "";
  const size_t end = line.find_first_of(">\"", i + 1);
  return line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
}

// Includes that would pull a platform library into the caller.
bool forbidden(const std::string& header) {
  for (const char* prefix : {"SDL", "libopenmpt/", "xmp.h", "host_window.h"})
    if (header.rfind(prefix, 0) == 0) return true;
  return false;
}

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
        if (forbidden(includedHeader(line)))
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
  std::ofstream(root / "units" / "probe.cpp")
      << "#include \"zelwin.h\"\n  #include <SDL.h>\n#include <libopenmpt/libopenmpt.h>\n";
  EXPECT_EQ(offenders(root).size(), 2u);
  fs::remove_all(root);
}
