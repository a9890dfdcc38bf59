// Capture in virtual time: what the output would play, written as a WAV.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "blaster.h"
#include "byteorder.h"
#include "modgen.h"
#include "soundtest.h"

using namespace soundtest;

namespace {

// Virtual time only moves forward across the tests of this program.
uint64_t gClockUs = 0;
// Adds the step to the shared clock and returns the new reading, so later(0.25) moves it on by
// 250000 microseconds. Tests pass lengths of time, never absolute readings, and so work in
// whatever order they run.
uint64_t later(double seconds) { return gClockUs += uint64_t(seconds * 1e6); }

uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return kvx::le32(&b[at]); }

// Reads little-endian 16-bit values from byte 44, where the header checked in the first test ends.
// A file of 44 bytes or fewer gives an empty capture, and an odd last byte is dropped.
Capture wavData(const std::vector<uint8_t>& w) {
  Capture c;
  for (size_t i = 44; i + 1 < w.size(); i += 2) c.s.push_back(int16_t(kvx::le16(&w[i])));
  return c;
}

class Capturing : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    kvx::audioOnVirtualTime(later(1));  // the clock's first reading
  }
  // The recording is closed before the base class removes the scratch directory that holds its
  // file. This also covers a test that a failed assertion ended early.
  void TearDown() override {
    kvx::audioRecordStop();
    SoundTest::TearDown();
  }
};

}  // namespace

TEST_F(Capturing, RecordWritesWhatTheOutputPlaysInVirtualTime) {
  writeFile("funkychs.mod", modgen::build(modgen::steadyTone(modgen::sine())));
  ASSERT_TRUE(kvx::audioRecordStart("take.wav"));
  kvx::audioOnVirtualTime(later(0.25));  // silence first
  uint16_t status = 1;
  MODSETUP("funkychs.mod", 4, 0, 9000, 7, status);
  ASSERT_EQ(status, kModPlaying);
  kvx::audioOnVirtualTime(later(0.5));
  kvx::audioOnVirtualTime(later(0.25));
  MODSTOP();
  kvx::audioOnVirtualTime(later(0.5));
  kvx::audioRecordStop();
  kvx::audioOnVirtualTime(later(1));  // not recorded

  const auto w = readFile("take.wav");
  ASSERT_GE(w.size(), 44u);
  EXPECT_EQ(std::memcmp(w.data(), "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(w.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(w[20], 1) << "PCM";
  EXPECT_EQ(w[22], 2) << "stereo";
  EXPECT_EQ(le32(w, 24), uint32_t(kRate));
  EXPECT_EQ(w[34], 16) << "bits";
  // The recorded steps are 0.25 s of silence, 0.5 s and 0.25 s of music, and 0.5 s after the stop.
  // A frame takes 4 bytes: two channels of 16 bits.
  const uint32_t frames = uint32_t(1.5 * kRate);
  EXPECT_EQ(le32(w, 40), frames * 4) << "1.5 s of virtual time";
  EXPECT_EQ(le32(w, 4), 36 + frames * 4);
  ASSERT_EQ(w.size(), 44 + size_t(frames) * 4);

  const Capture c = wavData(w);
  // Iterators count single values, two to a frame, hence the factor 2. The music runs from 0.25 s
  // to 1.0 s; the checks keep 50 ms away from its edges, which leaves time for the stop to take
  // effect.
  EXPECT_TRUE(silent(Capture{{c.s.begin(), c.s.begin() + 2 * size_t(0.25 * kRate)}}));
  EXPECT_GT(rms(c, 0.3, 0.95), 0.1);
  EXPECT_TRUE(silent(Capture{{c.s.begin() + 2 * size_t(1.05 * kRate), c.s.end()}}));
}

TEST_F(Capturing, SpeechIsCapturedAndTheStatusWordFollowsVirtualTime) {
  writeFile("CT-VOICE.DRV", {1});
  ASSERT_EQ(LOAD_DRV(), 0);
  ASSERT_EQ(INIT_DRV(), 0);
  // Static, because a failed assertion skips UNINSTALL_DRV and the driver then holds this pointer
  // until TearDown, after the test body has returned.
  static uint16_t status = 0;
  SET_STATUS(&status);
  uint8_t* snd = nullptr;
  ASSERT_EQ(LOAD_SND((fs::path(KVX_SOURCE_DIR) / "tests/data/sound/voice16.voc").string().c_str(), snd), 0);
  ASSERT_TRUE(kvx::audioRecordStart("speech.wav"));
  PLAY_SND(snd);
  kvx::audioOnVirtualTime(later(0.05));
  EXPECT_EQ(status, kvx::kVoiceStatusPlaying);
  kvx::audioOnVirtualTime(later(0.1));
  EXPECT_EQ(status, 0) << "the 0.1 s sample has ended";
  kvx::audioRecordStop();
  STOP_SND();
  UNLOAD_SND(snd);
  UNINSTALL_DRV();
  const Capture c = wavData(readFile("speech.wav"));
  ASSERT_EQ(c.frames(), size_t(0.15 * kRate));
  EXPECT_GT(rms(c, 0, 0.1), 0.1);
  EXPECT_TRUE(silent(Capture{{c.s.begin() + 2 * 4410, c.s.end()}}));
}

TEST_F(Capturing, RecordStartFailsWhereNoFileCanBeMade) {
  EXPECT_FALSE(kvx::audioRecordStart("no/such/dir/take.wav"));
  EXPECT_FALSE(kvx::audioRecordStart(nullptr));
  kvx::audioRecordStop();  // nothing to stop
}

// The mix's conversion to 16 bits rounds as std::lround of the clamped
// sample times 32767: halves away from zero, the floats next to each half,
// the ends, and a sweep over the whole range.
TEST(AudioPcm, ConversionRoundsAsLround) {
  auto expected = [](float s) { return int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f)); };
  std::vector<float> cases = {0.0f,  -0.0f,  1.0f,    -1.0f,       1.5f,
                              -7.0f, 1e-30f, -1e-30f, 0.99999994f, -0.99999994f};
  // Each half is tried with its two neighbouring floats, where a conversion that rounds
  // differently from lround would first show.
  for (int k = -32767; k < 32767; k += 97) {
    const float half = (float(k) + 0.5f) / 32767.0f;
    cases.push_back(half);
    cases.push_back(std::nextafter(half, 2.0f));
    cases.push_back(std::nextafter(half, -2.0f));
  }
  for (int i = 0; i <= 1 << 20; ++i) cases.push_back(float(i) / float(1 << 19) - 1.0f);
  for (const float s : cases) ASSERT_EQ(kvx::pcm16FromFloat(s), expected(s)) << s;
}
