// kvx-dat OUT.dat DISTANCE=FILE.pcx ...
//
// Assembles the picture file: each picture is placed so that its first byte
// lies DISTANCE bytes before the end of the file (the layout is in
// pictures.h). A picture larger than its slot is refused, saying by how many
// bytes it is too large.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures.h"
#include "tool_options.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "kvx-dat: %s\n", message.c_str());
  return 1;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.insert(out.end(), block, block + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

constexpr const char* kUsage =
    "usage: kvx-dat OUT.dat DISTANCE=FILE.pcx ...\n"
    "\n"
    "Writes the picture file OUT.dat with each PCX picture's first byte\n"
    "DISTANCE bytes before the file's end; a picture larger than its slot is\n"
    "refused and nothing is written.\n";

int main(int argc, char** argv) {
  if (const int status = kvx::toolHelpOrVersion(argc, argv, "kvx-dat", kUsage); status >= 0) return status;
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<PicturePiece> pieces;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    PicturePiece p;
    char* end = nullptr;
    errno = 0;
    const unsigned long long d = eq == std::string::npos ? 0 : std::strtoull(arg.c_str(), &end, 10);
    if (eq == std::string::npos || end != arg.c_str() + eq || errno != 0 || d == 0 || d > 0x7fffffffULL) {
      return fail("'" + arg + "': expected DISTANCE=FILE with a distance of 1 to 2147483647");
    }
    p.distance = static_cast<uint32_t>(d);
    p.name = arg.substr(eq + 1);
    if (!readFile(p.name, p.bytes)) return fail("cannot read " + p.name);
    pieces.push_back(std::move(p));
  }
  std::vector<uint8_t> out;
  std::string error;
  if (!assemblePictureFile(std::move(pieces), out, error)) return fail(error);

  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) return fail(std::string("cannot create ") + argv[1]);
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (std::fclose(f) != 0 || !written) {
    std::remove(argv[1]);
    return fail(std::string("cannot write ") + argv[1]);
  }
  return 0;
}
