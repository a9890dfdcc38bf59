// The sound kits' state: the audio output, the module player and the voice
// driver, one part of the kit's state (kit_state.h) made at the first sound
// call. The mixer reads it from the device's thread while the device runs;
// the output's lock guards what both sides touch (audio.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "audio.h"
#include "kit_state.h"
#include "voicedrv.h"

namespace kvx {

struct AudioOutput {
  std::mutex mutex;
  std::unique_ptr<AudioDevice> device;
  bool started = false;  // the device pulls frames
  bool failed = false;   // it could not be opened: silent from now on
  float master = 1.0f;
  bool fadingOut = false;
  // Virtual time.
  bool clockSet = false;
  uint64_t originUs = 0;
  uint64_t framesDone = 0;
  // Capture.
  std::FILE* wav = nullptr;
  uint64_t wavFrames = 0;
};

struct Song;  // modkit.cpp

struct ModKit {
  ModKit() = default;
  ModKit(const ModKit&) = delete;
  ModKit& operator=(const ModKit&) = delete;
  ~ModKit();                // frees the songs
  Song* current = nullptr;  // written by the main flow under the lock
  Song* fading = nullptr;
  std::vector<Song*> dropped;  // finished or replaced songs, freed by the main flow
  // Channel volumes (MODVOLUME), read by the mixer without the lock.
  std::atomic<uint8_t> volume[4] = {255, 255, 255, 255};
};

struct Voice {
  bool active = false;
  const uint8_t* buffer = nullptr;
  VocReader reader;
  Resampler<1> out;    // to the output rate; fades out after a stop
  uint32_t rate1 = 0;  // rate of out.s1
  bool endPending = false;
};

struct VoiceDriver {
  uint16_t baseIo = 0x220;
  uint16_t irq = 7;
  bool speakerOn = true;
  bool paused = false;
  uint16_t* status = nullptr;
  Voice cur, old;                            // the sample playing, and one fading out after a stop
  std::map<const uint8_t*, size_t> buffers;  // main flow only
};

class SoundState final : public KitPart {
 public:
  SoundState() = default;
  ~SoundState() override;  // a device still running stops first
  // No sound, no device, no capture, every setting as before the first call.
  void reset() override;

  AudioOutput output;
  ModKit mod;
  VoiceDriver voice;
};

// The sound kits' part of the kit's state, made on first use.
SoundState& sound();

}  // namespace kvx
