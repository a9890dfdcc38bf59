/*
 * Reads a palette-indexed PNG through libpng into one byte per pixel and an RGB palette.
 * readIndexedPng owns the file and the libpng structs and releases them whether readBody succeeds
 * or not. The string why links the two: readBody writes its own refusals there, and pngError
 * reaches the same string through libpng's error pointer before it jumps back into readBody.
 */
#include "indexed_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {

// libpng requires that an error handler does not return, so the message is stored first and the
// jump then leaves the failing call.
void pngError(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  *why = std::string("PNG: ") + message;
  std::longjmp(png_jmpbuf(png), 1);
}
void pngWarning(png_structp, png_const_charp) {}

// The reading itself; a libpng error jumps back here and it returns false
// (no local changes between the jump point and the return).
bool readBody(png_structp png, png_infop info, std::FILE* f, IndexedPng& out, std::string& why,
              const std::function<std::string(uint32_t, uint32_t)>& checkSize) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, f);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    why = "not a palette-indexed PNG";
    return false;
  }
  if (std::string refused = checkSize(w, h); !refused.empty()) {
    why = refused;
    return false;
  }
  // Spreads smaller pixels to one byte each: 10 pixels of 4 bits would otherwise arrive as 5 bytes
  // and not match the w bytes per row laid out below. It must precede png_read_update_info, which
  // puts it into effect.
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  png_colorp entries = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &entries, &count);
  for (int i = 0; i < count && i < 256; ++i) {
    out.palette[3 * i] = entries[i].red;
    out.palette[3 * i + 1] = entries[i].green;
    out.palette[3 * i + 2] = entries[i].blue;
  }
  png_read_update_info(png, info);
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.pixels.assign(static_cast<size_t>(w) * h, 0);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.pixels.data() + static_cast<size_t>(y) * w;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool readIndexedPng(const std::string& path, IndexedPng& out, std::string& error,
                    const std::function<std::string(uint32_t, uint32_t)>& checkSize) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  std::string why = "not a PNG picture";
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // info is null when either struct could not be made; a png struct that was made still has to be
  // freed.
  if (!info) {
    png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
    std::fclose(f);
    error = "out of memory";
    return false;
  }
  const bool ok = readBody(png, info, f, out, why, checkSize);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  if (!ok) error = path + ": " + why;
  return ok;
}
