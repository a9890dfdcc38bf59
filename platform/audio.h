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
};
void setAudioDevice(std::unique_ptr<AudioDevice> device);

// Number of interleaved channels audioMix writes (1 or 2).
int audioChannels();
// Mixes `frames` frames of music and voice at kAudioRateHz into out.
void audioMix(int16_t* out, int frames);

// Capture in virtual time (replay host): while recording, every advance of
// the virtual clock renders the frames that output would have played and
// appends them to a 16-bit PCM WAV file.
bool audioRecordStart(const char* wavPath);
void audioRecordStop();
void audioOnVirtualTime(uint64_t nowUs);

// Window host: install the SDL audio device (defined in host_window_audio.cpp).
void installSdlAudio();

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

// Opens the installed device at the first sound; without a device, or when it
// cannot be opened, the output stays silent (and replay renders in virtual time).
void audioEnsureStarted();
// True while a real device pulls frames.
bool audioDeviceRunning();
// Fades the output out and closes the device; music and voice stop. Safe to
// call more than once and without a device.
void audioShutdown();

}  // namespace kvx
