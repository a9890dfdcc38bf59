// The window host's SDL output, on SDL's disk driver (no sound card needed):
// opened at the first sound, let go after a while of silence, opened again
// at the next sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio.h"
#include "kit_state.h"
#include "modkit.h"
#include "sound/modgen.h"
#include "sound/soundtest.h"

namespace {

// Waits up to `seconds` for `done`; its last answer.
template <class F>
bool within(double seconds, F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// One pattern of 8 rows at speed 1: a song of 0.16 s, played once.
std::vector<uint8_t> shortSong() {
  modgen::Mod m = modgen::steadyTone(modgen::sine());
  m.patterns[0][3] = {1, 428, 0xF, 1};
  m.patterns[0][7 * 4] = {0, 0, 0xD, 0};
  return modgen::build(m);
}

class WindowAudio : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    kvx::installSdlAudio();
  }
};

TEST_F(WindowAudio, OutputLetGoWhileSilentAndTakenUpAtTheNextSound) {
  soundtest::writeFile("short.mod", shortSong());
  uint16_t status = 0;
  MODINIT();
  MODSETUP("short.mod", 0, 0, 9000, kModDeviceCard, status);
  ASSERT_EQ(status, kModPlaying);
  EXPECT_TRUE(within(5, [] { return kvx::sdlAudioOpen(); })) << "opened at the first sound";
  EXPECT_TRUE(within(5, [] { return !kvx::modPlaying(); })) << "the device plays the song to its end";
  EXPECT_TRUE(within(10, [] { return !kvx::sdlAudioOpen(); })) << "let go after the silence";
  MODSETUP("short.mod", 0, 0, 9000, kModDeviceCard, status);
  ASSERT_EQ(status, kModPlaying);
  EXPECT_TRUE(within(5, [] { return kvx::sdlAudioOpen(); })) << "taken up again";
  EXPECT_TRUE(within(5, [] { return !kvx::modPlaying(); })) << "and the next song plays through";
}

}  // namespace
