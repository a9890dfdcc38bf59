// Pixels, rectangles, lines, planar and compiled bitmaps, page copies.
// Addresses are computed per pixel column and wrap at 16 bits; nothing clips.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "byteorder.h"
#include "kit_state.h"
#include "machine.h"
#include "vga.h"
#include "xkit.h"

using kvx::vga;

namespace {

// Copies n bytes (n of a bitmap row: at most 255) with fixed-size moves,
// the last one overlapping: no call and no size dispatch per row.
inline void copyRow(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n >= 16) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
    if (i < n) std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

// Sets n bytes the same way.
inline void setRow(uint8_t* dst, uint8_t value, size_t n) {
  if (n >= 16) {
    uint8_t v16[16];
    std::memset(v16, value, 16);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(dst + i, v16, 16);
    if (i < n) std::memcpy(dst + n - 16, v16, 16);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = value;
  }
}

// Fills `count` bytes of one plane from `addr`, wrapping at 64 KiB.
void fillPlane(uint8_t* plane, uint16_t addr, int count, uint8_t value) {
  while (count > 0) {
    const int run = std::min(count, 65536 - addr);
    std::memset(plane + addr, value, static_cast<size_t>(run));
    count -= run;
    addr = static_cast<uint16_t>(addr + run);
  }
}

constexpr uint8_t kCompiledMagic0 = 'C';
constexpr uint8_t kCompiledMagic1 = 'B';

}  // namespace

void X_PUT_PIX(int x, int y, uint16_t pageOffset, uint8_t color) {
  kvx::chargeVgaPixels(1);
  vga().at(pageOffset, x, y) = color;
  vga().touch(pageOffset, x, y, x, y);
}

void X_PUT_PIX_ROW(int x, int y, uint16_t pageOffset, const uint8_t* pixels, int count) {
  if (!pixels || count <= 0) return;
  kvx::chargeVgaBytes(static_cast<uint64_t>(count));
  kvx::Vga& v = vga();
  // Plane by plane: the pixels of one plane lie at consecutive (wrapping) bytes.
  for (int p = 0; p < 4 && p < count; ++p) {
    const int px = kvx::wrapAdd(x, p);
    uint8_t* plane = v.plane[px & 3].data();
    uint16_t a = kvx::vgaAddress(pageOffset, v.lineBytes, px, y);
    for (int i = p; i < count; i += 4) plane[a++] = pixels[i];
  }
  v.touch(pageOffset, x, y, int64_t{x} + count - 1, y);
}

uint8_t X_GET_PIX(int x, int y, uint16_t pageOffset) {
  kvx::chargeVgaPixels(1);
  return vga().at(pageOffset, x, y);
}

void X_RECT_FILL(int x1, int y1, int x2, int y2, uint16_t pageOffset, uint8_t color) {
  if (x2 <= x1 || y2 <= y1) return;
  kvx::Vga& v = vga();
  // Past 65536 bytes a plane row only rewrites itself, and once each row
  // covers a whole line, 65536 / W4 + 1 rows reach every byte: the limits
  // keep any arguments finite and free of overflow without changing the result.
  const int64_t wide = (int64_t{x2} - x1) / 4;  // columns every plane gets at least
  const int64_t rowLimit = wide >= v.lineBytes ? 65536 / v.lineBytes + 1 : 65536;
  const int rows = static_cast<int>(std::min<int64_t>(int64_t{y2} - y1, rowLimit));
  // With all four planes enabled one byte written fills four pixels.
  kvx::chargeVgaBytes(static_cast<uint64_t>(rows) *
                      static_cast<uint64_t>(((int64_t{x2} - 1) >> 2) - (x1 >> 2) + 1));
  for (int p = 0; p < 4; ++p) {
    // First column of this plane at or after x1, and how many columns of it.
    const int64_t first = int64_t{x1} + ((p - (x1 & 3)) & 3);
    if (first >= x2) continue;
    const int count = static_cast<int>(std::min<int64_t>((x2 - 1 - first) / 4 + 1, 65536));
    uint8_t* plane = v.plane[p].data();
    const uint16_t lineBytes = v.lineBytes;
    uint16_t a = kvx::vgaAddress(pageOffset, lineBytes, static_cast<int>(first), y1);
    for (int r = 0; r < rows; ++r, a = static_cast<uint16_t>(a + lineBytes)) {
      if (count <= 255 && a + count <= 65536)
        setRow(plane + a, color, static_cast<size_t>(count));  // a window's row: the common case
      else
        fillPlane(plane, a, count, color);
    }
  }
  v.touch(pageOffset, x1, y1, int64_t{x2} - 1, int64_t{y1} + rows - 1);
}

void X_LINE(int x0i, int y0i, int x1i, int y1i, uint8_t color, uint16_t pageOffset) {
  kvx::Vga& v = vga();
  // Bresenham in 64 bits, so no pair of int ends can overflow.
  int64_t x0 = x0i, y0 = y0i;
  const int64_t x1 = x1i, y1 = y1i;
  const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1;
  const int64_t dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int64_t err = dx + dy;
  kvx::chargeVgaPixels(static_cast<uint64_t>(std::max(dx, -dy)) + 1);
  for (;;) {
    v.at(pageOffset, static_cast<int>(x0), static_cast<int>(y0)) = color;
    if (x0 == x1 && y0 == y1) break;
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  v.touch(pageOffset, std::min<int64_t>(x0i, x1i), std::min<int64_t>(y0i, y1i), std::max<int64_t>(x0i, x1i),
          std::max<int64_t>(y0i, y1i));
}

void X_GET_PBM(int x, int y, uint8_t columnsOf4, uint8_t rows, uint16_t pageOffset, uint8_t* buffer) {
  if (!buffer) return;
  kvx::chargeVgaBytes(4u * columnsOf4 * rows);
  kvx::Vga& v = vga();
  buffer[0] = columnsOf4;
  buffer[1] = rows;
  uint8_t* out = buffer + 2;
  for (int p = 0; p < 4; ++p) {
    const int px = kvx::wrapAdd(x, p);
    const uint8_t* plane = v.plane[px & 3].data();
    for (int r = 0; r < rows; ++r, out += columnsOf4) {
      const uint16_t a = kvx::vgaAddress(pageOffset, v.lineBytes, px, kvx::wrapAdd(y, r));
      if (a + columnsOf4 <= 65536) {
        copyRow(out, plane + a, columnsOf4);
      } else {
        for (int c = 0; c < columnsOf4; ++c) out[c] = plane[static_cast<uint16_t>(a + c)];
      }
    }
  }
}

static void putPbm(int x, int y, uint16_t pageOffset, const uint8_t* bitmap, bool masked) {
  if (!bitmap) return;
  kvx::Vga& v = vga();
  const int cols = bitmap[0];
  const int rows = bitmap[1];
  const uint8_t* in = bitmap + 2;
  kvx::chargeVgaBytes(4u * static_cast<unsigned>(cols * rows));
  for (int p = 0; p < 4; ++p) {
    const int px = kvx::wrapAdd(x, p);
    uint8_t* plane = v.plane[px & 3].data();
    for (int r = 0; r < rows; ++r, in += cols) {
      const uint16_t a = kvx::vgaAddress(pageOffset, v.lineBytes, px, kvx::wrapAdd(y, r));
      if (a + cols <= 65536) {
        uint8_t* dst = plane + a;
        if (!masked) {
          copyRow(dst, in, static_cast<size_t>(cols));
        } else {
          for (int c = 0; c < cols; ++c)
            if (in[c]) dst[c] = in[c];
        }
      } else {
        for (int c = 0; c < cols; ++c)
          if (!masked || in[c]) plane[static_cast<uint16_t>(a + c)] = in[c];
      }
    }
  }
  v.touch(pageOffset, x, y, int64_t{x} + 4 * cols - 1, int64_t{y} + rows - 1);
}

void X_PUT_PBM(int x, int y, uint16_t pageOffset, const uint8_t* bitmap) {
  putPbm(x, y, pageOffset, bitmap, false);
}

void X_PUT_MASKED_PBM(int x, int y, uint16_t pageOffset, const uint8_t* bitmap) {
  putPbm(x, y, pageOffset, bitmap, true);
}

// Compiled form, made for one logical width of L bytes per row:
//   header: magic "CB", L (16 bits), width, height, then for each of the four
//   column classes k (bitmap columns with x mod 4 == k) its run count (16 bits);
//   then, class by class, runs of non-zero pixels that are consecutive bytes
//   of one screen plane: offset (16 bits, row * L + column div 4), length,
//   pixels.
// Drawing a class is a few copies into the plane of screen column x + k, with
// no tests per pixel: that is why it is faster than the masked put. A run
// costs 3 bytes besides its pixels, so a thin shape (one set pixel per run,
// a one-pixel column say) takes up to 4 bytes a pixel: more than the classic
// (w * h * 7) / 2 + 25 estimate. Callers size the buffer by X_SIZEOF_CBITMAP.
namespace {

constexpr int kCompiledHeader = 14;

// Walks the runs of a linear bitmap for width lineBytes; emit(k, offset, pixels, len).
template <typename Emit>
void forEachRun(int lineBytes, const uint8_t* linear, Emit emit) {
  const int w = linear[0];
  const int h = linear[1];
  const uint8_t* px = linear + 2;
  uint8_t run[64];
  for (int k = 0; k < 4; ++k) {
    for (int r = 0; r < h; ++r) {
      int c = k;
      while (c < w) {
        if (!px[r * w + c]) {
          c += 4;
          continue;
        }
        const int start = c;
        int len = 0;
        while (c < w && px[r * w + c]) run[len++] = px[r * w + c], c += 4;
        emit(k, static_cast<uint16_t>(r * lineBytes + start / 4), run, len);
      }
    }
  }
}

}  // namespace

int X_SIZEOF_CBITMAP(int lineBytes, const uint8_t* linear) {
  if (!linear) return 0;
  int size = kCompiledHeader;
  forEachRun(lineBytes, linear, [&](int, uint16_t, const uint8_t*, int len) { size += 3 + len; });
  return size;
}

int X_COMPILE_BITMAP(int lineBytes, const uint8_t* linear, uint8_t* out) {
  if (!linear || !out) return 0;
  int runs[4] = {0, 0, 0, 0};
  uint8_t* o = out + kCompiledHeader;
  forEachRun(lineBytes, linear, [&](int k, uint16_t offset, const uint8_t* pixels, int len) {
    kvx::putLe16(o, offset);
    o[2] = static_cast<uint8_t>(len);
    o += 3;
    std::memcpy(o, pixels, static_cast<size_t>(len));
    o += len;
    ++runs[k];
  });
  out[0] = kCompiledMagic0;
  out[1] = kCompiledMagic1;
  kvx::putLe16(out + 2, static_cast<uint32_t>(lineBytes));
  out[4] = linear[0];
  out[5] = linear[1];
  for (int k = 0; k < 4; ++k) kvx::putLe16(out + 6 + 2 * k, static_cast<uint32_t>(runs[k]));
  return static_cast<int>(o - out);
}

void X_PUT_CBITMAP(int x, int y, uint16_t pageOffset, const uint8_t* compiled) {
  if (!compiled || compiled[0] != kCompiledMagic0 || compiled[1] != kCompiledMagic1) return;
  kvx::Vga& v = vga();
  const int lineBytes = kvx::le16(compiled + 2);
  if (lineBytes != v.lineBytes) return;
  const uint8_t* in = compiled + kCompiledHeader;
  for (int k = 0; k < 4; ++k) {
    const int runs = kvx::le16(compiled + 6 + 2 * k);
    const int px = kvx::wrapAdd(x, k);
    uint8_t* plane = v.plane[px & 3].data();
    const uint16_t base = kvx::vgaAddress(pageOffset, v.lineBytes, px, y);
    for (int i = 0; i < runs; ++i) {
      const uint16_t a = static_cast<uint16_t>(base + kvx::le16(in));
      const int len = in[2];
      in += 3;
      kvx::chargeVgaBytes(static_cast<uint64_t>(len));
      if (a + len > 65536) {
        for (int c = 0; c < len; ++c) plane[static_cast<uint16_t>(a + c)] = in[c];
      } else if (len > 16) {
        std::memcpy(plane + a, in, static_cast<size_t>(len));
      } else {
        for (int c = 0; c < len; ++c) plane[a + c] = in[c];
      }
      in += len;
    }
  }
  v.touch(pageOffset, x, y, int64_t{x} + compiled[4] - 1, int64_t{y} + compiled[5] - 1);
}

void X_CP_VID_RECT(int x1, int y1, int x2, int y2, int dx, int dy, uint16_t srcOffset, uint16_t dstOffset,
                   int srcWidth, int dstWidth) {
  if (x2 <= x1 || y2 <= y1) return;
  kvx::Vga& v = vga();
  const int64_t w = int64_t{x2} - x1;
  const int rows = static_cast<int>(std::min<int64_t>(int64_t{y2} - y1, 65536));
  const uint16_t srcLine = static_cast<uint16_t>(srcWidth / 4);
  const uint16_t dstLine = static_cast<uint16_t>(dstWidth / 4);
  // Row by row through a buffer, bottom-up when the copy moves down, so an
  // overlapping copy on one page reads each row before it is overwritten.
  uint8_t* row = kvx::kit().buffers.row.data();
  const int width = static_cast<int>(std::min<int64_t>(w, 65536));
  // Through the latches: one read and one write move four pixels.
  kvx::chargeVgaBytes(2u * static_cast<uint64_t>(rows) * static_cast<uint64_t>((width + 3) / 4));
  const bool down = dy > y1;
  for (int i = 0; i < rows; ++i) {
    const int r = down ? (rows - 1 - i) : i;
    for (int c = 0; c < width; ++c) {
      const int sx = kvx::wrapAdd(x1, c);
      row[c] = v.plane[sx & 3][kvx::vgaAddress(srcOffset, srcLine, sx, kvx::wrapAdd(y1, r))];
    }
    for (int c = 0; c < width; ++c) {
      const int tx = kvx::wrapAdd(dx, c);
      v.plane[tx & 3][kvx::vgaAddress(dstOffset, dstLine, tx, kvx::wrapAdd(dy, r))] = row[c];
    }
  }
  v.changedAll();  // the destination may have another width than the screen's
}
