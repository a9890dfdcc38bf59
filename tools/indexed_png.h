// Reading palette-indexed PNG pictures (1 to 8 bits a pixel), the picture
// form the icon and picture converters take from paint programs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct IndexedPng {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;         // palette indices, row by row
  std::array<uint8_t, 768> palette{};  // 8-bit red, green, blue; entries beyond the PNG's are 0
};

// Reads `path`. `checkSize` sees the size before anything is allocated and
// returns "" to go on or the reason to refuse. On failure `error` says why,
// naming the file.
bool readIndexedPng(const std::string& path, IndexedPng& out, std::string& error,
                    const std::function<std::string(uint32_t width, uint32_t height)>& checkSize);
