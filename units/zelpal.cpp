/*
 * Keeps a 256-colour palette as 768 bytes, three per colour, and moves it between files, an
 * archive and the display. The loaders fill the array only; put hands it on to the display, and
 * get fills it from there. Rotating and fading work on a range within the array, while setColor
 * bypasses it. A load that fails or comes up short leaves the remaining bytes as they were.
 */
#include "zelpal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dosfile.h"
#include "xkit.h"
#include "zellib.h"

namespace {

constexpr size_t kBytes = 768;

// Reads up to `count` bytes at `position` of the named file into `out`;
// returns how many arrived.
size_t readAt(const char* filename, int64_t position, uint8_t* out, size_t count) {
  if (!filename) return 0;
  std::FILE* f = kvx::dosOpen(filename, "rb");
  if (!f) return 0;
  size_t got = 0;
  if (kvx::dosSeek(f, position) == 0) got = std::fread(out, 1, count, f);
  std::fclose(f);
  return got;
}

int64_t fileLength(const char* filename) {
  std::FILE* f = filename ? kvx::dosOpen(filename, "rb") : nullptr;
  if (!f) return -1;
  const int64_t length = kvx::dosFileLength(f);
  std::fclose(f);
  return length;
}

// The sum is taken in 32 bits, so two 16-bit arguments cannot wrap round: 250 + 6 passes, 250 + 7
// does not.
bool withinArray(uint32_t start, uint32_t count) { return start + count <= 256; }

}  // namespace

zelPalette::zelPalette(const char* filename, zelLib* myZelLib) { load(filename, myZelLib); }

void zelPalette::load(const char* filename, zelLib* myZelLib) {
  if (!filename) return;
  if (myZelLib) {
    std::string name(filename);  // the archive folds the name in place
    char* buffer = nullptr;
    const int32_t size = myZelLib->loadSizeToMem(buffer, name.data());
    // The copy is capped at the array size, however large the archive entry is.
    if (buffer && size > 0) std::memcpy(paletteData, buffer, std::min<size_t>(size, kBytes));
    delete[] buffer;
  } else {
    readAt(filename, 0, paletteData, kBytes);
  }
}

void zelPalette::save(const char* filename) {
  if (!filename) return;
  if (std::FILE* f = kvx::dosOpen(filename, "wb")) {
    std::fwrite(paletteData, 1, kBytes, f);
    std::fclose(f);
  }
}

void zelPalette::loadDM256(const char* filename) { readAt(filename, 19, paletteData, kBytes); }

void zelPalette::loadPCX(const char* filename) {
  const int64_t length = fileLength(filename);
  if (length <= 0) return;
  // A file shorter than a palette supplies the entries its bytes would end.
  const size_t count = static_cast<size_t>(std::min<int64_t>(length, kBytes));
  // The bytes are aligned to the end of the array: a 300-byte file fills offsets 468 to 767.
  uint8_t* into = paletteData + (kBytes - count);
  const size_t got = readAt(filename, length - static_cast<int64_t>(count), into, count);
  // Scales 8-bit components down to 6 bits, so 255 becomes 63; only bytes that arrived are scaled.
  for (size_t i = 0; i < got; ++i) into[i] = static_cast<uint8_t>(into[i] / 4);
}

void zelPalette::get(uint16_t startColor, uint16_t numColors) {
  // The array is used from its first byte whatever startColor is, so only the count is checked
  // against it.
  if (numColors == 0 || !withinArray(0, numColors)) return;
  X_GET_PAL_RAW(paletteData, numColors, startColor);
}

void zelPalette::put(uint16_t startColor, uint16_t numColors) {
  if (numColors == 0 || !withinArray(0, numColors)) return;
  X_PUT_PAL_RAW(paletteData, numColors, startColor);
}

void zelPalette::rotate(direction myDirection, uint16_t startColor, uint16_t numColors) {
  if (numColors == 0 || !withinArray(startColor, numColors)) return;
  // Here startColor does index the array, at three bytes a colour: colour 16 starts at byte 48.
  X_ROT_PAL_RAW(paletteData + 3 * startColor, myDirection == down ? 0 : 1, numColors);
}

void zelPalette::setColor(uint8_t color, uint8_t r, uint8_t g, uint8_t b) { X_SET_RGB(color, r, g, b); }

void zelPalette::fade(int8_t intensity, uint16_t startColor, uint16_t numColors) {
  if (!withinArray(startColor, numColors)) return;
  uint8_t* p = paletteData + 3 * startColor;
  for (int i = 0; i < 3 * numColors; ++i) {
    // The sum is an int, so it is clamped before narrowing: 6 with an intensity of -10 gives 0,
    // not 252.
    p[i] = static_cast<uint8_t>(std::clamp(p[i] + intensity, 0, 255));
  }
}
