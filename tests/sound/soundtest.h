// Helpers of the sound tests: rendering the output, measuring it, scratch
// directories, and hand-made VOC files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio.h"
#include "byteorder.h"
#include "kit_state.h"
#include "kvxtest.h"
#include "modkit.h"
#include "voicedrv.h"

namespace soundtest {

namespace fs = std::filesystem;

constexpr int kRate = kvx::kAudioRateHz;

// Interleaved stereo frames as the output plays them.
struct Capture {
  std::vector<int16_t> s;
  size_t frames() const { return s.size() / 2; }
  int16_t at(size_t frame, int ch = 0) const { return s[frame * 2 + size_t(ch)]; }
};

inline Capture render(double seconds) {
  Capture c;
  const size_t frames = size_t(std::lround(seconds * kRate));
  c.s.resize(frames * 2);
  kvx::audioMix(c.s.data(), int(frames));
  return c;
}

inline Capture renderFrames(size_t frames) {
  Capture c;
  c.s.resize(frames * 2);
  kvx::audioMix(c.s.data(), int(frames));
  return c;
}

// RMS of one channel between two times, in full-scale units.
inline double rms(const Capture& c, double from = 0, double to = 1e9, int ch = 0) {
  size_t a = size_t(from * kRate), b = std::min(c.frames(), size_t(to * kRate));
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(c.at(i, ch)) * c.at(i, ch);
  return std::sqrt(sum / double(b - a)) / 32768.0;
}

inline int peak(const Capture& c) {
  int p = 0;
  for (int16_t v : c.s) p = std::max(p, std::abs(int(v)));
  return p;
}

inline bool silent(const Capture& c) {
  for (int16_t v : c.s)
    if (v) return false;
  return true;
}

inline void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::FILE* f = std::fopen(p.string().c_str(), "wb");
  ASSERT_NE(f, nullptr) << p;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::vector<uint8_t> readFile(const fs::path& p) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(p.string().c_str(), "rb");
  if (!f) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// Each test runs in a fresh scratch directory (the current directory), on a
// kit put back as a fresh process has it before and after (music and voice
// stopped, volumes full).
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvx::kit().reset();
    old_ = fs::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("kvx-sound-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    kvxtest::setEnv("SOUND", nullptr);
  }
  void TearDown() override {
    kvx::kit().reset();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_;
};

// ---- Hand-made VOC data ------------------------------------------------------

struct Voc {
  std::vector<uint8_t> b;
  explicit Voc(bool header = true) {
    if (!header) return;
    const char sig[] = "Creative Voice File";
    b.assign(sig, sig + 19);
    b.insert(b.end(), {26, 26, 0, 10, 1, 41, 17});
  }
  Voc& block(uint8_t type, const std::vector<uint8_t>& data) {
    return rawBlock(type, uint32_t(data.size()), data);
  }
  // A block whose length field says `length`, whatever follows.
  Voc& rawBlock(uint8_t type, uint32_t length, const std::vector<uint8_t>& data) {
    b.push_back(type);
    kvx::appendLe(b, length, 3);
    b.insert(b.end(), data.begin(), data.end());
    return *this;
  }
  // Type 1, 8-bit PCM at time constant tc (10000 Hz for 156).
  Voc& sound(const std::vector<uint8_t>& pcm, uint8_t tc = 156, uint8_t pack = 0) {
    std::vector<uint8_t> d{tc, pack};
    d.insert(d.end(), pcm.begin(), pcm.end());
    return block(1, d);
  }
  Voc& silence(uint16_t samples, uint8_t tc = 156) {
    uint16_t n = uint16_t(samples - 1);
    return block(3, {uint8_t(n), uint8_t(n >> 8), tc});
  }
  Voc& repeat(uint16_t count) { return block(6, {uint8_t(count), uint8_t(count >> 8)}); }
  Voc& repeatEnd() { return block(7, {}); }
  Voc& marker(uint16_t v) { return block(4, {uint8_t(v), uint8_t(v >> 8)}); }
  Voc& end() {
    b.push_back(0);
    return *this;
  }
  // Type 9: rate, bits, channels, codec.
  Voc& newFormat(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t codec,
                 const std::vector<uint8_t>& data) {
    std::vector<uint8_t> d;
    kvx::appendLe(d, rate, 4);
    d.insert(d.end(), {bits, channels});
    kvx::appendLe(d, codec, 2);
    kvx::appendLe(d, 0, 4);  // reserved
    d.insert(d.end(), data.begin(), data.end());
    return block(9, d);
  }
};

// Everything a reader plays from `offset`, with rates; stops after `limit`.
struct Decoded {
  std::vector<float> samples;
  std::vector<uint32_t> rates;
};
inline Decoded decode(const std::vector<uint8_t>& buf, size_t offset = 26, size_t limit = 1000000) {
  Decoded d;
  kvx::VocReader r(buf.data(), buf.size(), offset);
  float s;
  uint32_t rate;
  while (d.samples.size() < limit && r.next(s, rate)) {
    d.samples.push_back(s);
    d.rates.push_back(rate);
  }
  return d;
}

}  // namespace soundtest
