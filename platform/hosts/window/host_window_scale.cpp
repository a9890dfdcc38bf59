// The window host's scaler: the whole-factor nearest upscale followed by the
// linear scale to the viewport, folded into one pass of one- or two-tap
// filters per axis, so the sharp rows cost a copy and only the edges a blend.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host_window.h"

namespace kvx::window {

namespace {

// a and b blended, b weighing t / 256, channel by channel (two at a time).
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t t) {
  const uint32_t s = 256 - t;
  const uint32_t rb = (((a & 0xff00ffu) * s + (b & 0xff00ffu) * t) >> 8) & 0xff00ffu;
  const uint32_t g = (((a & 0x00ff00u) * s + (b & 0x00ff00u) * t) >> 8) & 0x00ff00u;
  return 0xff000000u | rb | g;
}

}  // namespace

// Output pixel i samples the intermediate (sourceSize * factor pixels) at
// its centre, (i + 0.5) * intermediate / outSize - 0.5, between two
// intermediate pixels, which are the source pixels k / factor.
std::vector<Scaler::Tap> Scaler::taps(int outSize, int sourceSize, int factor) {
  std::vector<Tap> out(static_cast<size_t>(std::max(outSize, 0)));
  const int inter = sourceSize * factor;
  for (int i = 0; i < outSize; ++i) {
    const double u = (i + 0.5) * inter / outSize - 0.5;
    const int k0 = std::clamp(static_cast<int>(std::floor(u)), 0, inter - 1);
    const int k1 = std::min(k0 + 1, inter - 1);
    const double frac = std::clamp(u - k0, 0.0, 1.0);
    Tap t;
    t.a = static_cast<uint16_t>(k0 / factor);
    t.b = static_cast<uint16_t>(k1 / factor);
    t.t = t.a == t.b ? 0 : static_cast<uint16_t>(std::lround(frac * 256));
    out[static_cast<size_t>(i)] = t;
  }
  return out;
}

// Taps are monotonic in both source pixels, so the output pixels that read
// [from, to] are one run: from the first whose last tap reaches `from` to
// the last whose first tap is at most `to`. Per source pixel s the table
// holds that run for [s, s]; a range's run starts where its first pixel's
// does and ends where its last pixel's does.
std::vector<Scaler::Span> Scaler::reaches(const std::vector<Tap>& taps, int sourceSize) {
  std::vector<Span> out(static_cast<size_t>(sourceSize));
  for (int s = 0; s < sourceSize; ++s) {
    const auto first =
        std::partition_point(taps.begin(), taps.end(), [s](const Tap& t) { return (t.t ? t.b : t.a) < s; });
    const auto end = std::partition_point(taps.begin(), taps.end(), [s](const Tap& t) { return t.a <= s; });
    out[static_cast<size_t>(s)] = {static_cast<int>(first - taps.begin()),
                                   static_cast<int>(end - taps.begin())};
  }
  return out;
}

void Scaler::setViewport(const Viewport& v) {
  v_ = v;
  const Upscale up = upscaleFor(v);
  cols_ = taps(v.w, 320, up.fx);
  rows_ = taps(v.h, 200, up.fy);
  colReach_ = reaches(cols_, 320);
  rowReach_ = reaches(rows_, 200);
  scaled_.assign(static_cast<size_t>(std::max(v.w, 0)) * 200, 0);
  all_ = true;
}

void Scaler::scale(const uint32_t* frame, const std::vector<Rect>& changed, uint32_t* out, int pitch,
                   std::vector<Rect>& written) {
  static const std::vector<Rect> kWhole{Rect{0, 0, 320, 200}};
  const std::vector<Rect>& rects = all_ ? kWhole : changed;
  all_ = false;
  written.clear();
  const size_t w = cols_.size();
  // The source rows first, each only where it changed: a blended output row
  // of one rectangle may read a source row of the next.
  const auto reach = [](const std::vector<Span>& table, int from, int size) {
    return size > 0
               ? Span{table[static_cast<size_t>(from)].first, table[static_cast<size_t>(from + size - 1)].end}
               : Span{};
  };
  for (const Rect& r : rects) {
    const Span cs = reach(colReach_, r.x, r.w);
    if (cs.first >= cs.end || r.h <= 0) continue;
    for (int j = r.y; j < r.y + r.h; ++j) {
      const uint32_t* src = frame + j * 320;
      uint32_t* row = scaled_.data() + j * w;
      for (int x = cs.first; x < cs.end; ++x) {
        const Tap& c = cols_[static_cast<size_t>(x)];
        row[x] = c.t ? blend(src[c.a], src[c.b], c.t) : src[c.a];
      }
    }
  }
  for (const Rect& r : rects) {
    const Span cs = reach(colReach_, r.x, r.w);
    const Span rs = reach(rowReach_, r.y, r.h);
    if (cs.first >= cs.end || rs.first >= rs.end) continue;
    const size_t n = static_cast<size_t>(cs.end - cs.first);
    for (int y = rs.first; y < rs.end; ++y) {
      const Tap& t = rows_[static_cast<size_t>(y)];
      uint32_t* dst = out + static_cast<size_t>(y) * static_cast<size_t>(pitch) + cs.first;
      const uint32_t* a = scaled_.data() + t.a * w + cs.first;
      if (!t.t) {
        std::memcpy(dst, a, n * sizeof *dst);
      } else {
        const uint32_t* b = scaled_.data() + t.b * w + cs.first;
        for (size_t x = 0; x < n; ++x) dst[x] = blend(a[x], b[x], t.t);
      }
    }
    written.push_back(Rect{cs.first, rs.first, cs.end - cs.first, rs.end - rs.first});
  }
}

void changedRects(const uint32_t* before, const uint32_t* after, std::vector<Rect>& out) {
  out.clear();
  for (int band = 0; band < 200; band += kBandRows) {
    const int rows = std::min(kBandRows, 200 - band);
    // Per row of the band, the columns that changed; and their union.
    bool diff[kBandRows][320];
    bool any[320] = {};
    bool bandChanged = false;
    for (int r = 0; r < rows; ++r) {
      const uint32_t* a = before + (band + r) * 320;
      const uint32_t* b = after + (band + r) * 320;
      if (std::memcmp(a, b, 320 * sizeof *a) == 0) {
        std::fill(std::begin(diff[r]), std::end(diff[r]), false);
        continue;
      }
      bandChanged = true;
      // Eight pixels at a time where they are equal (most of a starfield's
      // row), pixel by pixel where not.
      std::fill(std::begin(diff[r]), std::end(diff[r]), false);
      for (int x0 = 0; x0 < 320; x0 += 8) {
        uint32_t differ = 0;
        for (int x = x0; x < x0 + 8; ++x) differ |= a[x] ^ b[x];
        if (!differ) continue;
        for (int x = x0; x < x0 + 8; ++x) {
          diff[r][x] = a[x] != b[x];
          any[x] = any[x] || diff[r][x];
        }
      }
    }
    if (!bandChanged) continue;
    int x = 0;
    while (x < 320) {
      while (x < 320 && !any[x]) ++x;
      if (x == 320) break;
      const int from = x;
      int to = x;  // the last changed column of the run
      for (int gap = 0; x < 320 && gap < kJoinColumns; ++x) {
        gap = any[x] ? 0 : gap + 1;
        if (any[x]) to = x;
      }
      int top = rows, bottom = -1;
      for (int r = 0; r < rows; ++r) {
        if (std::find(diff[r] + from, diff[r] + to + 1, true) == diff[r] + to + 1) continue;
        top = std::min(top, r);
        bottom = r;
      }
      out.push_back(Rect{from, band + top, to - from + 1, bottom - top + 1});
      x = to + 1;
    }
  }
}

}  // namespace kvx::window
