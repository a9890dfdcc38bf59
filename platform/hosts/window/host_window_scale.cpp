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

void Scaler::setViewport(const Viewport& v) {
  v_ = v;
  const Upscale up = upscaleFor(v);
  cols_ = taps(v.w, 320, up.fx);
  rows_ = taps(v.h, 200, up.fy);
  scaled_.assign(static_cast<size_t>(std::max(v.w, 0)) * 200, 0);
  all_ = true;
}

Scaler::Rows Scaler::scale(const uint32_t* frame, const bool changed[200], uint32_t* out, int pitch) {
  const size_t w = cols_.size();
  bool again[200];
  for (int j = 0; j < 200; ++j) {
    again[j] = all_ || changed[j];
    if (!again[j]) continue;
    const uint32_t* src = frame + j * 320;
    uint32_t* row = scaled_.data() + j * w;
    for (size_t x = 0; x < w; ++x) {
      const Tap& c = cols_[x];
      row[x] = c.t ? blend(src[c.a], src[c.b], c.t) : src[c.a];
    }
  }
  Rows written{static_cast<int>(rows_.size()), 0};
  for (size_t y = 0; y < rows_.size(); ++y) {
    const Tap& r = rows_[y];
    if (!again[r.a] && !(r.t && again[r.b])) continue;
    uint32_t* dst = out + y * static_cast<size_t>(pitch);
    const uint32_t* a = scaled_.data() + r.a * w;
    if (!r.t) {
      std::memcpy(dst, a, w * sizeof *dst);
    } else {
      const uint32_t* b = scaled_.data() + r.b * w;
      for (size_t x = 0; x < w; ++x) dst[x] = blend(a[x], b[x], r.t);
    }
    written.first = std::min(written.first, static_cast<int>(y));
    written.last = static_cast<int>(y) + 1;
  }
  all_ = false;
  if (written.first >= written.last) written = Rows{};
  return written;
}

}  // namespace kvx::window
