// The SDL audio device of the window host: 16-bit stereo at kAudioRateHz,
// opened at the first sound; SDL converts to whatever the hardware takes.
#include <SDL.h>
#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "audio.h"
#include "startup.h"

namespace kvx {

namespace {

#ifndef _WIN32
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// ALSA reports each failed step of finding a device on stderr ("ALSA lib
// ..."), from inside the library, when SDL tries it. Its documented
// snd_lib_error_set_handler takes those reports instead. The library is
// opened as SDL opens it (libasound.so.2) and never closed, so there is one
// copy with one handler; without it there is nothing to quiet.
void quietAlsa() {
#ifndef _WIN32
  static const bool done = [] {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL))
      if (void* set = ::dlsym(alsa, "snd_lib_error_set_handler"))
        reinterpret_cast<int (*)(Handler)>(set)(&ignoreAlsaError);
    return true;
  }();
  (void)done;
#endif
}

// The one line of ours when no output can be opened.
void reportNoDevice() {
  std::fprintf(stderr, "%s: no audio device: playing silently (%s)\n", startup::names().name, SDL_GetError());
}

class SdlAudioDevice final : public AudioDevice {
 public:
  // Opening the output can take a good part of a second (the sound servers
  // and ALSA's cards are probed in turn), so it happens on a thread of its
  // own and the program goes on at once; the first sound is heard as soon
  // as the device is there. Without a device the output stays silent.
  bool start() override {
    if (opener_.joinable() || id_) return true;
    opener_ = std::thread([this] { open(); });
    return true;
  }
  ~SdlAudioDevice() override {
    if (opener_.joinable()) opener_.join();
  }
  void stop() override {
    if (opener_.joinable()) opener_.join();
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
  void open() {
    // SDL keeps its error text in thread-local storage, which threads SDL did
    // not create must give back themselves.
    struct TlsCleanup {
      ~TlsCleanup() { SDL_TLSCleanup(); }
    } cleanup;
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      reportNoDevice();
      return;
    }
    SDL_AudioSpec want{};
    want.freq = kAudioRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = uint8_t(audioChannels());
    want.samples = 1024;  // 23 ms: volume keys answer at once, no underruns
    want.callback = &SdlAudioDevice::callback;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!id) {
      reportNoDevice();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
    SDL_PauseAudioDevice(id, 0);
    id_ = id;
  }
  static void SDLCALL callback(void*, Uint8* stream, int len) {
    audioMix(reinterpret_cast<int16_t*>(stream), len / int(sizeof(int16_t) * audioChannels()));
  }
  std::thread opener_;
  std::atomic<SDL_AudioDeviceID> id_{0};
};

}  // namespace

void installSdlAudio() {
  setAudioDevice(std::make_unique<SdlAudioDevice>());
  // Registered after the host's SDL_Quit, so it runs first: the output fades
  // out and closes before SDL goes down.
  static bool once = false;
  if (!once) std::atexit([] { audioShutdown(); });
  once = true;
}

}  // namespace kvx
