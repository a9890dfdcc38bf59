// kvx-pcx IN.png OUT.pcx
//
// Turns a 320 x 200 palette-indexed PNG into the 256-colour PCX picture the
// magazine shows (the encoding is in pictures.h).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pictures.h"
#include "tool_options.h"

namespace {

bool fail(const std::string& message) {
  std::fprintf(stderr, "kvx-pcx: %s\n", message.c_str());
  return false;
}

}  // namespace

constexpr const char* kUsage =
    "usage: kvx-pcx IN.png OUT.pcx\n"
    "\n"
    "Converts a 320 x 200 palette-indexed PNG into the 256-colour PCX picture\n"
    "the magazine shows.\n";

int main(int argc, char** argv) {
  // A negative status means to carry on. This runs before the count check because "kvx-pcx --help"
  // has argc 2 and would otherwise end with status 2.
  if (const int status = kvx::toolHelpOrVersion(argc, argv, "kvx-pcx", kUsage); status >= 0) return status;
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  kvx::PngPicture pic;
  std::string error;
  if (!readPicturePng(argv[1], pic, error)) {
    fail(error);
    return 1;
  }
  // The picture is encoded in memory before "wb" truncates OUT.pcx, so an unreadable PNG leaves an
  // existing output untouched.
  const std::vector<uint8_t> pcx = encodePcx(pic);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    fail(std::string("cannot create ") + argv[2]);
    return 1;
  }
  const bool written = std::fwrite(pcx.data(), 1, pcx.size(), f) == pcx.size();
  // fclose comes first so the file is closed even after a short write; it also flushes buffered
  // bytes, so a full disk may show only here.
  if (std::fclose(f) != 0 || !written) {
    std::remove(argv[2]);
    fail(std::string("cannot write ") + argv[2]);
    return 1;
  }
  return 0;
}
