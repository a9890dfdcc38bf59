/*
 * Reads a PNG file into 8-bit samples with libpng and keeps the palette of an indexed one. readPng
 * owns the file, the libpng structures and the row pointers; readBody takes the header, asks the
 * caller's `accept`, then reads the pixels. A libpng error goes through pngError, which leaves the
 * reason in readPng's `why` and jumps back into readBody. Whatever the outcome, readPng then
 * releases everything in one place.
 */
#include "png_read.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>

namespace kvx {
namespace {

void pngError(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  *why = std::string("PNG: ") + message;
  // libpng's error handler must not return. The temporary string above is already destroyed here,
  // which matters because the jump skips destructors.
  std::longjmp(png_jmpbuf(png), 1);
}
void pngWarning(png_structp, png_const_charp) {}

// The reading itself; a libpng error jumps back here and it returns false.
// No object with a destructor lives here while libpng may jump (`rows` is
// the caller's).
bool readBody(png_structp png, png_infop info, std::FILE* f, PngPicture& out, std::string& why,
              const std::function<std::string(const PngPicture&)>& accept, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, f);
  // Text and other ancillary chunks are bounded; what follows the image is
  // never read (a picture's file may carry anything there).
  png_set_chunk_malloc_max(png, 1 << 20);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  // The depth is the file's own, taken before the transformations below bring the samples to 8
  // bits. Packing spreads small samples to a byte each without scaling them, so a 1-bit sample
  // stays 0 or 1.
  out.bitDepth = png_get_bit_depth(png, info);
  out.indexed = type == PNG_COLOR_TYPE_PALETTE;
  if (out.bitDepth < 8) png_set_packing(png);
  if (out.bitDepth == 16) png_set_strip_16(png);
  if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_colorp entries = nullptr;
  int count = 0;
  if (out.indexed) png_get_PLTE(png, info, &entries, &count);
  for (int i = 0; i < count && i < 256; ++i) {
    out.palette[3 * i] = entries[i].red;
    out.palette[3 * i + 1] = entries[i].green;
    out.palette[3 * i + 2] = entries[i].blue;
  }
  // From here the getters describe the transformed rows: an RGBA picture now reports 3 channels,
  // so a width of 10 needs 30 bytes a row.
  png_read_update_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.channels = png_get_channels(png, info);
  // `accept` sees size, depth and palette before any pixel memory is taken, so it can refuse a
  // picture for its size.
  if (accept) {
    if (std::string refused = accept(out); !refused.empty()) {
      why = refused;
      return false;
    }
  }
  const size_t rowBytes = static_cast<size_t>(out.width) * out.channels;
  out.pixels.assign(rowBytes * out.height, 0);
  rows.resize(static_cast<size_t>(out.height));
  // The pointers lead into out.pixels, which must not be resized until png_read_image is done.
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = out.pixels.data() + y * rowBytes;
  png_read_image(png, rows.data());
  return true;
}

}  // namespace

bool readPng(const std::string& path, PngPicture& out, std::string& error,
             const std::function<std::string(const PngPicture&)>& accept) {
  out = PngPicture{};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  std::string why = "not a PNG picture";
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
    std::fclose(f);
    error = "out of memory";
    return false;
  }
  std::vector<png_bytep> rows;
  bool ok = false;
  try {
    ok = readBody(png, info, f, out, why, accept, rows);
  } catch (const std::bad_alloc&) {
    why = "out of memory for the pixels";
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  if (!ok) {
    error = path + ": " + why;
    out = PngPicture{};
  }
  return ok;
}

}  // namespace kvx
