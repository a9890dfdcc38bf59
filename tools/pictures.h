// The magazine's full-screen pictures: a 320 x 200 palette-indexed PNG as a
// 256-colour PCX, and PCX pictures placed in the picture file at their
// distances from its end. Shared by kvx-pcx, kvx-dat and kvx-issue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png_read.h"

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;

// Reads a 320 x 200 palette-indexed PNG; any other size or kind is refused
// with the reason in `error`.
bool readPicturePng(const std::string& path, kvx::PngPicture& png, std::string& error);

// A 128-byte header, the pixels run-length encoded line by line, the marker
// byte 12 and the 768-byte palette (8 bits a component). A run is a byte
// 192 + n (n = 1..63) followed by the value; a value below 192 standing
// alone is written as itself, one of 192 or above as a run of one.
std::vector<uint8_t> encodePcx(const kvx::PngPicture& png);

struct PicturePiece {
  uint32_t distance = 0;  // from the first byte to the end of the file
  std::string name;       // for messages
  std::vector<uint8_t> bytes;
};

// The picture file: as long as the largest distance; a picture's slot
// reaches from its distance to the next smaller one (the last to the end),
// and what a picture leaves of its slot is zero bytes. Two pictures at one
// distance or a picture larger than its slot are refused; `culprit`, if
// given, then receives the index (in `pieces`) of the picture refused.
bool assemblePictureFile(std::vector<PicturePiece> pieces, std::vector<uint8_t>& out, std::string& error,
                         size_t* culprit = nullptr);
