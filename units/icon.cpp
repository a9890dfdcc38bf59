// Icons: loading, the two drawing forms, collision maps, the overlap test and
// zooming.
#include "icon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "byteorder.h"
#include "dosfile.h"
#include "xkit.h"
#include "zellib.h"

namespace {

constexpr char kMagic[] = "ZARFILE   ";  // ten bytes on disk, no terminator
constexpr size_t kMagicBytes = 10;
constexpr size_t kMagicCompared = 7;
constexpr size_t kFileHeader = 14;  // magic, width, height
constexpr size_t kSavePiece = 32000;

constexpr int16_t kMaxPlanarWidth = 1020;  // B in one byte: 255 * 4
constexpr int16_t kMaxPlanarHeight = 255;  // H in one byte

int16_t readWord(const uint8_t* p) { return static_cast<int16_t>(kvx::le16(p)); }
void writeWord(uint8_t* p, int v) { kvx::putLe16(p, static_cast<uint32_t>(v)); }

// The file's header for a picture of width x height, followed by `planar`
// bytes of planar bitmap.
std::vector<uint8_t> iconFile(int16_t width, int16_t height, const uint8_t* planar, size_t planarBytes) {
  std::vector<uint8_t> file(kFileHeader + planarBytes);
  std::memcpy(file.data(), kMagic, kMagicBytes);
  writeWord(file.data() + 10, width);
  writeWord(file.data() + 12, height);
  if (planarBytes) std::memcpy(file.data() + kFileHeader, planar, planarBytes);
  return file;
}

// Rounds w up (away from zero for the remainder's sign) to a multiple of m.
int16_t roundTo(int16_t w, int m) {
  const int r = m - (w % m);  // C++ remainder takes the sign of w
  return r == m ? w : static_cast<int16_t>(w + r);
}

// Byte of planar pixel (x, y) in a bitmap of b bytes per plane row and h rows.
inline size_t planarAt(int x, int y, int b, int h) {
  return 2 + static_cast<size_t>(x & 3) * b * h + static_cast<size_t>(y) * b + (x >> 2);
}

uint8_t* newBytes(size_t n) { return new (std::nothrow) uint8_t[n]; }

}  // namespace

int16_t WIDTHFOUR(int16_t width) { return roundTo(width, 4); }
int16_t WIDTHEIGHT(int16_t width) { return roundTo(width, 8); }

uint8_t* UNROLLBLT(const uint8_t* rolledBlt, int16_t& iwidth, int16_t& iheight) {
  if (!rolledBlt) return nullptr;
  iwidth = readWord(rolledBlt);
  iheight = readWord(rolledBlt + 2);
  const int w = iwidth, h = iheight;
  if (w < 0 || h < 0 || w > kMaxPlanarWidth || h > kMaxPlanarHeight) return nullptr;
  const int w4 = WIDTHFOUR(iwidth);
  uint8_t* out = newBytes(static_cast<size_t>(w4) * h + 4);
  if (!out) return nullptr;
  out[0] = static_cast<uint8_t>(w4 / 4);
  out[1] = static_cast<uint8_t>(h);
  const uint8_t* px = rolledBlt + 4;
  uint8_t* o = out + 2;
  for (int p = 0; p < 4; ++p)
    for (int r = 0; r < h; ++r)
      for (int c = p; c < w4; c += 4) *o++ = c < w ? px[r * w + c] : 0;
  return out;
}

uint8_t* ROLLBLT(const uint8_t* unRolledBlt, int16_t& iwidth, int16_t& iheight) {
  if (!unRolledBlt || iwidth < 0 || iheight < 0) return nullptr;
  const int w = iwidth, h = iheight;
  // The header bytes are sizes up to 255; read them unsigned.
  const int b = unRolledBlt[0];
  const int rows = unRolledBlt[1];
  const int wb = 4 * b;
  uint8_t* out = newBytes(static_cast<size_t>(w) * h + 4);
  if (!out) return nullptr;
  writeWord(out, w);
  writeWord(out + 2, h);
  const uint8_t* in = unRolledBlt + 2;
  for (int p = 0; p < 4; ++p)
    for (int r = 0; r < rows; ++r)
      for (int c = p; c < wb; c += 4, ++in)
        if (c < w && r < h) out[4 + r * w + c] = *in;
  // Pixels the bitmap does not cover (a bitmap smaller than the sizes) are 0.
  if (wb < w || rows < h)
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (c >= wb || r >= rows) out[4 + r * w + c] = 0;
  return out;
}

uint8_t* ALLOCATEDSPRITE(int16_t logicalWidth, const uint8_t* bitmap) {
  if (!bitmap) return nullptr;
  const size_t w = bitmap[0], h = bitmap[1];
  // The worst-case estimate; a one-pixel-wide column of set pixels costs more
  // than it, so never hand the compiler less than it will use.
  const size_t estimate = (w * h * 7) / 2 + 25;
  const size_t need = static_cast<size_t>(X_SIZEOF_CBITMAP(logicalWidth, bitmap));
  uint8_t* work = newBytes(std::max(estimate, need));
  if (!work) return nullptr;
  const size_t used = static_cast<size_t>(X_COMPILE_BITMAP(logicalWidth, bitmap, work));
  uint8_t* out = newBytes(used);
  if (out) std::memcpy(out, work, used);
  delete[] work;
  return out;
}

// ---- icon ------------------------------------------------------------------

uint8_t** icon::ZOOMTABLE = nullptr;
int16_t icon::ZOOMTABLEWIDTH = 0;

icon::~icon() {
  releasePicture();
  releaseMap();
}

void icon::releasePicture() {
  delete[] unrolledPic;
  unrolledPic = nullptr;
  picBytes = 0;
}

void icon::releaseMap() {
  delete[] collisionMap;
  collisionMap = nullptr;
  mapRows = 0;
}

uint8_t* icon::useData(const void* myPointer, flagType iflags) {
  if (!myPointer) return useData(myPointer, 0, iflags);
  // Size the buffer from its own header; the header is still checked below.
  const uint8_t* p = static_cast<const uint8_t*>(myPointer);
  const int16_t w = readWord(p + 10), h = readWord(p + 12);
  size_t size = kFileHeader;
  if (w > 0 && h > 0) size += 2 + static_cast<size_t>(WIDTHFOUR(w)) * h;
  return useData(myPointer, size, iflags);
}

uint8_t* icon::useData(const void* myPointer, size_t size, flagType iflags) {
  releasePicture();
  releaseMap();
  byteWidth = 0;
  const uint8_t* file = static_cast<const uint8_t*>(myPointer);
  if (!file || size < kFileHeader + 2) return nullptr;
  const int16_t w = readWord(file + 10), h = readWord(file + 12);
  if (iflags != normal && iflags != fast) {
    flags = iflags;
    width = w;
    height = h;
    return nullptr;
  }
  // Refuse what the formats cannot hold or the file does not contain.
  if (w <= 0 || h <= 0 || w > maxWidth || h > maxHeight) return nullptr;
  if (iflags == fast && (w > maxFastSide || h > maxFastSide)) return nullptr;
  const int w4 = WIDTHFOUR(w);
  const uint8_t* planar = file + kFileHeader;
  if (planar[0] != w4 / 4 || planar[1] != h) return nullptr;
  const size_t planarBytes = 2 + static_cast<size_t>(w4) * h;
  if (size - kFileHeader < planarBytes) return nullptr;

  flags = iflags;
  width = w;
  height = h;
  if (flags == normal) {
    uint8_t* pic = newBytes(planarBytes);
    if (!pic) return nullptr;
    std::memcpy(pic, planar, planarBytes);
    unrolledPic = pic;
    picBytes = static_cast<uint32_t>(planarBytes);
    makeCollisionMap();
    return unrolledPic;
  }

  uint8_t* linear = ROLLBLT(planar, width, height);
  if (!linear) return nullptr;
  linear[2] = static_cast<uint8_t>(width);
  linear[3] = static_cast<uint8_t>(height);
  const int16_t lineBytes = static_cast<int16_t>(SCRNLOGICALPIXELWIDTH / 4);
  uint8_t* compiled = ALLOCATEDSPRITE(lineBytes, linear + 2);
  if (compiled) picBytes = static_cast<uint32_t>(X_SIZEOF_CBITMAP(lineBytes, linear + 2));
  delete[] linear;
  if (!compiled) return nullptr;
  unrolledPic = compiled;
  mapFromPlanar(planar);
  return unrolledPic;
}

uint8_t* icon::load(const char* filename, flagType iflags, zelLib* myZelLib) {
  char* buffer = nullptr;
  int32_t size = 0;
  if (filename) {
    if (myZelLib) {
      std::string name(filename);  // the archive folds names in place
      size = myZelLib->loadSizeToMem(buffer, name.data());
    } else {
      size = LOADDOSSIZETOMEM(buffer, filename);
    }
  }
  if (!buffer || size < static_cast<int32_t>(kMagicCompared) ||
      std::memcmp(buffer, kMagic, kMagicCompared) != 0) {
    delete[] buffer;
    releasePicture();
    releaseMap();
    return nullptr;
  }
  uint8_t* result = useData(buffer, static_cast<size_t>(size), iflags);
  delete[] buffer;
  return result;
}

std::vector<uint8_t> icon::encode() const {
  if (flags == fast || !unrolledPic) return {};
  const size_t planarBytes = 2 + static_cast<size_t>(std::max<int16_t>(WIDTHFOUR(width), 0)) *
                                     static_cast<size_t>(std::max<int16_t>(height, 0));
  return iconFile(width, height, unrolledPic, std::min<size_t>(planarBytes, picBytes));
}

std::vector<uint8_t> icon::encode(int16_t width, int16_t height, const uint8_t* pixels) {
  if (!pixels || width < 0 || height < 0) return {};
  std::vector<uint8_t> linear(4 + static_cast<size_t>(width) * height);
  writeWord(linear.data(), width);
  writeWord(linear.data() + 2, height);
  std::memcpy(linear.data() + 4, pixels, linear.size() - 4);
  int16_t w = 0, h = 0;
  uint8_t* planar = UNROLLBLT(linear.data(), w, h);
  if (!planar) return {};
  std::vector<uint8_t> file = iconFile(w, h, planar, 2 + static_cast<size_t>(WIDTHFOUR(w)) * h);
  delete[] planar;
  return file;
}

bool icon::save(const char* filename) {
  const std::vector<uint8_t> file = encode();
  if (file.empty() || !filename) return false;
  std::FILE* f = kvx::dosOpen(filename, "wb");
  if (!f) return false;
  // The header, then the picture in pieces of at most kSavePiece bytes.
  bool written = std::fwrite(file.data(), 1, kFileHeader, f) == kFileHeader;
  for (size_t at = kFileHeader; at < file.size() && written;) {
    const size_t piece = std::min(file.size() - at, kSavePiece);
    written = std::fwrite(file.data() + at, 1, piece, f) == piece;
    at += piece;
  }
  return std::fclose(f) == 0 && written;
}

void icon::show(int16_t x, int16_t y, uint16_t offset) {
  if (!unrolledPic) return;
  if (flags == fast)
    X_PUT_CBITMAP(x, y, offset, unrolledPic);
  else
    X_PUT_PBM(x, y, offset, unrolledPic);
}

void icon::showMasked(int16_t x, int16_t y, uint16_t offset) {
  if (!unrolledPic) return;
  if (flags == fast)
    X_PUT_CBITMAP(x, y, offset, unrolledPic);  // draws only non-zero pixels
  else
    X_PUT_MASKED_PBM(x, y, offset, unrolledPic);
}

void icon::hide(int16_t x, int16_t y, uint16_t toOffset, uint16_t fromOffset) {
  X_CP_VID_RECT(x, y, x + width, y + height, x, y, fromOffset, toOffset, SCRNLOGICALPIXELWIDTH,
                SCRNLOGICALPIXELWIDTH);
}

uint8_t icon::getPixel(int16_t x, int16_t y) {
  if (!unrolledPic || flags != normal) return 0;
  if (x < 0 || y < 0 || x >= width || y >= height || width > maxWidth) return 0;
  // The plane size comes from height, not from the header's row count.
  const size_t at = planarAt(x, y, unrolledPic[0], height);
  return at < picBytes ? unrolledPic[at] : 0;
}

// ---- Collision map ---------------------------------------------------------

int16_t icon::setWPacked(int16_t xwid, int16_t y1) {
  const int b = (xwid >> 3) + ((xwid % 8) ? 1 : 0);
  releaseMap();
  if (b < 0 || y1 < 0) return 0;
  uint8_t* map = newBytes(static_cast<size_t>(b) * y1 + 1);  // +1: never a zero-size array
  if (!map) return 0;
  collisionMap = map;
  mapRows = y1;
  byteWidth = static_cast<int16_t>(b);
  return 1;
}

int16_t icon::setCollisionBit(int16_t ix, int16_t iy, int16_t flag) {
  const int16_t mask = static_cast<int16_t>(0x80 >> (ix & 7));
  if (!collisionMap || ix < 0 || iy < 0 || (ix >> 3) >= byteWidth || iy >= mapRows) return mask;
  uint8_t& byte = collisionMap[static_cast<size_t>(iy) * byteWidth + (ix >> 3)];
  if (flag == on)
    byte = static_cast<uint8_t>(byte | mask);
  else if (flag == off)
    byte = static_cast<uint8_t>(byte & ~mask);
  return mask;
}

int16_t icon::getCollisionBit(int16_t ix, int16_t iy) {
  if (!collisionMap || ix < 0 || iy < 0 || (ix >> 3) >= byteWidth || iy >= mapRows) return 0;
  return (collisionMap[static_cast<size_t>(iy) * byteWidth + (ix >> 3)] & (0x80 >> (ix & 7))) ? 1 : 0;
}

int16_t icon::makeCollisionMap() {
  if (flags == fast) return collisionMap ? 1 : 0;
  if (!setWPacked(width, height)) return 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 8 * byteWidth; ++x)
      setCollisionBit(static_cast<int16_t>(x), static_cast<int16_t>(y),
                      getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) ? on : off);
  return 1;
}

int16_t icon::mapFromPlanar(const uint8_t* planar) {
  if (!setWPacked(width, height)) return 0;
  const int b = planar[0];
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 8 * byteWidth; ++x) {
      const bool set = x < width && planar[planarAt(x, y, b, height)] != 0;
      setCollisionBit(static_cast<int16_t>(x), static_cast<int16_t>(y), set ? on : off);
    }
  return 1;
}

void icon::spewCollisionTable() {
  if (!collisionMap) return;
  std::string line;
  for (int y = 0; y < mapRows; ++y) {
    line.clear();
    for (int x = 0; x < 8 * byteWidth; ++x)
      line += getCollisionBit(static_cast<int16_t>(x), static_cast<int16_t>(y)) ? '1' : '0';
    line += '\n';
    std::fputs(line.c_str(), stdout);
  }
}

int16_t icon::hitXY(int16_t myX, int16_t myY, icon* target, int16_t targetX, int16_t targetY) {
  if (!target || !collisionMap || !target->collisionMap) return 0;
  // Pixels that exist in both maps: within each icon's size and its map.
  const int w = std::min<int>(width, 8 * byteWidth), h = std::min<int>(height, mapRows);
  const int tw = std::min<int>(target->width, 8 * target->byteWidth);
  const int th = std::min<int>(target->height, target->mapRows);
  const int top = std::max<int>(myY, targetY);
  const int bottom = std::min<int>(myY + h, targetY + th);
  const int left = std::max<int>(myX, targetX);
  const int right = std::min<int>(myX + w, targetX + tw);
  if (top >= bottom || left >= right) return 0;

  // Local columns of the overlap in this icon, and the target's column that
  // lies on this icon's column 0 (dx, any sign).
  const int first = left - myX, last = right - 1 - myX;
  const int dx = myX - targetX;
  const int tbw = target->byteWidth;
  for (int sy = top; sy < bottom; ++sy) {
    const uint8_t* mine = collisionMap + static_cast<size_t>(sy - myY) * byteWidth;
    const uint8_t* theirs = target->collisionMap + static_cast<size_t>(sy - targetY) * tbw;
    for (int j = first >> 3; j <= last >> 3; ++j) {
      // This byte's columns that lie inside the overlap.
      const int lo = std::max(first - 8 * j, 0), hi = std::min(last - 8 * j, 7);
      const unsigned keep = (0xFFu >> lo) & (0xFFu << (7 - hi));
      const unsigned m = mine[j] & keep;
      if (!m) continue;
      // The target's eight bits lined up with this byte: its columns
      // s .. s + 7, which straddle two of its bytes unless s is a multiple
      // of 8. Only columns inside the overlap are read (keep).
      const int s = 8 * j + dx;
      const int k = s >> 3;  // arithmetic shift: floor for negative s
      const int shift = s & 7;
      const unsigned hiByte = (k >= 0 && k < tbw) ? theirs[k] : 0;
      const unsigned loByte = (k + 1 >= 0 && k + 1 < tbw) ? theirs[k + 1] : 0;
      const unsigned t = (((hiByte << 8) | loByte) << shift) >> 8;
      if (m & t & 0xFFu) return 1;
    }
  }
  return 0;
}

// ---- Zoom ------------------------------------------------------------------

uint8_t** icon::setZoomTable(int16_t newWidth) {
  if (ZOOMTABLE) {
    for (int r = 0; r < ZOOMTABLEWIDTH; ++r) delete[] ZOOMTABLE[r];
    delete[] ZOOMTABLE;
    ZOOMTABLE = nullptr;
  }
  const int n = newWidth;
  if (n <= 0) {
    ZOOMTABLEWIDTH = 0;
    return nullptr;
  }
  uint8_t** rows = new (std::nothrow) uint8_t*[n]();
  if (!rows) return nullptr;
  for (int r = 0; r < n; ++r) {
    rows[r] = newBytes(static_cast<size_t>(n));
    if (!rows[r]) {
      for (int k = 0; k < r; ++k) delete[] rows[k];
      delete[] rows;
      return nullptr;
    }
  }
  ZOOMTABLE = rows;
  ZOOMTABLEWIDTH = newWidth;
  // Single precision on purpose: the rounding decides where the ones fall
  // (for N = 8, row 6 gets six ones), and stored layouts depend on it.
  for (int r = 0; r < n; ++r) {
    const float interval = static_cast<float>(static_cast<double>(n) / (r + 1));
    int count = 0;
    for (int c = 0; c < n; ++c) {
      const float q = static_cast<float>(static_cast<double>(c + 1) / static_cast<double>(interval));
      if (q - static_cast<float>(count) >= 1.0f) {
        rows[r][c] = 1;
        ++count;
      } else {
        rows[r][c] = 0;
      }
    }
  }
  return ZOOMTABLE;
}

void icon::spewZoomTable() {
  if (!ZOOMTABLE) return;
  std::string line;
  for (int r = 0; r < ZOOMTABLEWIDTH; ++r) {
    line.clear();
    for (int c = 0; c < ZOOMTABLEWIDTH; ++c) line += ZOOMTABLE[r][c] ? '1' : '0';
    line += '\n';
    std::fputs(line.c_str(), stdout);
  }
}

icon* icon::zoomedIcon(int16_t newWidth) {
  const int n = ZOOMTABLEWIDTH;
  if (!ZOOMTABLE || n <= 0 || newWidth < 0 || newWidth > maxZoomSide) return nullptr;
  if (flags != normal || !unrolledPic) return nullptr;
  // Source pixels (c, r) for c, r < N must lie inside the source bitmap.
  const int sb = unrolledPic[0], sh = unrolledPic[1];
  if (4 * sb < n || sh < n || picBytes < 2 + static_cast<size_t>(4) * sb * sh) return nullptr;

  int d = newWidth / n;
  int t = newWidth % n - 1;
  if (t < 0) {
    d -= 1;
    t = n - 1;
  }
  const uint8_t* ref = ZOOMTABLE[t];
  const int w4 = WIDTHFOUR(newWidth);
  const int ob = w4 / 4;
  const size_t bytes = static_cast<size_t>(w4) * newWidth + 2;
  uint8_t* out = newBytes(bytes);
  if (!out) return nullptr;
  std::memset(out, 0, bytes);  // padding columns and missing rows are colour 0
  out[0] = static_cast<uint8_t>(ob);
  out[1] = static_cast<uint8_t>(newWidth);

  int y = 0;
  for (int r = 0; r < n && y < newWidth; ++r) {
    for (int rep = d + ref[r]; rep > 0 && y < newWidth; --rep, ++y) {
      int x = 0;
      for (int c = 0; c < n && x < w4; ++c) {
        const uint8_t pixel = unrolledPic[planarAt(c, r, sb, sh)];
        for (int k = d + ref[c]; k > 0 && x < w4; --k, ++x) out[planarAt(x, y, ob, newWidth)] = pixel;
      }
    }
  }

  icon* zoomed = new (std::nothrow) icon;
  if (!zoomed) {
    delete[] out;
    return nullptr;
  }
  zoomed->flags = normal;
  zoomed->width = newWidth;
  zoomed->height = newWidth;
  zoomed->unrolledPic = out;
  zoomed->picBytes = static_cast<uint32_t>(bytes);
  return zoomed;
}

void icon::showZoomed(int16_t x, int16_t y, uint16_t offset, int16_t newWidth) {
  icon* zoomed = zoomedIcon(newWidth);
  if (!zoomed) return;
  zoomed->showMasked(x, y, offset);
  delete zoomed;
}
