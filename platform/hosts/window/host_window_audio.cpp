// The SDL audio device of the window host: 16-bit stereo at kAudioRateHz,
// opened at the first sound; SDL converts to whatever the hardware takes.
#include <SDL.h>
#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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

class SdlAudioDevice;
std::atomic<SdlAudioDevice*> gInstalled{nullptr};  // the one installSdlAudio made, while it lives

// Silent callbacks in a row after which the device is closed: 2 s at 1024
// frames a callback.
constexpr int kSilentCallbacksToClose = 86;

class SdlAudioDevice final : public AudioDevice {
 public:
  // Opening the output can take a good part of a second (the sound servers
  // and ALSA's cards are probed in turn), so it happens on a thread of its
  // own and the program goes on at once; the first sound is heard as soon
  // as the device is there. Without a device the output stays silent.
  // While nothing has sounded for 2 s the device is closed, so its thread
  // stops waking 43 times a second, and the same thread opens it again at
  // the next sound (the audio subsystem stays up, so that takes only the
  // device's own opening).
  bool start() override {
    std::lock_guard<std::mutex> g(m_);
    if (worker_.joinable()) return true;
    want_ = true;
    quit_ = false;
    worker_ = std::thread([this] { work(); });
    return true;
  }
  ~SdlAudioDevice() override {
    stop();
    SdlAudioDevice* self = this;
    gInstalled.compare_exchange_strong(self, nullptr);
  }
  bool isOpen() const { return id_ != 0; }
  void stop() override {
    {
      std::lock_guard<std::mutex> g(m_);
      quit_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (const SDL_AudioDeviceID id = id_.exchange(0))
      SDL_CloseAudioDevice(id);  // waits for a running callback
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
  void lock() override {
    if (id_) SDL_LockAudioDevice(id_);
  }
  void unlock() override {
    if (id_) SDL_UnlockAudioDevice(id_);
  }
  void wake() override {
    {
      std::lock_guard<std::mutex> g(m_);
      silent_ = 0;
      idle_ = false;
      if (!id_ || closing_) want_ = true;
    }
    cv_.notify_all();
  }

 private:
  void work() {
    // SDL keeps its error text in thread-local storage, which threads SDL did
    // not create must give back themselves.
    struct TlsCleanup {
      ~TlsCleanup() { SDL_TLSCleanup(); }
    } cleanup;
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
      cv_.wait(lk, [this] { return quit_ || (want_ && !id_) || (idle_ && id_); });
      if (quit_) return;
      if (want_ && !id_) {
        want_ = false;
        lk.unlock();
        const bool ok = open();
        lk.lock();
        if (!ok) return;  // silent from now on
      } else {
        idle_ = false;
        closing_ = true;
        const SDL_AudioDeviceID id = id_.exchange(0);
        lk.unlock();
        SDL_CloseAudioDevice(id);  // waits for a running callback
        lk.lock();
        closing_ = false;
      }
    }
  }
  bool open() {
    if (!subsystem_) {
      quietAlsa();
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reportNoDevice();
        return false;
      }
      subsystem_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kAudioRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = uint8_t(audioChannels());
    want.samples = 1024;  // 23 ms: volume keys answer at once, no underruns
    want.callback = &SdlAudioDevice::callback;
    want.userdata = this;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!id) {
      reportNoDevice();
      return false;
    }
    silent_ = 0;
    id_ = id;
    SDL_PauseAudioDevice(id, 0);
    return true;
  }
  static void SDLCALL callback(void* self, Uint8* stream, int len) {
    auto& d = *static_cast<SdlAudioDevice*>(self);
    if (audioMix(reinterpret_cast<int16_t*>(stream), len / int(sizeof(int16_t) * audioChannels()))) {
      d.silent_ = 0;
    } else if (++d.silent_ == kSilentCallbacksToClose) {
      {
        std::lock_guard<std::mutex> g(d.m_);
        if (!d.want_) d.idle_ = true;
      }
      d.cv_.notify_all();
    }
  }
  std::thread worker_;
  std::mutex m_;  // guards the flags below, and id_ changing with them
  std::condition_variable cv_;
  bool want_ = false;     // a sound waits for the device
  bool idle_ = false;     // nothing has sounded for a while: close it
  bool closing_ = false;  // the worker is closing it
  bool quit_ = false;
  bool subsystem_ = false;      // SDL's audio is up (the worker's, then stop's)
  std::atomic<int> silent_{0};  // silent callbacks in a row
  std::atomic<SDL_AudioDeviceID> id_{0};
};

}  // namespace

void installSdlAudio() {
  auto device = std::make_unique<SdlAudioDevice>();
  gInstalled = device.get();
  setAudioDevice(std::move(device));
  // Registered after the host's SDL_Quit, so it runs first: the output fades
  // out and closes before SDL goes down.
  static bool once = false;
  if (!once) std::atexit([] { audioShutdown(); });
  once = true;
}

bool sdlAudioOpen() {
  SdlAudioDevice* d = gInstalled;
  return d && d->isOpen();
}

}  // namespace kvx
