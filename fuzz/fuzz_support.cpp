#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "xkit.h"

namespace fs = std::filesystem;

namespace kvxfuzz {

namespace {
// Removes the scratch directory when the process ends normally.
struct Scratch {
  std::string path;
  Scratch() {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    // A new folder, as mkdtemp makes one (also where there is no mkdtemp).
    std::random_device random;
    for (int attempt = 0; path.empty() && attempt < 100; ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "kvx-fuzz-%08x", static_cast<unsigned>(random()));
      if (fs::create_directory(base / name, ec)) path = (base / name).generic_string();
    }
    if (path.empty()) {
      std::fprintf(stderr, "kvx-fuzz: cannot make a scratch folder in %s\n", base.generic_string().c_str());
      std::abort();
    }
    fs::current_path(path, ec);
    if (ec) {
      std::fprintf(stderr, "kvx-fuzz: cannot enter %s: %s\n", path.c_str(), ec.message().c_str());
      std::abort();
    }
  }
  ~Scratch() {
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(path, ec);
  }
};
}  // namespace

const std::string& scratch() {
  static Scratch s;
  return s.path;
}

std::string writeFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = scratch() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror("kvx-fuzz: cannot write the input file");
    std::abort();
  }
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

void clearScratch(const char* keep) {
  std::error_code ec;
  for (fs::directory_iterator it(scratch(), ec), end; !ec && it != end; it.increment(ec)) {
    if (keep && it->path().filename() == keep) continue;
    std::error_code rm;
    fs::remove_all(it->path(), rm);
  }
}

void quietStdout() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

void freshScreen(int width) {
  X_SET_MODE(0, width);
  X_TEXT_INIT();
  // Drawing still reaches video memory with the display closed, and no
  // frame is composed at every retrace: composing is not what is tested.
  X_TEXT_MODE();
}

}  // namespace kvxfuzz
