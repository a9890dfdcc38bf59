// The one audio output: mixes music and voice at kAudioRateHz, feeds the
// installed device or, in replay, renders in virtual time, and captures what
// it renders to a 16-bit PCM WAV file.
#include "audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "byteorder.h"
#include "dosfile.h"
#include "kit_state.h"
#include "modkit.h"
#include "sound_state.h"
#include "voicedrv.h"

namespace kvx {

namespace {

constexpr int kChannels = 2;
constexpr int kBlock = 512;  // frames mixed at a time
constexpr float kShutdownFadeFrames = 0.015f * kAudioRateHz;
constexpr uint64_t kMaxCatchUpFrames = uint64_t(kAudioRateHz) * 10;  // per clock step, when not capturing

AudioOutput& out() { return sound().output; }

void wavHeader(uint8_t h[44], uint32_t dataBytes) {
  std::fill(h, h + 44, uint8_t(0));
  std::copy_n("RIFF", 4, h);
  putLe32(h + 4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, h + 8);
  putLe32(h + 16, 16);
  putLe16(h + 20, 1);  // PCM
  putLe16(h + 22, kChannels);
  putLe32(h + 24, kAudioRateHz);
  putLe32(h + 28, kAudioRateHz * kChannels * 2);
  putLe16(h + 32, kChannels * 2);
  putLe16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  putLe32(h + 40, dataBytes);
}

// Rounds to the nearest, halves away from zero, as std::lround does: for
// |x| <= 32767 the sum with one half is exact in double, so truncating it
// rounds; unlike the library call it vectorises over a block.
inline int16_t pcm16(float x) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
  // The x87 unit holds x wider than a float; a store rounds it to one, as
  // passing it to the library call did.
  volatile float stored = x;
  x = stored;
#endif
  const double h = x < 0 ? -0.5 : 0.5;
  return int16_t(int32_t(double(x) + h));
}

}  // namespace

int16_t pcm16FromFloat(float s) { return pcm16(std::clamp(s, -1.0f, 1.0f) * 32767.0f); }

namespace {

// Mixes with the output lock held; false when nothing sounds.
bool mixLocked(int16_t* dst, int frames) {
  DosHeapUncounted platformsOwn;  // the mixer's work is no part of the program's memory
  AudioOutput& o = out();
  if (!o.fadingOut && modSilent() && voiceSilent()) {
    // Nothing sounds: the mix is zero whatever the gains.
    std::fill(dst, dst + size_t(frames) * kChannels, int16_t{0});
    return false;
  }
  float music[2 * kBlock];
  float voice[kBlock];
  while (frames > 0) {
    const int n = std::min(frames, kBlock);
    std::fill(music, music + 2 * n, 0.0f);
    modRender(music, n);
    if (voiceSilent() && !o.fadingOut && o.master == 1.0f) {
      // Music alone at full master: the same sums as below without the
      // silent voice's +0 and the master's *1, which change nothing.
      for (int i = 0; i < 2 * n; ++i)
        dst[i] = pcm16(std::clamp(music[i] * kMusicGain, -1.0f, 1.0f) * 32767.0f);
      dst += n * kChannels;
      frames -= n;
      continue;
    }
    std::fill(voice, voice + n, 0.0f);
    voiceRender(voice, n);
    float master[kBlock];
    for (int i = 0; i < n; ++i) {
      if (o.fadingOut) o.master = std::max(0.0f, o.master - 1.0f / kShutdownFadeFrames);
      master[i] = o.master;
    }
    for (int i = 0; i < n; ++i) {
      const float v = voice[i] * kVoiceGain;
      for (int c = 0; c < kChannels; ++c) {
        const float s = std::clamp((music[2 * i + c] * kMusicGain + v) * master[i], -1.0f, 1.0f);
        dst[i * kChannels + c] = pcm16(s * 32767.0f);
      }
    }
    dst += n * kChannels;
    frames -= n;
  }
  return true;
}

}  // namespace

SoundState& sound() {
  std::unique_ptr<KitPart>& part = kit().sound;
  if (!part) {
    DosHeapUncounted platformsOwn;
    part = std::make_unique<SoundState>();
  }
  return static_cast<SoundState&>(*part);
}

SoundState::~SoundState() {
  // Destroyed with the kit's state, last: only its own members are used.
  if (output.started && output.device) output.device->stop();
}

void SoundState::reset() {
  audioRecordStop();
  audioShutdown();
  std::unique_ptr<AudioDevice> gone;
  {
    std::lock_guard<std::mutex> g(output.mutex);
    gone = std::move(output.device);
    output.failed = false;
    output.master = 1.0f;
    output.fadingOut = false;
    output.clockSet = false;
    output.originUs = 0;
    output.framesDone = 0;
    output.wavFrames = 0;
    voice = VoiceDriver{};
    for (auto& v : mod.volume) v.store(255, std::memory_order_relaxed);
  }
}

void setAudioDevice(std::unique_ptr<AudioDevice> device) {
  audioShutdown();
  std::unique_ptr<AudioDevice> gone;
  std::lock_guard<std::mutex> g(out().mutex);
  gone = std::move(out().device);
  out().device = std::move(device);
  out().failed = false;
}

int audioChannels() { return kChannels; }

void audioLock() { out().mutex.lock(); }
void audioUnlock() { out().mutex.unlock(); }

bool audioMix(int16_t* dst, int frames) {
  if (!dst || frames <= 0) return false;
  std::lock_guard<std::mutex> g(out().mutex);
  return mixLocked(dst, frames);
}

void audioEnsureStarted() {
  AudioDevice* device;
  {
    std::lock_guard<std::mutex> g(out().mutex);
    if (out().failed || !out().device) return;
    device = out().device.get();
    if (out().started) {
      device->wake();
      return;
    }
    out().master = 1.0f;
    out().fadingOut = false;
  }
  const bool ok = device->start();  // the callback may run from here on
  std::lock_guard<std::mutex> g(out().mutex);
  out().started = ok;
  out().failed = !ok;
}

bool audioDeviceRunning() {
  std::lock_guard<std::mutex> g(out().mutex);
  return out().started;
}

namespace {
// Starts the fade to silence and waits for the callback to reach it; the
// running device, or null.
AudioDevice* fadeToSilence() {
  AudioDevice* device = nullptr;
  {
    std::lock_guard<std::mutex> g(out().mutex);
    if (out().started) {
      device = out().device.get();
      out().fadingOut = true;
    }
  }
  if (device) std::this_thread::sleep_for(std::chrono::milliseconds(40));
  return device;
}
}  // namespace

void audioFadeOut() { fadeToSilence(); }

void audioShutdown() {
  if (AudioDevice* device = fadeToSilence()) {
    device->stop();
    std::lock_guard<std::mutex> g(out().mutex);
    out().started = false;
  }
  modReset();
  voiceReset();
}

bool audioRecordStart(const char* wavPath) {
  audioRecordStop();
  // The host's output, named from the process's current folder: not a file
  // of the program's (dosfile.h), so never in the read-only issue folder.
  std::FILE* f = wavPath ? std::fopen(wavPath, "wb") : nullptr;
  if (!f) return false;
  uint8_t h[44];
  wavHeader(h, 0);
  if (std::fwrite(h, 1, sizeof h, f) != sizeof h) {
    std::fclose(f);
    return false;
  }
  std::lock_guard<std::mutex> g(out().mutex);
  out().wav = f;
  out().wavFrames = 0;
  return true;
}

void audioRecordStop() {
  std::FILE* f;
  uint64_t frames;
  {
    std::lock_guard<std::mutex> g(out().mutex);
    f = out().wav;
    frames = out().wavFrames;
    out().wav = nullptr;
  }
  if (!f) return;
  const uint64_t bytes = std::min<uint64_t>(frames * kChannels * 2, 0xFFFFFFFFu - 36);
  uint8_t h[44];
  wavHeader(h, uint32_t(bytes));
  std::fseek(f, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, f);
  std::fclose(f);
}

void audioOnVirtualTime(uint64_t nowUs) {
  std::lock_guard<std::mutex> g(out().mutex);
  AudioOutput& o = out();
  if (o.started) return;  // a real device plays in real time
  if (!o.clockSet || nowUs < o.originUs) {
    o.clockSet = true;
    o.originUs = nowUs;
    o.framesDone = 0;
    return;
  }
  const uint64_t due = (nowUs - o.originUs) * uint64_t(kAudioRateHz) / 1000000u;
  if (due <= o.framesDone) return;
  uint64_t todo = due - o.framesDone;
  o.framesDone = due;
  if (!o.wav) todo = std::min(todo, kMaxCatchUpFrames);
  int16_t block[kBlock * kChannels];
  while (todo > 0) {
    const int n = int(std::min<uint64_t>(todo, kBlock));
    mixLocked(block, n);
    if (o.wav) {
      std::fwrite(block, sizeof(int16_t), size_t(n) * kChannels, o.wav);
      o.wavFrames += uint64_t(n);
    }
    todo -= uint64_t(n);
  }
}

}  // namespace kvx
