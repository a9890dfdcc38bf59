// The builder's WAV reader as a hostile file: a file wavToVoc takes becomes
// a VOC file of one sound block that the voice driver's reader plays through
// to its end, sample by sample, at about the WAV's rate; a file it refuses
// says why.
#include <string>
#include <vector>

#include "speech.h"
#include "voicedrv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> wav(data, data + size);
  std::vector<uint8_t> voc;
  std::string error;
  if (!wavToVoc(wav, voc, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  // The header, one sound block and the terminator.
  if (voc.size() < 26 + 6 + 1 || voc[26] != 1 || voc.back() != 0) __builtin_trap();
  const size_t samples = voc.size() - 26 - 6 - 1;
  if (voc[27] + (voc[28] << 8) + (static_cast<size_t>(voc[29]) << 16) != samples + 2) __builtin_trap();
  // No more samples than the WAV holds bytes (it stretches by under 2 %).
  if (samples > size + size / 50 + 1) __builtin_trap();
  kvx::VocReader reader(voc.data(), voc.size(), 26);
  float v = 0;
  uint32_t rate = 0;
  size_t n = 0;
  while (reader.next(v, rate)) {
    if (v < -1.001f || v > 1.001f || rate < kSpeechMinRateHz * 98 / 100 ||
        rate > kSpeechMaxRateHz * 102 / 100)
      __builtin_trap();
    ++n;
  }
  if (n != samples) __builtin_trap();
  return 0;
}
