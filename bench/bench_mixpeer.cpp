// Mixing the first song for one second of audio: the kit (libopenmpt
// at 9000 Hz, resampled to the output rate, voice mixed in) beside libopenmpt
// alone rendering the same file at 9000 Hz, the magazine's mixing rate.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio.h"
#include "modkit.h"

namespace {

// Both benchmarks produce one second of stereo audio per iteration, so the iteration rate is
// itself the number of audio seconds made per CPU second, and the two counters compare directly
// although their output rates differ. Opening and loading the song stay outside the timed loops.
const std::string kSong = KVX_BINARY_DIR "/issue/funkychs.mod";

// The kit mixing one second of the song a turn, its four channels at these
// volumes (the volumes are set back to full afterwards).
void kitMixSecond(benchmark::State& state, uint16_t v2, uint16_t v3, uint16_t v4) {
  kvx::modReset();
  MODVOLUME(255, v2, v3, v4);
  uint16_t status = 1;
  MODSETUP(kSong.c_str(), kModPlayLoop, 0, 9000, kModDeviceCard, status);
  if (status == kModPlaying) {
    std::vector<int16_t> out(size_t(kvx::kAudioRateHz) * 2);
    for (auto _ : state) {
      kvx::audioMix(out.data(), kvx::kAudioRateHz);
      benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  } else {
    state.SkipWithError("song not set up: build the issue first");
  }
  MODVOLUME(255, 255, 255, 255);
  kvx::modReset();
}

void BM_KitMixSecond(benchmark::State& state) { kitMixSecond(state, 255, 255, 255); }
BENCHMARK(BM_KitMixSecond)->Unit(benchmark::kMillisecond);

// The same with the four volumes apart: the library plays the song whole and
// channels 2 to 4 alone.
void BM_KitMixSecondVolumesApart(benchmark::State& state) { kitMixSecond(state, 200, 150, 100); }
BENCHMARK(BM_KitMixSecondVolumesApart)->Unit(benchmark::kMillisecond);

// MODVOLUME parting the volumes after the song has played `seconds`: the
// three channels alone are brought in step by playing them that far.
void BM_KitVolumesPartAfter(benchmark::State& state) {
  std::vector<int16_t> out(size_t(kvx::kAudioRateHz) * 2);
  for (auto _ : state) {
    state.PauseTiming();
    kvx::modReset();
    MODVOLUME(255, 255, 255, 255);
    uint16_t status = 1;
    MODSETUP(kSong.c_str(), kModPlayLoop, 0, 9000, kModDeviceCard, status);
    if (status != kModPlaying) return state.SkipWithError("song not set up: build the issue first");
    for (int64_t s = 0; s < state.range(0); ++s) kvx::audioMix(out.data(), kvx::kAudioRateHz);
    state.ResumeTiming();
    MODVOLUME(255, 0, 255, 0);
  }
  MODVOLUME(255, 255, 255, 255);
  kvx::modReset();
}
BENCHMARK(BM_KitVolumesPartAfter)->Arg(10)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OpenmptSecond9000(benchmark::State& state) {
  std::FILE* f = std::fopen(kSong.c_str(), "rb");
  if (!f) return state.SkipWithError("no song: build the issue first");
  std::vector<char> bytes;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!mod) return state.SkipWithError("libopenmpt refused the song");
  // Repeats the song endlessly; otherwise passes after its end would render no frames and make the
  // rate look too high.
  openmpt_module_set_repeat_count(mod, -1);
  // 9000 frames of two interleaved samples, 18000 values, are one second at 9000 Hz.
  std::vector<int16_t> out(9000 * 2);
  for (auto _ : state) {
    openmpt_module_read_interleaved_stereo(mod, 9000, 9000, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  openmpt_module_destroy(mod);
}
BENCHMARK(BM_OpenmptSecond9000)->Unit(benchmark::kMillisecond);

}  // namespace
