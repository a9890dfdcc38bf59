// zel-pcx IN.png OUT.pcx
//
// Turns a 320 x 200 palette-indexed PNG into the 256-colour PCX picture the
// magazine shows: a 128-byte header, the pixels run-length encoded line by
// line, the marker byte 12 and the 768-byte palette (8 bits a component).
// Encoding: a run is a byte 192 + n (n = 1..63) followed by the value; any
// value below 192 standing alone is written as itself, one of 192 or above
// as a run of one.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byteorder.h"
#include "png_read.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct Picture {
  std::vector<uint8_t> pixels;         // kWidth * kHeight palette indices
  std::array<uint8_t, 768> palette{};  // entries beyond the PNG's are black
};

bool fail(const std::string& message) {
  std::fprintf(stderr, "zel-pcx: %s\n", message.c_str());
  return false;
}

bool readPng(const char* path, Picture& out) {
  kvx::PngPicture png;
  std::string error;
  const auto refused = [](const kvx::PngPicture& p) -> std::string {
    if (!p.indexed) return "not a palette-indexed PNG";
    if (p.width == kWidth && p.height == kHeight) return "";
    return "the picture is " + std::to_string(p.width) + " x " + std::to_string(p.height) + ", not 320 x 200";
  };
  if (!kvx::readPng(path, png, error, refused)) return fail(error);
  out.pixels = std::move(png.pixels);
  out.palette = png.palette;
  return true;
}

void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { kvx::putLe16(out.data() + at, v); }

std::vector<uint8_t> encode(const Picture& pic) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;  // PCX
  out[1] = 5;   // version with a 256-colour palette
  out[2] = 1;   // run-length encoded
  out[3] = 8;   // bits per pixel and plane
  put16(out, 8, kWidth - 1);
  put16(out, 10, kHeight - 1);
  put16(out, 12, 320);  // resolution, not used by readers here
  put16(out, 14, 200);
  out[65] = 1;  // planes
  put16(out, 66, kWidth);
  put16(out, 68, 1);  // colour palette
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* line = pic.pixels.data() + y * kWidth;
    for (int x = 0; x < kWidth;) {
      int n = 1;
      while (x + n < kWidth && n < 63 && line[x + n] == line[x]) ++n;
      if (n > 1 || line[x] >= 192) out.push_back(static_cast<uint8_t>(192 + n));
      out.push_back(line[x]);
      x += n;
    }
  }
  out.push_back(12);
  out.insert(out.end(), pic.palette.begin(), pic.palette.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zel-pcx IN.png OUT.pcx\n");
    return 2;
  }
  Picture pic;
  if (!readPng(argv[1], pic)) return 1;
  const std::vector<uint8_t> pcx = encode(pic);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    fail(std::string("cannot create ") + argv[2]);
    return 1;
  }
  const bool written = std::fwrite(pcx.data(), 1, pcx.size(), f) == pcx.size();
  if (std::fclose(f) != 0 || !written) {
    std::remove(argv[2]);
    fail(std::string("cannot write ") + argv[2]);
    return 1;
  }
  return 0;
}
