// The MOD player kit on libopenmpt. A song is mixed at the requested rate
// (the magazine asks for 9000 Hz), then resampled to the output: linearly
// for the card, held and quantised for the PC speaker. Below 32000 Hz the
// library mixes at a whole multiple of the rate and the kit filters that
// down to the rate (see kLibraryMinHz).
// The library is called only from the mixer (audio lock held) or under the
// lock; channel volumes travel from the main flow in atomics and are applied
// by the kit, one channel at a time.
#include "modkit.h"

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "audio.h"
#include "byteorder.h"
#include "dosfile.h"
#include "sound_state.h"

namespace {

constexpr size_t kHeaderBytes = 1084;  // title, 31 sample heads, song length, restart, orders, tag
constexpr size_t kPatternBytes = 64 * 4 * 4;
constexpr size_t kMaxFileBytes = 8u << 20;  // far above the largest four-channel module
constexpr int kChunk = 64;                  // frames per read at the rate (7 ms at 9000 Hz)
// The library plays a note at its pitch only while the note steps less than
// one sample per mixed frame: at 9000 Hz a looped 32-sample wave at period
// 214 came out 2.5 % flat, a 16-sample one at 113 on 8000 Hz 6.7 %, and even
// long loops lost 0.3 % (measured on the library alone). Every Amiga period
// (113 and up, 31.4 kHz) steps less than one sample at this rate, so the
// library mixes at the smallest multiple of the rate that reaches it, and a
// low-pass filter cut at half the rate takes it down again: the song keeps
// the bandwidth of its rate (ModKit.NotesOfShortLoopsSoundAtTheirPitch).
constexpr int32_t kLibraryMinHz = 32000;
constexpr int kTapsPerFactor = 32;                         // filter length per step of the multiple
constexpr int kMaxFactor = (kLibraryMinHz + 7999) / 8000;  // at the lowest rate
constexpr int kStereoSeparationPercent = 35;
constexpr int kInterpolationTaps = 2;  // linear, as the cards' players mixed
constexpr float kFadeFrames = 0.010f * kvx::kAudioRateHz;
constexpr float kSpeakerLevels = 32.0f;       // 6-bit pulse widths: 64 steps over -1..1
constexpr float kSpeakerHighPassHz = 180.0f;  // the small cone gives no bass

const char* const kFourChannelTags[] = {"M.K.", "M!K!", "FLT4", "4CHN"};

// Four floats worked on at once (the compiler's vector extension).
using Lanes4 = float __attribute__((vector_size(16)));
inline Lanes4 load4(const float* p) {
  Lanes4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

namespace kvx {

// A song is rendered by four instances of the module, each with three
// channels muted: the channels come out apart, and the kit applies each
// channel's volume itself, in floating point, to every frame it takes from
// them (the library's own channel volume has only 64 steps and takes effect
// at its next tick).
struct Song {
  struct Part {
    openmpt_module_ext* ext = nullptr;
    openmpt_module* mod = nullptr;
  };
  std::array<Part, 4> parts{};  // part c plays channel c alone
  // The module as loaded: the song's part of the DOS heap while it plays
  // (the library's copies of it are the platform's, not counted).
  std::vector<uint8_t> image;
  int32_t rate = 9000;
  int factor = 1;  // the library mixes at rate * factor
  // The low-pass filter (factor > 1): its taps, and the library's last
  // frames it still needs (taps - 1), then a read's frames, 8 floats each.
  std::vector<float> taps;
  std::vector<float> wide;
  bool speaker = false;
  bool loop = false;
  bool ended = false;  // the library has nothing more to play

  // Frames at the mixing rate: per frame, channel, then L, R.
  std::array<float, kChunk * 4 * 2> buf{};
  int bufLen = 0;
  int bufPos = 0;
  // To the output rate; its fade-out follows MODSTOP (then the song is dropped).
  kvx::Resampler<2> out;
  // Speaker model: one-pole high-pass.
  float hpPrevIn = 0, hpPrevOut = 0, hpCoef = 0;

  ~Song() {
    for (Part& p : parts)
      if (p.ext) openmpt_module_ext_destroy(p.ext);
  }

  // The filter for `factor`: a Blackman-windowed sinc cut at half the rate;
  // the buffers for it.
  void setFactor(int f) {
    factor = f;
    taps.clear();
    if (f == 1) return;
    const int count = kTapsPerFactor * f + 1;
    const double cut = 0.5 / f, middle = 0.5 * (count - 1);
    double sum = 0;
    for (int t = 0; t < count; ++t) {
      const double x = t - middle, pi = std::numbers::pi;
      const double sinc = x == 0 ? 2 * cut : std::sin(2 * pi * cut * x) / (pi * x);
      const double w =
          0.42 - 0.5 * std::cos(2 * pi * t / (count - 1)) + 0.08 * std::cos(4 * pi * t / (count - 1));
      taps.push_back(float(sinc * w));
      sum += sinc * w;
    }
    // A step overshoots by the filter's ripple (8 %): scaled down by as much,
    // four full channels still fit the mix as they did unfiltered
    // (Voice.SpeechOverFourFullChannelsDoesNotClip).
    double step = 0, overshoot = 0;
    for (const float t : taps) overshoot = std::max(overshoot, step += t / sum);
    for (float& t : taps) t = float(t / sum / overshoot);
    wide.assign((taps.size() - 1 + size_t(kChunk) * size_t(f)) * 8, 0.0f);
  }

  // Reads up to kChunk frames at the rate from every part; the parts run in
  // step, so they deliver the same count. 0 at the end of the song.
  size_t readParts() {
    if (factor > 1) return readPartsFiltered();
    size_t n = kChunk;
    for (size_t c = 0; c < parts.size(); ++c) {
      float l[kChunk], r[kChunk];
      const size_t got = openmpt_module_read_float_stereo(parts[c].mod, rate, kChunk, l, r);
      n = std::min(n, got);
      for (size_t i = 0; i < got; ++i) {
        buf[(i * 4 + c) * 2] = l[i];
        buf[(i * 4 + c) * 2 + 1] = r[i];
      }
    }
    return n;
  }

  // The same through the library's wider rate and the filter. The wide
  // frames lie part by part and side by side, as buf's frames do, so each
  // tap is applied to the eight streams at once.
  size_t readPartsFiltered() {
    const size_t keep = taps.size() - 1, want = size_t(kChunk) * size_t(factor);
    size_t n = want;
    float l[kChunk * kMaxFactor], r[kChunk * kMaxFactor];
    for (size_t c = 0; c < parts.size(); ++c) {
      const size_t got = openmpt_module_read_float_stereo(parts[c].mod, rate * factor, want, l, r);
      n = std::min(n, got);
      for (size_t i = 0; i < got; ++i) {
        wide[(keep + i) * 8 + 2 * c] = l[i];
        wide[(keep + i) * 8 + 2 * c + 1] = r[i];
      }
    }
    const size_t frames = n / size_t(factor), count = taps.size(), half = count / 2;
    for (size_t j = 0; j < frames; ++j) {
      // The filter's length of wide frames up to the last of the frame's
      // `factor`; the taps are symmetric, so each pair as far from the
      // middle is added first.
      const float* first = &wide[(j * size_t(factor) + size_t(factor) - 1 + keep - (count - 1)) * 8];
      // The eight streams as two vectors: each lane adds in the same order
      // as one stream at a time would.
      Lanes4 lo{}, hi{};
      const float* tap = taps.data();
      for (size_t t = 0; t < half; ++t) {
        const float* a = first + t * 8;
        const float* b = first + (count - 1 - t) * 8;
        lo += tap[t] * (load4(a) + load4(b));
        hi += tap[t] * (load4(a + 4) + load4(b + 4));
      }
      lo += tap[half] * load4(first + half * 8);
      hi += tap[half] * load4(first + half * 8 + 4);
      std::memcpy(&buf[j * 8], &lo, sizeof lo);
      std::memcpy(&buf[j * 8 + 4], &hi, sizeof hi);
    }
    const size_t used = frames * size_t(factor);
    std::copy(wide.begin() + std::ptrdiff_t(used * 8), wide.begin() + std::ptrdiff_t((used + keep) * 8),
              wide.begin());
    return frames;
  }

  void refill() {
    bufPos = 0;
    bufLen = 0;
    if (ended) return;
    size_t n = readParts();
    if (n == 0 && loop) {
      // The library ended the song: start again from the first position.
      for (Part& p : parts) openmpt_module_set_position_order_row(p.mod, 0, 0);
      n = readParts();
    }
    if (n == 0) ended = true;
    bufLen = int(n);
  }

  void nextFrame() {
    out.shift();
    if (bufPos == bufLen) refill();
    if (bufPos == bufLen) {
      out.s1[0] = out.s1[1] = 0;
      return;
    }
    float left = 0, right = 0;
    const float* f = &buf[size_t(bufPos) * 8];
    const std::atomic<uint8_t>* volume = sound().mod.volume;
    for (int c = 0; c < 4; ++c) {
      const float g = float(volume[c].load(std::memory_order_relaxed)) / 255.0f;
      left += f[2 * c] * g;
      right += f[2 * c + 1] * g;
    }
    ++bufPos;
    if (speaker) {
      float m = std::clamp(0.5f * (left + right), -1.0f, 1.0f);
      m = std::min(std::round(m * kSpeakerLevels), kSpeakerLevels - 1) / kSpeakerLevels;
      left = right = m;
    }
    out.s1[0] = left;
    out.s1[1] = right;
  }

  // Adds frames into acc; returns false once a fade-out has finished.
  bool render(float* acc, int frames) {
    for (int i = 0; i < frames; ++i) {
      float left, right;
      if (speaker) {
        // Each source frame held (no interpolation), through the high-pass.
        float x = out.s0[0];
        float y = hpCoef * (hpPrevOut + x - hpPrevIn);
        hpPrevIn = x;
        hpPrevOut = y;
        left = right = y;
      } else {
        left = out.at(0);
        right = out.at(1);
      }
      if (!out.fadeOn(kFadeFrames)) return false;
      acc[2 * i] += left * out.gain;
      acc[2 * i + 1] += right * out.gain;
      for (uint32_t n = out.advance(); n > 0; --n) nextFrame();
    }
    return true;
  }
};

ModKit::~ModKit() {
  delete current;
  delete fading;
  for (Song* song : dropped) delete song;
}

}  // namespace kvx

namespace {

using kvx::ModKit;
using kvx::Song;

ModKit& modKit() { return kvx::sound().mod; }

// Lock held: the current song fades out (and replaces an older fade).
void fadeOutCurrent(ModKit& k) {
  if (!k.current) return;
  std::vector<uint8_t>().swap(k.current->image);  // a stopped song leaves the DOS heap at once
  if (k.fading) k.dropped.push_back(k.fading);
  k.fading = k.current;
  k.fading->out.fading = true;
  k.current = nullptr;
}

// Frees dropped songs outside the lock.
void collectDropped() {
  std::vector<Song*> gone;
  {
    kvx::AudioGuard g;
    gone.swap(modKit().dropped);
    modKit().dropped.reserve(4);
  }
  for (Song* s : gone) delete s;
}

// Reads a whole file of at most kMaxFileBytes; false when it cannot be read.
bool readFile(const char* name, std::vector<uint8_t>& out, uint16_t& error) {
  int64_t length = 0;
  const kvx::DosRead r = kvx::dosReadFile(
      name, kMaxFileBytes,
      [&](size_t n) -> uint8_t* {
        static uint8_t empty;  // where an empty file's no bytes go
        try {
          out.resize(n);
        } catch (const std::bad_alloc&) {
          return nullptr;
        }
        return n ? out.data() : &empty;
      },
      length);
  if (r == kvx::DosRead::ok) return true;
  error = r == kvx::DosRead::tooLarge ? kModDamaged : r == kvx::DosRead::noMemory ? kModNoMemory : kModNoFile;
  return false;
}

// Loads part `channel` of a song: the whole module with the other three
// channels muted. 0, or the MODSETUP status of the failure.
uint16_t openPart(Song& song, int channel, const std::vector<uint8_t>& file) {
  const openmpt_module_initial_ctl ctls[] = {
      {"render.resampler.emulate_amiga", "0"},
      {"play.at_end", "continue"},
      {nullptr, nullptr},
  };
  int err = 0;
  Song::Part& part = song.parts[size_t(channel)];
  part.ext = openmpt_module_ext_create_from_memory(file.data(), file.size(), openmpt_log_func_silent, nullptr,
                                                   openmpt_error_func_ignore, nullptr, &err, nullptr, ctls);
  if (!part.ext) return err == OPENMPT_ERROR_OUT_OF_MEMORY ? kModNoMemory : kModLibraryFailed;
  part.mod = openmpt_module_ext_get_module(part.ext);
  openmpt_module_ext_interface_interactive interactive{};
  if (!openmpt_module_ext_get_interface(part.ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &interactive,
                                        sizeof interactive) ||
      openmpt_module_get_num_channels(part.mod) != 4)
    return kModLibraryFailed;
  for (int c = 0; c < 4; ++c)
    if (!interactive.set_channel_mute_status(part.ext, c, c != channel)) return kModLibraryFailed;
  openmpt_module_set_repeat_count(part.mod, song.loop ? -1 : 0);
  openmpt_module_set_render_param(part.mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT,
                                  song.speaker ? 0 : kStereoSeparationPercent);
  openmpt_module_set_render_param(part.mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                  song.speaker ? 1 : kInterpolationTaps);
  return 0;
}

}  // namespace

namespace kvx {

uint16_t modCheck(const uint8_t* d, size_t size) {
  if (!d || size < kHeaderBytes) return kModNotModule;
  bool fourChannels = false;
  for (const char* tag : kFourChannelTags) fourChannels |= std::memcmp(d + 1080, tag, 4) == 0;
  if (!fourChannels) return kModNotModule;
  uint8_t songLength = d[950];
  if (songLength == 0 || songLength > 128) return kModDamaged;
  // Patterns stored: one more than the highest entry of the whole order list.
  unsigned highest = 0;
  for (size_t i = 0; i < 128; ++i) {
    if (d[952 + i] >= 128) return kModDamaged;
    highest = std::max<unsigned>(highest, d[952 + i]);
  }
  uint64_t need = kHeaderBytes + uint64_t(highest + 1) * kPatternBytes;
  for (size_t s = 0; s < 31; ++s) need += uint64_t(kvx::be16(d + 20 + s * 30 + 22)) * 2;
  if (need > size) return kModDamaged;
  return kModPlaying;
}

uint16_t modCheckFile(const char* filename) {
  std::vector<uint8_t> file;
  uint16_t error = kModNoFile;
  if (!filename || !readFile(filename, file, error)) return error;
  return modCheck(file.data(), file.size());
}

bool modPlaying() {
  AudioGuard g;
  return modKit().current && !modKit().current->ended;
}

void modRender(float* acc, int frames) {
  ModKit& k = modKit();
  if (k.current) k.current->render(acc, frames);
  if (k.fading && !k.fading->render(acc, frames)) {
    k.dropped.push_back(k.fading);
    k.fading = nullptr;
  }
}

bool modSilent() {
  const ModKit& k = modKit();
  if (k.fading) return false;
  const Song* s = k.current;
  return !s || (s->ended && s->bufPos == s->bufLen && s->out.s0[0] == 0 && s->out.s0[1] == 0 &&
                s->out.s1[0] == 0 && s->out.s1[1] == 0);
}

void modReset() {
  {
    AudioGuard g;
    ModKit& k = modKit();
    if (k.current) k.dropped.push_back(k.current);
    if (k.fading) k.dropped.push_back(k.fading);
    k.current = k.fading = nullptr;
  }
  collectDropped();
}

}  // namespace kvx

void MODINIT() { collectDropped(); }

void MODVOLUME(uint16_t v1, uint16_t v2, uint16_t v3, uint16_t v4) {
  const uint16_t v[4] = {v1, v2, v3, v4};
  for (int i = 0; i < 4; ++i) modKit().volume[i].store(uint8_t(v[i] & 0xFF), std::memory_order_relaxed);
}

void MODSETUP(const char* filename, int16_t mode, int16_t /*option*/, uint16_t rate, int16_t device,
              uint16_t& status) {
  collectDropped();
  {
    kvx::AudioGuard g;
    ModKit& k = modKit();
    if (k.current && !k.current->ended) {
      status = kModBusy;
      return;
    }
    fadeOutCurrent(k);  // a song that has played to its end
  }
  std::vector<uint8_t> file;
  uint16_t error = kModNoFile;
  if (!filename || !readFile(filename, file, error)) {
    status = error;
    return;
  }
  if (uint16_t check = kvx::modCheck(file.data(), file.size())) {
    status = check;
    return;
  }
  const bool loop = mode == kModPlayLoop;
  // Libraries restart a finished song at the module's restart byte; this kit
  // restarts at the first position, so the byte is cleared in our copy.
  if (loop) file[951] = 0;

  Song* song = nullptr;
  {
    kvx::DosHeapUncounted platformsOwn;
    song = new (std::nothrow) Song;
    if (!song) {
      status = kModNoMemory;
      return;
    }
    song->speaker = device == kModDeviceSpeaker;
    song->loop = loop;
    song->rate = std::clamp<int32_t>(rate, 8000, 48000);
    song->setFactor(int((kLibraryMinHz + song->rate - 1) / song->rate));
    for (int c = 0; c < 4; ++c) {
      if (uint16_t failure = openPart(*song, c, file)) {
        delete song;
        status = failure;
        return;
      }
    }
  }
  song->image = std::move(file);
  song->image.shrink_to_fit();
  song->out.setRate(uint32_t(song->rate));
  const float rc = 1.0f / (2.0f * std::numbers::pi_v<float> * kSpeakerHighPassHz);
  const float dt = 1.0f / float(kvx::kAudioRateHz);
  song->hpCoef = rc / (rc + dt);
  {
    kvx::AudioGuard g;
    song->nextFrame();  // s1 holds the first frame
    song->nextFrame();  // s0 the first, s1 the second
    modKit().current = song;
  }
  status = kModPlaying;
  kvx::audioEnsureStarted();
}

void MODSTOP() {
  {
    kvx::AudioGuard g;
    fadeOutCurrent(modKit());
  }
  collectDropped();
}
