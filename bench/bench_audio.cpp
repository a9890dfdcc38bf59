// Mixing cost: frames of output per second of CPU, with a four-channel song
// mixed at 9000 Hz (the magazine's rate) and at the output rate, on the card
// and on the speaker model, and with speech on top; and the cost of hostile
// samples alone (an endless repeat over 100000 text blocks, 500 KB; the VOC
// reader's worst case of blocks per sample at the top rate).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio.h"
#include "modkit.h"
#include "sound/modgen.h"
#include "sound/vocgen.h"
#include "voicedrv.h"

namespace {

std::string songFile() {
  static std::string path;
  if (path.empty()) {
    // Four channels of different samples and notes, a pattern of 64 rows.
    modgen::Mod m;
    m.samples = {modgen::sine(64), modgen::square(32, 90), modgen::sine(128, 60), modgen::square(16, 40)};
    modgen::Pattern p{};
    const uint16_t periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    for (int row = 0; row < 64; row += 2)
      for (int c = 0; c < 4; ++c) p[row * 4 + c] = {uint8_t(c + 1), periods[(row / 2 + c * 3) % 8], 0, 0};
    m.patterns = {p};
    m.orders = {0};
    const auto bytes = modgen::build(m);
    path = "/tmp/kvx-bench-audio.mod";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  return path;
}

// One second of output per iteration.
void mixSecond(benchmark::State& state, uint16_t rate, int16_t device, bool speech) {
  kvx::modReset();
  uint16_t status = 1;
  MODSETUP(songFile().c_str(), kModPlayLoop, 0, rate, device, status);
  if (status != kModPlaying) {
    state.SkipWithError("song not set up");
    return;
  }
  static uint8_t image[16];
  static std::vector<uint8_t> voc;
  if (speech) {
    voc.assign({'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c',
                'e', ' ', 'F', 'i', 'l', 'e', 26,  26,  0,   10,  1,   41,  17});
    // An endless loop of 8-bit data at 11 kHz.
    voc.insert(voc.end(), {6, 2, 0, 0, 0xFF, 0xFF});
    const uint32_t n = 11000;
    voc.insert(voc.end(), {1, uint8_t((n + 2) & 0xFF), uint8_t((n + 2) >> 8), 0, 165, 0});
    for (uint32_t i = 0; i < n; ++i) voc.push_back(uint8_t(128 + (i % 50) - 25));
    voc.insert(voc.end(), {7, 0, 0, 0, 0});
    kvx::voiceRegisterBuffer(voc.data(), voc.size());
    kvx::voiceDriverCall(image, kvx::kVoicePlay, 0, voc.data() + 26);
  }
  std::vector<int16_t> out(size_t(kvx::kAudioRateHz) * 2);
  for (auto _ : state) {
    kvx::audioMix(out.data(), kvx::kAudioRateHz);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kvx::kAudioRateHz);
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  kvx::modReset();
  if (speech) {
    kvx::voiceReset();
    kvx::voiceForgetBuffer(voc.data());
  }
}

void BM_Mix9000Card(benchmark::State& s) { mixSecond(s, 9000, kModDeviceCard, false); }
void BM_Mix9000Speaker(benchmark::State& s) { mixSecond(s, 9000, kModDeviceSpeaker, false); }
void BM_MixOutputRateCard(benchmark::State& s) {
  mixSecond(s, uint16_t(kvx::kAudioRateHz), kModDeviceCard, false);
}
void BM_Mix9000CardWithSpeech(benchmark::State& s) { mixSecond(s, 9000, kModDeviceCard, true); }

// One second of output with nothing playing: the output of an idle magazine
// without music (the device's callback runs all the same).
void BM_MixSilentSecond(benchmark::State& state) {
  kvx::modReset();
  kvx::voiceReset();
  std::vector<int16_t> out(size_t(kvx::kAudioRateHz) * 2);
  for (auto _ : state) {
    kvx::audioMix(out.data(), kvx::kAudioRateHz);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One audioMix call of `frames` frames per iteration (the audio lock is held
// throughout): 8820 frames are 200 ms of output, 1024 the window host's buffer.
void mixHostile(benchmark::State& state, const std::vector<uint8_t>& voc) {
  kvx::modReset();
  const int frames = int(state.range(0));
  static uint8_t image[16];
  kvx::voiceRegisterBuffer(voc.data(), voc.size());
  kvx::voiceDriverCall(image, kvx::kVoicePlay, 0, const_cast<uint8_t*>(voc.data() + 26));
  std::vector<int16_t> out(size_t(frames) * 2);
  for (auto _ : state) {
    kvx::audioMix(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      double(frames) / kvx::kAudioRateHz * double(state.iterations()), benchmark::Counter::kIsRate);
  kvx::voiceReset();
  kvx::voiceForgetBuffer(voc.data());
}

// One sample, then 100000 text blocks, endlessly (500 KB).
void BM_MixEndlessLoopOverText(benchmark::State& s) {
  static const std::vector<uint8_t> voc = vocgen::endlessLoopOverText();
  mixHostile(s, voc);
}
// The reader's worst case: every sample at 192 kHz followed by as many
// soundless blocks as the reader reads for one sample.
void BM_MixDenseBlocksAtTopRate(benchmark::State& s) {
  static const std::vector<uint8_t> voc =
      vocgen::endlessLoopOverText(kvx::VocReader::kMaxBlocksPerSample - 1, 2000, 251);
  mixHostile(s, voc);
}

}  // namespace

BENCHMARK(BM_Mix9000Card)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix9000Speaker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixOutputRateCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix9000CardWithSpeech)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixSilentSecond)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixEndlessLoopOverText)->Arg(8820)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixDenseBlocksAtTopRate)->Arg(8820)->Arg(1024)->Unit(benchmark::kMillisecond);
