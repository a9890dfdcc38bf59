// The SDL audio device of the window host: 16-bit stereo at kAudioRateHz,
// opened at the first sound; SDL converts to whatever the hardware takes.
#include <SDL.h>

#include <cstdlib>

#include "audio.h"

namespace kvx {

namespace {

class SdlAudioDevice final : public AudioDevice {
 public:
  bool start() override {
    if (id_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = kAudioRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = uint8_t(audioChannels());
    want.samples = 1024;  // 23 ms: volume keys answer at once, no underruns
    want.callback = &SdlAudioDevice::callback;
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!id_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }
  void stop() override {
    if (!id_) return;
    SDL_CloseAudioDevice(id_);  // waits for a running callback
    id_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  void lock() override {
    if (id_) SDL_LockAudioDevice(id_);
  }
  void unlock() override {
    if (id_) SDL_UnlockAudioDevice(id_);
  }

 private:
  static void SDLCALL callback(void*, Uint8* stream, int len) {
    audioMix(reinterpret_cast<int16_t*>(stream), len / int(sizeof(int16_t) * audioChannels()));
  }
  SDL_AudioDeviceID id_ = 0;
};

}  // namespace

void installSdlAudio() {
  static SdlAudioDevice* device = new SdlAudioDevice;  // outlives the mixer's last call
  setAudioDevice(device);
  // Registered after the host's SDL_Quit, so it runs first: the output fades
  // out and closes before SDL goes down.
  static bool once = false;
  if (!once) std::atexit([] { audioShutdown(); });
  once = true;
}

}  // namespace kvx
