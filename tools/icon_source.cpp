/*
 * Turns a text grid or a palette-indexed PNG into a picture of palette indices, and such a picture
 * into the bytes of an icon file. The ending of the source's name picks the path: ".txt" goes
 * through readGrid to readIconGrid, other names go to readPng. Both paths put the size through
 * sizeRefused, so they share one set of limits and one wording. iconFileBytes takes the filled
 * picture and loads its own result once before it accepts it.
 */
#include "icon_source.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "icon.h"
#include "message_text.h"
#include "png_read.h"

namespace {

bool endsWithTxt(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".txt";
}

// The limits are inclusive, and an empty string means the size is allowed.
std::string sizeRefused(int w, int h) {
  if (w < 1 || h < 1 || w > icon::maxWidth || h > icon::maxHeight)
    return "picture is " + std::to_string(w) + " x " + std::to_string(h) + "; an icon is 1 to " +
           std::to_string(icon::maxWidth) + " wide and 1 to " + std::to_string(icon::maxHeight) + " high";
  return "";
}

}  // namespace

// Map lines may come before or after the size line, but both kinds must precede the first row. The
// picture is filled while reading, so after a failure it can hold a size and some rows.
bool readIconGrid(const std::string& grid, const std::string& path, IconPicture& pic, std::string& error) {
  std::istringstream in(grid);
  int map[256];
  // -1 marks a character without a colour, which a row may not use.
  for (int& m : map) m = -1;
  map[static_cast<unsigned char>('.')] = 0;
  bool haveSize = false;
  int row = 0;
  std::string line;
  int lineNo = 0;
  const auto fail = [&](const std::string& why) {
    error = path + ":" + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // This holds inside the grid too, so no row can start with '#'; that is why a map line refuses
    // that character.
    if (!line.empty() && line[0] == '#') continue;
    // Between the first and the last row a blank line is not skipped: it fails on its width or, as
    // a space cannot be mapped, on its characters.
    const bool inGrid = haveSize && row > 0 && row < pic.height;
    if (!inGrid) {
      const size_t text = line.find_first_not_of(" \t");
      if (text == std::string::npos) continue;  // blank outside the grid
    }
    if (row == 0 && line.compare(0, 5, "size ") == 0) {
      if (haveSize) return fail("second size line");
      std::istringstream fields(line.substr(5));
      int w = 0, h = 0;
      std::string extra;
      // Reading one more field catches trailing text: "size 16 16 2" is refused.
      if (!(fields >> w >> h) || (fields >> extra)) return fail("expected: size W H");
      if (const std::string why = sizeRefused(w, h); !why.empty()) return fail(why);
      pic.width = w;
      pic.height = h;
      pic.pixels.assign(static_cast<size_t>(w) * h, 0);
      haveSize = true;
      continue;
    }
    if (row == 0 && line.compare(0, 4, "map ") == 0) {
      const unsigned char c = line.size() > 4 ? static_cast<unsigned char>(line[4]) : 0;
      if (c <= ' ' || c == '#' || c >= 127) return fail("map needs a printable character other than '#'");
      std::istringstream fields(line.substr(5));
      int n = -1;
      std::string extra;
      if (!(fields >> n) || (fields >> extra) || n < 0 || n > 255)
        return fail("expected: map C N with N from 0 to 255");
      // A later map line for the same character replaces the earlier one, also for '.'.
      map[c] = n;
      continue;
    }
    if (!haveSize) return fail("the grid must follow a size line");
    if (row >= pic.height) return fail("more than " + std::to_string(pic.height) + " rows");
    if (static_cast<int>(line.size()) != pic.width)
      return fail("row of " + std::to_string(line.size()) + " characters, expected " +
                  std::to_string(pic.width));
    for (int x = 0; x < pic.width; ++x) {
      const int v = map[static_cast<unsigned char>(line[x])];
      if (v < 0) return fail("character " + kvx::messageQuoted(std::string(1, line[x])) + " has no map line");
      // Rows lie one after another: at width 16, row 2 and x 3 give index 2 * 16 + 3 = 35.
      pic.pixels[static_cast<size_t>(row) * pic.width + x] = static_cast<uint8_t>(v);
    }
    ++row;
  }
  if (!haveSize) {
    error = path + ": no size line";
    return false;
  }
  // Too many rows were refused in the loop, so only a short grid is left to catch here.
  if (row < pic.height) {
    error = path + ": " + std::to_string(row) + " rows, expected " + std::to_string(pic.height);
    return false;
  }
  return true;
}

namespace {

bool readGrid(const std::string& path, IconPicture& pic, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return readIconGrid(text, path, pic, error);
}

bool readPng(const std::string& path, IconPicture& pic, std::string& error) {
  kvx::PngPicture png;
  const auto refused = [](const kvx::PngPicture& p) -> std::string {
    if (!p.indexed) return "not a palette-indexed PNG";
    // The cap limits the numbers shown: a width of 250000 is reported as 100000.
    return sizeRefused(std::min(p.width, 100000), std::min(p.height, 100000));
  };
  if (!kvx::readPng(path, png, error, refused)) return false;
  pic.width = png.width;
  pic.height = png.height;
  pic.pixels = std::move(png.pixels);
  return true;
}

}  // namespace

bool readIconSource(const std::string& source, IconPicture& pic, std::string& error) {
  return endsWithTxt(source) ? readGrid(source, pic, error) : readPng(source, pic, error);
}

bool iconFileBytes(const IconPicture& pic, std::vector<uint8_t>& file, std::string& error) {
  file = icon::encode(static_cast<int16_t>(pic.width), static_cast<int16_t>(pic.height), pic.pixels.data());
  if (file.empty()) {
    error = "out of memory";
    return false;
  }
  icon check;
  // Loading the encoded bytes again makes a disagreement between encoder and loader an error here
  // instead of a bad file.
  if (!check.useData(file.data(), file.size(), icon::normal)) {
    error = "internal: icon refused";
    return false;
  }
  return true;
}
