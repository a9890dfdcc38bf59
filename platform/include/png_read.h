// Reading PNG pictures, for the tools and the tests. Every picture arrives
// as 8-bit samples: palette indices for an indexed picture, otherwise grey
// or red, green, blue; samples of 1, 2 or 4 bits are widened to a byte each
// (values unchanged), 16-bit samples cut to their high byte, alpha dropped.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvx {

struct PngPicture {
  int width = 0;
  int height = 0;
  int channels = 0;                    // samples a pixel: 1 (indices or grey) or 3 (RGB)
  bool indexed = false;                // palette-indexed
  int bitDepth = 0;                    // bits a sample as stored in the file
  std::vector<uint8_t> pixels;         // row by row
  std::array<uint8_t, 768> palette{};  // an indexed picture's, 8-bit RGB; entries it lacks are 0

  uint8_t at(int x, int y, int c = 0) const {
    return pixels[(static_cast<size_t>(y) * width + x) * channels + c];
  }
};

// Reads the PNG file at `path` (a path of the host, not a DOS name).
// `accept`, when given, sees the picture's sizes, channels, indexed, bit
// depth and palette before its pixels are allocated and returns "" to go on
// or the reason to refuse it. On failure `error` says why, naming the file
// ("cannot open PATH", "PATH: PNG: libpng's message", "PATH: <refusal>").
bool readPng(const std::string& path, PngPicture& out, std::string& error,
             const std::function<std::string(const PngPicture&)>& accept = nullptr);

}  // namespace kvx
