/*
 * Turns palette PNGs of one fixed size into PCX bytes, and packs finished pieces into one file
 * addressed by distance from its end. The size check made while reading is what lets the encoder
 * walk the pixel buffer with the fixed width and height, so encodePcx must be given a picture of
 * that size. The assembler does not look inside the bytes it places, and it checks every slot
 * before it touches `out`.
 */
#include "pictures.h"

#include <algorithm>

#include "byteorder.h"

bool readPicturePng(const std::string& path, kvx::PngPicture& png, std::string& error) {
  const auto refused = [](const kvx::PngPicture& p) -> std::string {
    if (!p.indexed) return "not a palette-indexed PNG";
    if (p.width == kPictureWidth && p.height == kPictureHeight) return "";
    return "the picture is " + std::to_string(p.width) + " x " + std::to_string(p.height) + ", not 320 x 200";
  };
  return kvx::readPng(path, png, error, refused);
}

namespace {

void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { kvx::putLe16(out.data() + at, v); }

}  // namespace

std::vector<uint8_t> encodePcx(const kvx::PngPicture& png) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;  // PCX
  out[1] = 5;   // version with a 256-colour palette
  out[2] = 1;   // run-length encoded
  out[3] = 8;   // bits per pixel and plane
  put16(out, 8, kPictureWidth - 1);
  put16(out, 10, kPictureHeight - 1);
  put16(out, 12, 320);  // resolution, not used by readers here
  put16(out, 14, 200);
  out[65] = 1;  // planes
  put16(out, 66, kPictureWidth);
  put16(out, 68, 1);  // colour palette
  for (int y = 0; y < kPictureHeight; ++y) {
    const uint8_t* line = png.pixels.data() + y * kPictureWidth;
    for (int x = 0; x < kPictureWidth;) {
      int n = 1;
      while (x + n < kPictureWidth && n < 63 && line[x + n] == line[x]) ++n;
      // Five pixels of 7 become 197, 7. A lone 200 becomes 193, 200, because a bare 200 would read
      // as a run of eight. The limit of 63 keeps the count byte within 255.
      if (n > 1 || line[x] >= 192) out.push_back(static_cast<uint8_t>(192 + n));
      out.push_back(line[x]);
      x += n;
    }
  }
  out.push_back(12);
  out.insert(out.end(), png.palette.begin(), png.palette.end());
  return out;
}

bool assemblePictureFile(std::vector<PicturePiece> pieces, std::vector<uint8_t>& out, std::string& error,
                         size_t* culprit) {
  if (pieces.empty()) {
    error = "no pictures";
    return false;
  }
  // Farthest from the end first; order[i] is the index in `pieces`.
  std::vector<size_t> order(pieces.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Being stable, the sort keeps equal distances in the order given, so the earlier of two such
  // pictures is the one reported.
  std::stable_sort(order.begin(), order.end(),
                   [&pieces](size_t a, size_t b) { return pieces[a].distance > pieces[b].distance; });
  for (size_t i = 0; i < order.size(); ++i) {
    const PicturePiece& p = pieces[order[i]];
    // Distances 1000, 600 and 250 give slots of 400, 350 and 250 bytes.
    const uint32_t next = i + 1 < order.size() ? pieces[order[i + 1]].distance : 0;
    if (culprit) *culprit = order[i];
    if (next == p.distance) {
      error = "two pictures at distance " + std::to_string(next);
      return false;
    }
    const uint32_t slot = p.distance - next;
    if (p.bytes.size() > slot) {
      const size_t excess = p.bytes.size() - slot;
      error = p.name + " (" + std::to_string(p.bytes.size()) + " bytes) does not fit its slot of " +
              std::to_string(slot) + " bytes at distance " + std::to_string(p.distance) + ": " +
              std::to_string(excess) + (excess == 1 ? " byte" : " bytes") + " too many";
      return false;
    }
  }
  const uint32_t length = pieces[order.front()].distance;
  out.assign(length, 0);
  // Slots do not overlap, so the order of copying is free. In a file of 1000 bytes, distance 600
  // starts at offset 400.
  for (const PicturePiece& p : pieces)
    std::copy(p.bytes.begin(), p.bytes.end(), out.begin() + (length - p.distance));
  return true;
}
