// The one audio output: it mixes the music stream (MOD player kit) and the
// voice stream (voice driver) with headroom. A device (the window host's SDL
// audio, or none) pulls mixed frames; the replay host renders them in virtual
// time for capture. Nothing outside platform/ and tests/ includes this.
#pragma once

#include <cstdint>
#include <memory>

namespace kvx {

constexpr int kAudioRateHz = 44100;  // output rate, mono or stereo as audioChannels()

// Where mixed frames go. The window host installs one on SDL; without one the
// output is silent and nothing is mixed in real time. The output keeps the
// device until another is installed or the kit's state is reset or destroyed.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual bool start() = 0;  // opened lazily at the first sound; false: no device
  virtual void stop() = 0;
  virtual void lock() = 0;    // the module library is called only under this lock
  virtual void unlock() = 0;  // or from the device's own callback
  // A sound starts while the device is started: one that has let its output
  // go while nothing sounded takes it up again.
  virtual void wake() {}
};
void setAudioDevice(std::unique_ptr<AudioDevice> device);

// Number of interleaved channels audioMix writes (1 or 2).
int audioChannels();
// Mixes `frames` frames of music and voice at kAudioRateHz into out; false
// when nothing sounds (the frames are silence).
bool audioMix(int16_t* out, int frames);
// One mixed sample in -1..1 (clamped) to 16-bit PCM, rounded to the nearest
// with halves away from zero.
int16_t pcm16FromFloat(float s);

// Capture in virtual time (replay host): while recording, every advance of
// the virtual clock renders the frames that output would have played and
// appends them to a 16-bit PCM WAV file.
bool audioRecordStart(const char* wavPath);
void audioRecordStop();
void audioOnVirtualTime(uint64_t nowUs);

// Window host: install the SDL audio device (defined in host_window_audio.cpp).
void installSdlAudio();
// Window host: whether that device's SDL output is open now.
bool sdlAudioOpen();

// ---- Used by the kits behind the output (modkit, voicedrv) and by tests ----

// Levels in the mix: four channels at full volume reach about 1.0 from the
// module library and a full-scale sample 1.0 from the voice driver; their
// sum stays below full scale, so music and speech together never clip.
constexpr float kMusicGain = 0.55f;
constexpr float kVoiceGain = 0.45f;

// Serialises the mixer with the kits' control calls. The module library and
// the voice state are touched only while this is held (audioMix holds it).
// Never held around device start or stop.
void audioLock();
void audioUnlock();
struct AudioGuard {
  AudioGuard() { audioLock(); }
  ~AudioGuard() { audioUnlock(); }
  AudioGuard(const AudioGuard&) = delete;
  AudioGuard& operator=(const AudioGuard&) = delete;
};

// Resampling of a kit's stream to kAudioRateHz, with a fade-out. The output
// position lies between two source frames, s0 and s1, at a 32.32 fixed-point
// phase; an output frame is the straight line between them at that phase.
// After each output frame advance() moves the phase on by one step and says
// how many source frames it passed: for each, the kit calls shift() and puts
// the next source frame into s1.
template <int Channels>
struct Resampler {
  static constexpr uint64_t kOne = uint64_t{1} << 32;

  float s0[Channels] = {};
  float s1[Channels] = {};
  uint64_t phase = 0;  // in 1/2^32 of a source frame
  uint64_t step = 0;   // source frames per output frame, in 1/2^32
  float gain = 1.0f;   // of the fade
  bool fading = false;

  // Source frames of `sourceHz` from now on.
  void setRate(uint32_t sourceHz) { step = (uint64_t{sourceHz} << 32) / uint64_t{kAudioRateHz}; }
  // Channel c of the output frame at the phase.
  float at(int c) const {
    const float f = float(phase) / float(kOne);
    return s0[c] + (s1[c] - s0[c]) * f;
  }
  // While fading, lowers the gain by one output frame's share of
  // `fadeFrames`; false once it has reached 0 (the stream is silent from
  // this frame on).
  bool fadeOn(float fadeFrames) {
    if (!fading) return true;
    gain -= 1.0f / fadeFrames;
    return gain > 0;
  }
  // The next output frame's phase; returns the source frames passed.
  uint32_t advance() {
    phase += step;
    const auto passed = uint32_t(phase >> 32);
    phase &= kOne - 1;
    return passed;
  }
  // s1 becomes s0; the caller fills s1.
  void shift() {
    for (int c = 0; c < Channels; ++c) s0[c] = s1[c];
  }
};

// Opens the installed device at the first sound; without a device, or when it
// cannot be opened, the output stays silent (and replay renders in virtual time).
void audioEnsureStarted();
// True while a real device pulls frames.
bool audioDeviceRunning();
// Fades the output out and closes the device; music and voice stop. Safe to
// call more than once and without a device.
void audioShutdown();
// Fades the output to silence, as audioShutdown does, and leaves the device
// open and silent: for a program that ends at once and lets the system close
// the device.
void audioFadeOut();

}  // namespace kvx
