#include "showpcx.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "conio.h"
#include "crt_rand.h"
#include "dosfile.h"
#include "xkit.h"

namespace {

constexpr int kWidth = 320;
constexpr int kLines = 200;
constexpr size_t kHeaderBytes = 128;
constexpr size_t kBlockBytes = 64 * 1024;

// Reads the file in large blocks; byte() is -1 once the file has ended.
class BlockReader {
 public:
  explicit BlockReader(std::FILE* f) : file_(f), block_(new uint8_t[kBlockBytes]) {}
  int byte() {
    if (pos_ == end_ && !refill()) return -1;
    return block_[pos_++];
  }
  // Skips n bytes; false when the file ends first.
  bool skip(long n) {
    while (n > 0) {
      if (pos_ == end_ && !refill()) return false;
      const size_t step = std::min<size_t>(end_ - pos_, static_cast<size_t>(n));
      pos_ += step;
      n -= static_cast<long>(step);
    }
    return true;
  }
  // Copies n bytes; false when the file ends first.
  bool read(uint8_t* out, size_t n) {
    while (n > 0) {
      if (pos_ == end_ && !refill()) return false;
      const size_t step = std::min(end_ - pos_, n);
      std::copy(block_.get() + pos_, block_.get() + pos_ + step, out);
      pos_ += step;
      out += step;
      n -= step;
    }
    return true;
  }

 private:
  bool refill() {
    pos_ = 0;
    end_ = std::fread(block_.get(), 1, kBlockBytes, file_);
    return end_ > 0;
  }
  std::FILE* file_;
  std::unique_ptr<uint8_t[]> block_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

// Decodes the 200 lines and, with `draw`, draws them; false when the data
// ended first (the pixels of a line cut short are drawn too).
bool decodeLines(BlockReader& in, int16_t oxx, bool draw) {
  auto drawLine = [&](const uint8_t* line, int count, int row) {
    if (draw) X_PUT_PIX_ROW(oxx, row, VISIBLEPAGEOFFS, line, count);
  };
  uint8_t line[kWidth];
  int filled = 0;
  int row = 0;
  while (row < kLines) {
    const int b = in.byte();
    if (b < 0) break;
    int count = 1;
    int value = b;
    if (b >= 192) {  // a run: the next byte repeated (b - 192) times, 0..63
      count = b - 192;
      value = in.byte();
      if (value < 0) break;
    }
    // A run may cross into the next line; what passes the 200th is dropped.
    while (count > 0 && row < kLines) {
      const int take = std::min(count, kWidth - filled);
      std::fill(line + filled, line + filled + take, static_cast<uint8_t>(value));
      filled += take;
      count -= take;
      if (filled == kWidth) {
        drawLine(line, kWidth, row + 1);
        filled = 0;
        ++row;
      }
    }
  }
  if (row < kLines && filled > 0) drawLine(line, filled, row + 1);
  return row == kLines;
}

// Reads the picture at `offset` from `dafile`, drawing it with `draw`;
// true when the header, the 200 lines and the palette were all there.
bool readPicture(const char* dafile, int16_t oxx, int32_t offset, bool draw) {
  if (!dafile) return false;
  std::FILE* f = kvx::dosOpen(dafile, "rb");
  if (!f) return false;
  bool whole = false;
  const int64_t length = kvx::dosFileLength(f);
  // The picture must start inside the file.
  if (length > 0 && offset > 0 && offset <= length && kvx::dosSeek(f, length - offset) == 0) {
    BlockReader in(f);
    uint8_t header[kHeaderBytes];
    uint8_t palette[768];
    if (in.read(header, sizeof header) && decodeLines(in, oxx, draw) && in.skip(1) &&
        in.read(palette, sizeof palette)) {
      // SHOWPCX draws whatever it finds; a whole picture also has the
      // header of a run-length coded 8-bit PCX.
      whole = header[0] == 10 && header[2] == 1 && header[3] == 8;
      for (uint8_t& v : palette) v = static_cast<uint8_t>(v / 4);
      if (draw) X_PUT_PAL_RAW(palette, 256, 0);
    }
  }
  std::fclose(f);
  return whole;
}

}  // namespace

void SHOWPCX(const char* dafile, int16_t oxx, int32_t offset) { readPicture(dafile, oxx, offset, true); }

bool PCXWHOLE(const char* dafile, int32_t offset) { return readPicture(dafile, 0, offset, false); }

// ---- Starfield ----------------------------------------------------------------

int16_t STARAX[kStars];
int16_t STARAY[kStars];
int16_t STARAZ[kStars];
int16_t STARADONE[kStars];

namespace {

// v * 256 kept to 16 bits and read as signed: space positions 128..255 land
// left of (above) the centre, 1..127 and 256..320 right of (below) it.
int32_t project(int16_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v * 256)); }

struct Point {
  int32_t x, y;
};

Point screenAt(int i, int32_t depth) {
  return {project(STARAX[i]) / depth + 160, project(STARAY[i]) / depth + 100};
}

}  // namespace

void INITSTARS() {
  for (int i = 0; i < kStars; ++i) {
    STARAX[i] = static_cast<int16_t>(1 + kvx::crtRandBelow(320));
    STARAY[i] = static_cast<int16_t>(1 + kvx::crtRandBelow(200));
    STARAZ[i] = static_cast<int16_t>(50 + kvx::crtRandBelow(450));
  }
}

void MOVESTARS() {
  for (int i = 0; i < kStars; ++i) {
    STARAZ[i] = static_cast<int16_t>(STARAZ[i] - 2);
    if (STARAZ[i] < 3) STARAZ[i] = 500;
  }
}

void SHOWSTARS() {
  for (int i = 0; i < kStars; ++i) {
    const int32_t depth = STARAZ[i];
    int16_t drawn = 0;
    if (depth != 0) {  // only a star never placed has depth 0
      const Point p = screenAt(i, depth);
      if (p.x > 0 && p.x <= 320 && p.y > 0 && p.y <= 200 && X_GET_PIX(p.x, p.y, VISIBLEPAGEOFFS) == 0) {
        X_PUT_PIX(p.x, p.y, VISIBLEPAGEOFFS, kStarColor);
        drawn = 1;
      }
    }
    if (STARADONE[i] == 1) {
      // Last frame's pixel: one step back, or at depth 3 for a star that has
      // just been sent back to 500. Not range-checked: the kit wraps.
      const int32_t before = depth == 500 ? 3 : depth + 2;
      if (before != 0) {
        const Point q = screenAt(i, before);
        X_PUT_PIX(q.x, q.y, VISIBLEPAGEOFFS, 0);
      }
    }
    STARADONE[i] = drawn;
  }
}

void DOSTARS() {
  INITSTARS();
  while (!kbhit()) {
    MOVESTARS();
    SHOWSTARS();
    X_WAIT_RETRACE();
  }
}
