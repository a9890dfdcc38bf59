// Icon sources: a text grid or a palette-indexed PNG, read into a picture of
// palette indices and turned into the bytes of an icon file. Shared by
// kvx-icon and kvx-issue.
//
// Text grid:
//   # comment lines start with '#'
//   size W H
//   map C N        character C stands for colour N ('.' is 0 unless mapped)
//   <H rows of exactly W characters>
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IconPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row by row
};

// Reads SOURCE (a ".txt" grid, otherwise a PNG). On failure `error` says why,
// with the file and, in a grid, the line.
bool readIconSource(const std::string& source, IconPicture& pic, std::string& error);

// Reads a text grid's bytes; `path` names it in the messages.
bool readIconGrid(const std::string& grid, const std::string& path, IconPicture& pic, std::string& error);

// The icon file of `pic`, checked by loading it with the icon unit.
bool iconFileBytes(const IconPicture& pic, std::vector<uint8_t>& file, std::string& error);
