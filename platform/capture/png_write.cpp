/*
 * Writes 8-bit PNG files from RGB or indexed pixels, and builds two kinds of screenshot on top of
 * that. writeShotPng takes the frame from currentFrame, and writeVramPng takes a page of display
 * memory with its palette; each fills a buffer and hands it to writePngRgb or writePngIndexed.
 * These only check their pointers and say where a row starts, while writePng alone opens the file
 * and drives libpng.
 */
#include "png_write.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "present.h"
#include "vga.h"
#include "xkit.h"

namespace kvx {
namespace {

// One PNG, rows handed over by `row(y)`. setjmp is libpng's error path; no
// C++ object with a destructor lives across it.
template <typename RowFn>
bool writePng(const char* path, int width, int height, int colorType, const uint8_t* palette,
              bool zeroTransparent, RowFn row) {
  if (!path || width <= 0 || height <= 0) return false;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // A libpng error comes back to this setjmp with a nonzero value, skips the block and goes on to
  // the cleanup. `ok` turns true only after the last call that can jump, so it is still false
  // then.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_compression_level(png,
                              6);  // zlib's default: a fifth of the time of 9 on screens, nearly as small
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    if (palette) {
      for (int i = 0; i < 256; ++i)
        colors[i] = png_color{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
      png_set_PLTE(png, info, colors, 256);
    }
    // One entry is enough: it makes index 0 transparent, and PNG treats palette entries without
    // one as opaque.
    png_byte alphaOfZero[1] = {0};
    if (zeroTransparent) png_set_tRNS(png, info, alphaOfZero, 1, nullptr);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(row(y)));
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Closing flushes the buffered bytes, so a full disk may show only here.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

}  // namespace

bool writePngRgb(const char* path, int width, int height, const uint8_t* rgb) {
  if (!rgb) return false;
  const size_t stride = static_cast<size_t>(width) * 3;
  return writePng(path, width, height, PNG_COLOR_TYPE_RGB, nullptr, false,
                  [&](int y) { return rgb + static_cast<size_t>(y) * stride; });
}

bool writePngIndexed(const char* path, int width, int height, const uint8_t* indices,
                     const uint8_t palette[768], bool zeroTransparent) {
  if (!indices || !palette) return false;
  return writePng(path, width, height, PNG_COLOR_TYPE_PALETTE, palette, zeroTransparent,
                  [&](int y) { return indices + static_cast<size_t>(y) * width; });
}

bool writeShotPng(const char* path) {
  std::vector<uint32_t> argb(320 * 200);
  currentFrame(argb.data());
  std::vector<uint8_t> rgb(320 * 200 * 3);
  // Each pixel is split from the top down and its alpha dropped: 0xFF804020 becomes 80, 40, 20.
  for (size_t i = 0; i < argb.size(); ++i) {
    rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
  }
  return writePngRgb(path, 320, 200, rgb.data());
}

bool writeVramPng(const char* path, uint16_t page) {
  Vga& v = vga();
  // Four pixels to each unit of lineBytes, and as many whole lines as 65535 holds: with 80 the
  // picture is 320 x 819. lineBytes must not be zero here.
  const int w = v.lineBytes * 4;
  const int h = 65535 / v.lineBytes;
  std::vector<uint8_t> idx(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) idx[static_cast<size_t>(y) * w + x] = v.at(page, x, y);
  uint8_t pal[768];
  // The DAC holds 6-bit levels, while a PNG palette takes 8-bit ones.
  for (int i = 0; i < 768; ++i) pal[i] = dac6To8(v.dac[i]);
  return writePngIndexed(path, w, h, idx.data(), pal);
}

}  // namespace kvx
