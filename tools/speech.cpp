/*
 * Converts the bytes of a WAV file into a Creative Voice File in memory. One function walks the
 * RIFF chunks, checks the format, picks the time constant, mixes the channels to mono floats and
 * resamples them by linear interpolation into a single sound block. All checks come before the
 * output is touched, so a refused file leaves `voc` as it was and only sets `error`.
 */
#include "speech.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "byteorder.h"

namespace {

constexpr size_t kMaxBlock = 0xFFFFFF - 2;  // a sound block's length is 24 bits, two of them its head

}  // namespace

bool wavToVoc(const std::vector<uint8_t>& wav, std::vector<uint8_t>& voc, std::string& error) {
  const auto fail = [&error](const std::string& why) {
    error = why;
    return false;
  };
  if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 ||
      std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
    return fail("not a WAV file (no RIFF WAVE header)");
  uint32_t format = 0, channels = 0, rate = 0, bits = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint8_t* chunk = wav.data() + at;
    // A length that claims more than the rest of the file is cut to what is there, so the reads
    // below stay inside `wav`.
    const size_t size = std::min<size_t>(kvx::le32(chunk + 4), wav.size() - at - 8);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      format = kvx::le16(chunk + 8);
      channels = kvx::le16(chunk + 10);
      rate = kvx::le32(chunk + 12);
      bits = kvx::le16(chunk + 22);
      if (format == 0xFFFE && size >= 40)
        format = kvx::le16(chunk + 32);  // extensible: the sub-format's code
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      dataSize = size;
    }
    // RIFF chunks start at even offsets: a chunk of 5 bytes advances by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  if (format == 0) return fail("a WAV file without a format chunk");
  if (format != 1) return fail("WAV format " + std::to_string(format) + "; only PCM is taken");
  if (channels != 1 && channels != 2)
    return fail(std::to_string(channels) + " channels; mono or stereo is taken");
  if (bits != 8 && bits != 16) return fail(std::to_string(bits) + "-bit samples; 8 or 16 bit is taken");
  if (rate < kSpeechMinRateHz || rate > kSpeechMaxRateHz)
    return fail("a rate of " + std::to_string(rate) + " Hz; the voice driver takes " +
                std::to_string(kSpeechMinRateHz) + " to " + std::to_string(kSpeechMaxRateHz) + " Hz");
  const size_t frameBytes = channels * bits / 8;
  const size_t frames = data ? dataSize / frameBytes : 0;
  if (frames == 0) return fail("a WAV file without sound");

  // The time constant nearest the rate, and the exact rate it plays at.
  const int tc = std::clamp(static_cast<int>(std::lround(256.0 - 1000000.0 / rate)), 0, 255);
  // For 11025 Hz, 1000000 / 11025 is about 90.7, so tc is 165 and the block plays at 1000000 / 91,
  // about 10989 Hz.
  const double played = 1000000.0 / (256 - tc);
  // The last output sample must not lie past the last input frame: 11025 frames at 11025 Hz become
  // floor(10988.01) + 1 = 10989.
  const size_t outFrames = static_cast<size_t>(std::floor((frames - 1) * played / rate)) + 1;
  if (outFrames > kMaxBlock)
    return fail("too long for one sound block of " + std::to_string(kMaxBlock) + " samples");

  // Mono, -1..1 (the length is known to fit from the header's sizes).
  std::vector<float> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    float sum = 0;
    for (uint32_t c = 0; c < channels; ++c) {
      const uint8_t* s = data + i * frameBytes + c * (bits / 8);
      sum += bits == 8 ? (s[0] - 128) / 128.0f : static_cast<int16_t>(kvx::le16(s)) / 32768.0f;
    }
    mono[i] = sum / static_cast<float>(channels);
  }
  voc.assign(26, 0);
  std::memcpy(voc.data(), "Creative Voice File\x1a", 20);
  const uint8_t head[6] = {26, 0, 0x0A, 0x01, 0x29, 0x11};
  std::memcpy(voc.data() + 20, head, 6);
  const uint32_t blockLength = static_cast<uint32_t>(outFrames + 2);
  const uint8_t block[6] = {1,
                            static_cast<uint8_t>(blockLength),
                            static_cast<uint8_t>(blockLength >> 8),
                            static_cast<uint8_t>(blockLength >> 16),
                            static_cast<uint8_t>(tc),
                            0};  // 8-bit unsigned PCM
  voc.insert(voc.end(), block, block + 6);
  for (size_t i = 0; i < outFrames; ++i) {
    const double at = i * rate / played;
    // The input frame at or before the position. The last frame has no successor to blend with and
    // is taken as it is.
    const size_t k = std::min(static_cast<size_t>(at), frames - 1);
    const double f = at - static_cast<double>(k);
    const double v = k + 1 < frames ? mono[k] * (1 - f) + mono[k + 1] * f : mono[k];
    // Full scale needs the clamp: a 16-bit 32767 gives 255.996, which rounds to 256 and would wrap
    // to 0 in a byte.
    voc.push_back(static_cast<uint8_t>(std::clamp(std::lround(v * 128.0 + 128.0), 0L, 255L)));
  }
  voc.push_back(0);  // terminator
  return true;
}
