// The MOD player kit on libopenmpt. A song is mixed at the requested rate
// (9000 Hz, for example), then resampled to the output: linearly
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
#include <utility>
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
constexpr int kTapsPerFactor = 32;  // filter length per step of the multiple
static_assert(kTapsPerFactor % 4 == 0, "the filter takes the taps of each side two at a time");
constexpr int kMaxFactor = (kLibraryMinHz + 7999) / 8000;  // at the lowest rate
constexpr int kStereoSeparationPercent = 35;
constexpr int kInterpolationTaps = 2;  // linear, as the cards' players mixed
constexpr float kFadeFrames = 0.010f * kvx::kAudioRateHz;
constexpr float kSpeakerLevels = 32.0f;       // 6-bit pulse widths: 64 steps over -1..1
constexpr float kSpeakerHighPassHz = 180.0f;  // the small cone gives no bass

const char* const kFourChannelTags[] = {"M.K.", "M!K!", "FLT4", "4CHN"};

// Four floats worked on at once (the compiler's vector extension).
using Lanes4 = float __attribute__((vector_size(16)));
using Lanes2x8 = double __attribute__((vector_size(16)));  // the same 16 bytes as two 8-byte lanes
inline Lanes4 load4(const float* p) {
  Lanes4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

namespace kvx {

// A song is rendered by one instance of the module with every channel on
// while the four channel volumes are equal, the usual case: the kit applies
// the volume to what it takes from it, in floating point, frame by frame
// (the library's own channel volume has only 64 steps and takes effect at
// its next tick). While the volumes differ, three more instances play
// channels 2 to 4 alone, and channel 1 is the whole song less those three.
// The library's output does not depend on how its reads are cut, so the
// three are brought in step when the volumes part by replaying every read
// the song has made (the library's frames and where it restarted).
struct Song {
  struct Part {
    openmpt_module_ext* ext = nullptr;
    openmpt_module* mod = nullptr;
    Part() = default;
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    Part(Part&& o) noexcept : ext(std::exchange(o.ext, nullptr)), mod(std::exchange(o.mod, nullptr)) {}
    Part& operator=(Part&& o) noexcept {
      std::swap(ext, o.ext);
      std::swap(mod, o.mod);
      return *this;
    }
    ~Part() {
      if (ext) openmpt_module_ext_destroy(ext);
    }
  };
  Part whole;                 // every channel
  std::array<Part, 3> alone;  // alone[i] plays channel i + 2 by itself, while `apart`
  bool apart = false;
  // The module as loaded: the song's part of the DOS heap while it plays
  // (the library's copies of it are the platform's, not counted).
  std::vector<uint8_t> image;
  int32_t rate = 9000;
  int factor = 1;  // the library mixes at rate * factor
  // The library's frames read so far, and the counts at which it was sent
  // back to the first position: what bringing a part in step replays.
  uint64_t libraryFrames = 0;
  size_t lastRead = 0;  // of them, the read now in buf
  std::vector<uint64_t> restarts;
  // The low-pass filter (factor > 1): its taps (and each pair of them twice
  // over, two floats each), and the library's last frames it still needs
  // (taps - 1), then a read's frames: the whole song's, 2 floats each, and
  // the three channels alone, 8 floats each as in buf.
  std::vector<float> taps, tapPairs;
  std::vector<float> wide, wideWhole;
  bool speaker = false;
  bool loop = false;
  bool ended = false;  // the library has nothing more to play

  // Frames at the mixing rate, 8 floats each: the whole song's L, R, then
  // channels 2 to 4 alone (those only in a read made while `bufApart`).
  std::array<float, kChunk * 4 * 2> buf{};
  int bufLen = 0;
  int bufPos = 0;
  bool bufApart = false;
  // To the output rate; its fade-out follows MODSTOP (then the song is dropped).
  kvx::Resampler<2> out;
  // Speaker model: one-pole high-pass.
  float hpPrevIn = 0, hpPrevOut = 0, hpCoef = 0;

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
    wideWhole.assign((taps.size() - 1 + size_t(kChunk) * size_t(f)) * 2, 0.0f);
    const size_t half = taps.size() / 2;
    tapPairs.clear();
    for (size_t t = 0; t < half; t += 2)
      tapPairs.insert(tapPairs.end(), {taps[t], taps[t], taps[t + 1], taps[t + 1]});
  }

  // The instances read now: the whole song, and the three alone while apart.
  int streams() const { return apart ? 4 : 1; }
  openmpt_module* stream(int i) const { return i == 0 ? whole.mod : alone[size_t(i - 1)].mod; }

  // Reads up to kChunk frames at the rate from every instance in use; they
  // run in step, so they deliver the same count. 0 at the end of the song.
  size_t readParts() {
    bufApart = apart;
    if (factor > 1) return readPartsFiltered();
    size_t n = kChunk;
    for (int c = 0; c < streams(); ++c) {
      float l[kChunk], r[kChunk];
      const size_t got = openmpt_module_read_float_stereo(stream(c), rate, kChunk, l, r);
      if (c == 0) {
        libraryFrames += got;
        lastRead = got;
      }
      n = std::min(n, got);
      for (size_t i = 0; i < got; ++i) {
        buf[(i * 4 + size_t(c)) * 2] = l[i];
        buf[(i * 4 + size_t(c)) * 2 + 1] = r[i];
      }
    }
    return n;
  }

  // Filters `frames` frames at the rate out of the wide frames at w (the
  // filter's history first, 8 floats a frame) into to, 8 floats a frame.
  void filter(const float* w, size_t frames, float* to) const {
    const size_t keep = taps.size() - 1, count = taps.size(), half = count / 2;
    const float* tap = taps.data();
    for (size_t j = 0; j < frames; ++j) {
      // The filter's length of wide frames up to the last of the frame's
      // `factor`; the taps are symmetric, so each pair as far from the
      // middle is added first.
      const float* first = w + (j * size_t(factor) + size_t(factor) - 1 + keep - (count - 1)) * 8;
      // The eight streams as two vectors: each lane adds in the same order
      // as one stream at a time would.
      Lanes4 lo{}, hi{};
      for (size_t t = 0; t < half; ++t) {
        const float* a = first + t * 8;
        const float* b = first + (count - 1 - t) * 8;
        lo += tap[t] * (load4(a) + load4(b));
        hi += tap[t] * (load4(a + 4) + load4(b + 4));
      }
      lo += tap[half] * load4(first + half * 8);
      hi += tap[half] * load4(first + half * 8 + 4);
      std::memcpy(to + j * 8, &lo, sizeof lo);
      std::memcpy(to + j * 8 + 4, &hi, sizeof hi);
    }
  }

  // The same for the whole song alone, from its own wide frames (L, R) into
  // the first two floats of each of to's frames: two taps of the pair at a
  // time in one vector, the even ones in its first half, the odd in its
  // second, added at the end.
  void filterWhole(const float* w, size_t frames, float* to) const {
    const size_t keep = taps.size() - 1, count = taps.size(), half = count / 2;
    for (size_t j = 0; j < frames; ++j) {
      const float* first = w + (j * size_t(factor) + size_t(factor) - 1 + keep - (count - 1)) * 2;
      Lanes4 acc{};
      for (size_t t = 0; t < half; t += 2) {
        // Frames t and t + 1, and their partners count - 1 - t and count - 2 - t.
        double far = 0, near = 0;  // each frame's L, R as one 8-byte lane
        std::memcpy(&far, first + (count - 1 - t) * 2, sizeof far);
        std::memcpy(&near, first + (count - 2 - t) * 2, sizeof near);
        const Lanes2x8 both = {far, near};
        Lanes4 b;
        std::memcpy(&b, &both, sizeof b);
        acc += load4(&tapPairs[t * 2]) * (load4(first + t * 2) + b);
      }
      const float middle = taps[half];
      to[j * 8] = acc[0] + acc[2] + middle * first[half * 2];
      to[j * 8 + 1] = acc[1] + acc[3] + middle * first[half * 2 + 1];
    }
  }

  // The same through the library's wider rate and the filter. The wide
  // frames lie instance by instance and side by side, as buf's frames do,
  // so each tap is applied to the eight streams at once (to the first four
  // lanes alone while only the whole song is read).
  size_t readPartsFiltered() {
    const size_t keep = taps.size() - 1, want = size_t(kChunk) * size_t(factor);
    size_t n = want;
    float l[kChunk * kMaxFactor], r[kChunk * kMaxFactor];
    for (int c = 0; c < streams(); ++c) {
      const size_t got = openmpt_module_read_float_stereo(stream(c), rate * factor, want, l, r);
      n = std::min(n, got);
      if (c == 0) {
        libraryFrames += got;
        lastRead = got;
        for (size_t i = 0; i < got; ++i) {
          wideWhole[(keep + i) * 2] = l[i];
          wideWhole[(keep + i) * 2 + 1] = r[i];
        }
        continue;
      }
      for (size_t i = 0; i < got; ++i) {
        wide[(keep + i) * 8 + 2 * size_t(c)] = l[i];
        wide[(keep + i) * 8 + 2 * size_t(c) + 1] = r[i];
      }
    }
    const size_t frames = n / size_t(factor), used = frames * size_t(factor);
    if (apart) {
      filter(wide.data(), frames, buf.data());
      std::copy(wide.begin() + std::ptrdiff_t(used * 8), wide.begin() + std::ptrdiff_t((used + keep) * 8),
                wide.begin());
    }
    filterWhole(wideWhole.data(), frames, buf.data());  // after the three: its two floats of each frame
    std::copy(wideWhole.begin() + std::ptrdiff_t(used * 2),
              wideWhole.begin() + std::ptrdiff_t((used + keep) * 2), wideWhole.begin());
    return frames;
  }

  // Lock held: channels 2 to 4 alone, in step, have left their last frames
  // in `history` (L, R; at least the filter's history and the read now in
  // buf): they become the filter's history and the rest of buf is taken
  // apart.
  void takeApart(const std::array<std::vector<float>, 3>& history) {
    const size_t keep = taps.empty() ? 0 : taps.size() - 1, span = keep + lastRead;
    std::vector<float> w(span * 8, 0.0f);
    for (size_t i = 0; i < history.size(); ++i) {
      const float* h = history[i].data() + history[i].size() - 2 * span;
      for (size_t f = 0; f < span; ++f) {
        w[f * 8 + 2 * (i + 1)] = h[2 * f];
        w[f * 8 + 2 * (i + 1) + 1] = h[2 * f + 1];
      }
    }
    std::vector<float> apartBuf(size_t(bufLen) * 8, 0.0f);
    if (factor > 1) {
      filter(w.data(), size_t(bufLen), apartBuf.data());
      for (size_t f = 0; f < keep; ++f) std::copy_n(&w[(lastRead + f) * 8 + 2], 6, &wide[f * 8 + 2]);
    } else {
      std::copy_n(w.begin(), apartBuf.size(), apartBuf.begin());
    }
    for (size_t j = 0; j < size_t(bufLen); ++j) std::copy_n(&apartBuf[j * 8 + 2], 6, &buf[j * 8 + 2]);
    bufApart = true;
  }

  // Sends every instance in use back to the first position.
  void restart() {
    restarts.push_back(libraryFrames);
    for (int c = 0; c < streams(); ++c) openmpt_module_set_position_order_row(stream(c), 0, 0);
  }

  void refill() {
    bufPos = 0;
    bufLen = 0;
    if (ended) return;
    size_t n = readParts();
    if (n == 0 && loop) {
      // The library ended the song: start again from the first position.
      restart();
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
    const float* f = &buf[size_t(bufPos) * 8];
    const std::atomic<uint8_t>* volume = sound().mod.volume;
    float g[4];
    for (int c = 0; c < 4; ++c) g[c] = float(volume[c].load(std::memory_order_relaxed)) / 255.0f;
    float left, right;
    if (bufApart) {
      // Channel 1 is what the other three leave of the whole song.
      left = (f[0] - f[2] - f[4] - f[6]) * g[0] + f[2] * g[1] + f[4] * g[2] + f[6] * g[3];
      right = (f[1] - f[3] - f[5] - f[7]) * g[0] + f[3] * g[1] + f[5] * g[2] + f[7] * g[3];
    } else {
      // Read before the volumes parted (the rest of one read, at most
      // kChunk frames), or parts that could not be made: their mean.
      const float mean =
          g[0] == g[1] && g[1] == g[2] && g[2] == g[3] ? g[0] : (g[0] + g[1] + g[2] + g[3]) / 4;
      left = f[0] * mean;
      right = f[1] * mean;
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

// Loads the module into `part`: every channel, or `channel` (0..3) alone
// with the other three muted. 0, or the MODSETUP status of the failure.
uint16_t openPart(Song::Part& part, int channel, const std::vector<uint8_t>& file, bool loop, bool speaker) {
  const openmpt_module_initial_ctl ctls[] = {
      {"render.resampler.emulate_amiga", "0"},
      {"play.at_end", "continue"},
      {nullptr, nullptr},
  };
  int err = 0;
  part.ext = openmpt_module_ext_create_from_memory(file.data(), file.size(), openmpt_log_func_silent, nullptr,
                                                   openmpt_error_func_ignore, nullptr, &err, nullptr, ctls);
  if (!part.ext) return err == OPENMPT_ERROR_OUT_OF_MEMORY ? kModNoMemory : kModLibraryFailed;
  part.mod = openmpt_module_ext_get_module(part.ext);
  openmpt_module_ext_interface_interactive interactive{};
  if (!openmpt_module_ext_get_interface(part.ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &interactive,
                                        sizeof interactive) ||
      openmpt_module_get_num_channels(part.mod) != 4)
    return kModLibraryFailed;
  if (channel >= 0)
    for (int c = 0; c < 4; ++c)
      if (!interactive.set_channel_mute_status(part.ext, c, c != channel)) return kModLibraryFailed;
  openmpt_module_set_repeat_count(part.mod, loop ? -1 : 0);
  openmpt_module_set_render_param(part.mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT,
                                  speaker ? 0 : kStereoSeparationPercent);
  openmpt_module_set_render_param(part.mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                  speaker ? 1 : kInterpolationTaps);
  return 0;
}

// Plays `part` on from `from` to `to` of the library's frames at `wideRate`
// as the whole song did, sent back to the first position at each count of
// `restarts`; the last frames read (L, R) shift into `history`.
void replay(Song::Part& part, int32_t wideRate, uint64_t from, uint64_t to,
            const std::vector<uint64_t>& restarts, std::vector<float>& history) {
  constexpr size_t kRead = 4096;
  float l[kRead], r[kRead];
  const size_t keep = history.size() / 2;
  auto next = std::lower_bound(restarts.begin(), restarts.end(), from);
  for (uint64_t at = from; at < to;) {
    if (next != restarts.end() && *next == at) {
      // Where the whole song's read came back empty.
      (void)openmpt_module_read_float_stereo(part.mod, wideRate, 1, l, r);
      openmpt_module_set_position_order_row(part.mod, 0, 0);
      ++next;
    }
    const uint64_t until = next != restarts.end() && *next < to ? *next : to;
    const size_t want = size_t(std::min<uint64_t>(until - at, kRead));
    const size_t got = openmpt_module_read_float_stereo(part.mod, wideRate, want, l, r);
    if (got == 0) return;
    const size_t kept = std::min(got, keep);
    std::copy(history.begin() + std::ptrdiff_t(2 * kept), history.end(), history.begin());
    for (size_t i = 0; i < kept; ++i) {
      history[2 * (keep - kept + i)] = l[got - kept + i];
      history[2 * (keep - kept + i) + 1] = r[got - kept + i];
    }
    at += got;
  }
}

void storeVolumes(const uint8_t v[4]) {
  for (int i = 0; i < 4; ++i) modKit().volume[i].store(v[i], std::memory_order_relaxed);
}

// Main flow, volumes that differ: brings channels 2 to 4 of the current
// song in step with it (the song plays on meanwhile) and sets the volumes
// with them, so the next read takes the channels apart.
void setVolumesApart(const uint8_t v[4]) {
  Song* song = nullptr;
  uint64_t now = 0;
  std::vector<uint64_t> restarts;
  {
    kvx::AudioGuard g;
    song = modKit().current;
    if (!song || song->apart || song->ended) {
      storeVolumes(v);
      return;
    }
    now = song->libraryFrames;
    restarts = song->restarts;
  }
  kvx::DosHeapUncounted platformsOwn;
  const int32_t wideRate = song->rate * song->factor;
  const size_t keep = song->taps.empty() ? 0 : song->taps.size() - 1;
  std::array<Song::Part, 3> alone;
  std::array<std::vector<float>, 3> history;
  for (size_t i = 0; i < alone.size(); ++i) {
    history[i].assign(2 * (keep + size_t(kChunk) * size_t(song->factor)), 0.0f);  // the longest read
    if (openPart(alone[i], int(i) + 1, song->image, song->loop, song->speaker) == 0) {
      replay(alone[i], wideRate, 0, now, restarts, history[i]);
    } else {
      kvx::AudioGuard g;  // the mean of the volumes on the whole song
      storeVolumes(v);
      return;
    }
  }
  kvx::AudioGuard g;
  if (modKit().current == song && !song->ended) {
    // What the song has read since.
    for (size_t i = 0; i < alone.size(); ++i)
      replay(alone[i], wideRate, now, song->libraryFrames, song->restarts, history[i]);
    song->takeApart(history);
    song->alone = std::move(alone);  // swapped with three empty ones: nothing is freed under the lock
    song->apart = true;
  }
  storeVolumes(v);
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
  const uint8_t v[4] = {uint8_t(v1 & 0xFF), uint8_t(v2 & 0xFF), uint8_t(v3 & 0xFF), uint8_t(v4 & 0xFF)};
  if (v[0] != v[1] || v[1] != v[2] || v[2] != v[3]) {
    setVolumesApart(v);
    return;
  }
  // Equal volumes: the whole song alone from its next read on.
  std::array<Song::Part, 3> gone;  // freed after the lock
  kvx::AudioGuard g;
  if (Song* song = modKit().current; song && song->apart) {
    gone = std::move(song->alone);
    song->apart = false;
  }
  storeVolumes(v);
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
    const ModKit& k = modKit();
    song->apart = false;
    for (int c = 1; c < 4; ++c)
      song->apart |=
          k.volume[c].load(std::memory_order_relaxed) != k.volume[0].load(std::memory_order_relaxed);
    uint16_t failure = openPart(song->whole, -1, file, loop, song->speaker);
    for (size_t i = 0; i < song->alone.size() && song->apart && !failure; ++i)
      failure = openPart(song->alone[i], int(i) + 1, file, loop, song->speaker);
    if (failure) {
      delete song;
      status = failure;
      return;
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
