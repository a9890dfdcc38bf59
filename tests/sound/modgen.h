// Writes small four-channel MOD files for the sound tests and benchmarks:
// 31 sample headers, the order list, the tag at 1080, patterns of 64 rows,
// then the sample data. Periods and lengths are big-endian as in the format.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "byteorder.h"

namespace modgen {

struct Cell {
  uint8_t sample = 0;   // 1..31, 0 none
  uint16_t period = 0;  // 428 is C-2
  uint8_t effect = 0;
  uint8_t param = 0;
};

using Pattern = std::array<Cell, 64 * 4>;  // row * 4 + channel

struct Sample {
  std::vector<int8_t> data;  // even length
  uint8_t volume = 64;
  bool loop = true;  // loop over the whole sample
};

struct Mod {
  std::vector<Sample> samples;  // at most 31
  std::vector<Pattern> patterns;
  std::vector<uint8_t> orders;
  uint8_t restart = 0;
  char tag[5] = "M.K.";
};

inline void putBe16(std::vector<uint8_t>& f, size_t at, uint16_t v) { kvx::putBe16(&f[at], v); }

inline std::vector<uint8_t> build(const Mod& m) {
  std::vector<uint8_t> f(1084, 0);
  std::memcpy(f.data(), "kvx test song", 13);
  for (size_t i = 0; i < m.samples.size() && i < 31; ++i) {
    const Sample& s = m.samples[i];
    size_t h = 20 + i * 30;
    uint16_t words = uint16_t(s.data.size() / 2);
    putBe16(f, h + 22, words);
    f[h + 24] = 0;
    f[h + 25] = s.volume;
    putBe16(f, h + 26, 0);
    putBe16(f, h + 28, s.loop ? words : 1);
  }
  f[950] = uint8_t(m.orders.size());
  f[951] = m.restart;
  for (size_t i = 0; i < m.orders.size() && i < 128; ++i) f[952 + i] = m.orders[i];
  std::memcpy(&f[1080], m.tag, 4);
  size_t patterns = 0;
  for (size_t i = 0; i < 128; ++i) patterns = std::max<size_t>(patterns, f[952 + i] + 1u);
  for (size_t p = 0; p < patterns; ++p) {
    Pattern pat{};
    if (p < m.patterns.size()) pat = m.patterns[p];
    for (const Cell& c : pat) {
      f.push_back(uint8_t((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
      f.push_back(uint8_t(c.period));
      f.push_back(uint8_t(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
      f.push_back(c.param);
    }
  }
  for (const Sample& s : m.samples)
    for (int8_t v : s.data) f.push_back(uint8_t(v));
  return f;
}

// One cycle of a square wave (a loud, steady tone when looped).
inline Sample square(size_t length = 32, int8_t amplitude = 127, uint8_t volume = 64) {
  Sample s;
  s.volume = volume;
  for (size_t i = 0; i < length; ++i) s.data.push_back(i < length / 2 ? amplitude : int8_t(-amplitude));
  return s;
}

inline Sample sine(size_t length = 64, double amplitude = 120.0, uint8_t volume = 64) {
  Sample s;
  s.volume = volume;
  for (size_t i = 0; i < length; ++i)
    s.data.push_back(
        int8_t(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * double(i) / double(length)))));
  return s;
}

// A song of one pattern: every channel holds sample 1 from row 0.
inline Mod steadyTone(Sample s, int channels = 4) {
  Mod m;
  m.samples.push_back(std::move(s));
  Pattern p{};
  for (int c = 0; c < channels; ++c) p[c] = Cell{1, 428, 0, 0};
  m.patterns.push_back(p);
  m.orders = {0};
  return m;
}

}  // namespace modgen
