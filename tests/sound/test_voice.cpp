// The voice driver and the voice module: VOC blocks of every type, hostile
// sample data, the driver's functions, driver loading and sample buffers.
#include <cstring>
#include <random>

#include "blaster.h"
#include "byteorder.h"
#include "modgen.h"
#include "soundtest.h"
#include "vocgen.h"
#include "zellib.h"

using namespace soundtest;

namespace {

const fs::path kData = fs::path(KVX_SOURCE_DIR) / "tests/data/sound";

// Samples of a 8- or 16-bit PCM WAV, as -1..1, and its rate.
struct Wav {
  std::vector<float> samples;
  uint32_t rate = 0;
};
// Walks the chunks that follow the 12-byte RIFF head. The fmt chunk has to come before the data
// chunk, because its bit depth sets the step and the decoding of the sample loop.
Wav readWav(const fs::path& p) {
  Wav w;
  const std::vector<uint8_t> b = readFile(p);
  size_t at = 12;
  int bits = 0;
  while (at + 8 <= b.size()) {
    const uint32_t len = kvx::le32(&b[at + 4]);
    const uint8_t* d = &b[at + 8];
    if (std::memcmp(&b[at], "fmt ", 4) == 0) {
      w.rate = kvx::le32(d + 4);
      bits = d[14];
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      for (size_t i = 0; i + size_t(bits / 8) <= len && at + 8 + i < b.size(); i += size_t(bits / 8)) {
        if (bits == 8)
          w.samples.push_back(float(int(d[i]) - 128) / 128.0f);
        else
          w.samples.push_back(float(int16_t(kvx::le16(d + i))) / 32768.0f);
      }
    }
    // Chunks are padded to an even length: one of 5 bytes moves the position by 8 + 5 + 1 = 14.
    at += 8 + len + (len & 1);
  }
  return w;
}

// Uses the same arithmetic as the reader's 8-bit decoding, so results can be compared exactly: 0
// gives -1, 128 gives 0 and 255 gives 127/128.
std::vector<float> floats(std::initializer_list<int> u8) {
  std::vector<float> v;
  for (int x : u8) v.push_back(float(x - 128) / 128.0f);
  return v;
}

std::vector<uint8_t> le16s(std::initializer_list<int16_t> v) {
  std::vector<uint8_t> b;
  for (int16_t x : v) kvx::appendLe(b, uint16_t(x), 2);
  return b;
}

uint16_t gStatus = 0;  // the status word handed to the driver (outlives every sample)

// A loaded and initialised driver, the status word connected.
class Voice : public SoundTest {
 protected:
  // The base class comes first: it clears SOUND and enters the scratch directory, which is where
  // LOAD_DRV then finds the three-byte driver file. The file's content does not matter, as the
  // driver itself is built in. The status word is zeroed before it is connected because an earlier
  // test may have left a value in it.
  void SetUp() override {
    SoundTest::SetUp();
    writeFile("CT-VOICE.DRV", {'d', 'r', 'v'});
    ASSERT_EQ(LOAD_DRV(), 0);
    ASSERT_EQ(INIT_DRV(), 0);
    gStatus = 0;
    SET_STATUS(&gStatus);
  }
  // Sample buffers go first, while the driver is still loaded, so a voice still playing from one
  // of them is ended before its memory is released. The base class then resets the kit and removes
  // the directory.
  void TearDown() override {
    unloadAll();
    UNINSTALL_DRV();
    SoundTest::TearDown();
  }
  // A registered sample buffer holding `voc`.
  uint8_t* sample(const std::vector<uint8_t>& voc) {
    uint8_t* buf = nullptr;
    // ALLOC_SND takes the length without the 26-byte file header and adds the header itself, so
    // the buffer holds exactly the whole of voc. The data must therefore be at least 26 bytes
    // long.
    EXPECT_EQ(ALLOC_SND(buf, uint32_t(voc.size() - 26)), 0);
    std::memcpy(buf, voc.data(), voc.size());
    samples_.push_back(buf);
    return buf;
  }
  void unloadAll() {
    for (uint8_t* s : samples_) UNLOAD_SND(s);
    samples_.clear();
  }
  std::vector<uint8_t*> samples_;
};

// Starts without a driver, so that the tests can look at loading and at its failures. The
// uninstall in TearDown also runs when a test loaded none or has already removed it.
class Blaster : public SoundTest {
 protected:
  void TearDown() override {
    UNINSTALL_DRV();
    SoundTest::TearDown();
  }
};

}  // namespace

// ---- VOC blocks ----------------------------------------------------------------

TEST(VocReader, PlaysEveryBlockTypeAndSkipsWhatItCannotDecode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> voc;
    std::vector<float> samples;
    uint32_t rate;  // of the first sample
  };
  // Extended time constant for stereo: 256000000 / (65536 - 59731) = 44099, halved for two
  // channels to 22049 Hz. The last two bytes are packing 0 (8-bit PCM) and mode 1 (stereo).
  const std::vector<uint8_t> stereoExt = {uint8_t(59731 & 0xFF), uint8_t(59731 >> 8), 0, 1};
  // Expected rates follow 1000000 / (256 - time constant): 156 gives 10000 Hz, 165 gives 10989 and
  // 206 gives 20000. Stereo frames are averaged, so 128 and 255 become (0 + 127/128) / 2 =
  // 127/256. Mu-law 0x00 inverts to 0xFF, which expands to (120 + 132) << 7 = 32256 and, less the
  // bias of 132, to -32124.
  const Case cases[] = {
      {"8-bit sound data", Voc().sound({128, 255, 0}).end().b, floats({128, 255, 0}), 10000},
      {"time constant 165", Voc().sound({130}, 165).end().b, floats({130}), 10989},
      {"silence", Voc().silence(4, 206).end().b, {0, 0, 0, 0}, 20000},
      {"continuation", Voc().sound({200}).block(2, {100, 50}).end().b, floats({200, 100, 50}), 10000},
      {"repeat count 2 plays three passes", Voc().repeat(2).sound({200}).repeatEnd().sound({10}).end().b,
       floats({200, 200, 200, 10}), 10000},
      {"marker and text", Voc().marker(7).block(5, {'h', 'i', 0}).sound({140}).end().b, floats({140}), 10000},
      {"ADPCM is skipped", Voc().sound({1, 2, 3}, 156, 1).sound({255}).end().b, floats({255}), 10000},
      {"continuation of ADPCM is skipped", Voc().sound({1}, 156, 2).block(2, {7, 7}).sound({150}).end().b,
       floats({150}), 10000},
      {"extended stereo", Voc().block(8, stereoExt).sound({128, 255, 0, 0}, 0).end().b,
       {127.0f / 256.0f, -1.0f}, 22049},
      {"extended block with nothing after it", Voc().sound({255}).block(8, stereoExt).b, floats({255}), 10000},
      {"16-bit new format", Voc().newFormat(8000, 16, 1, 4, le16s({16384, -16384, 1})).end().b,
       {0.5f, -0.5f, 1.0f / 32768}, 8000},
      {"16-bit stereo", Voc().newFormat(8000, 16, 2, 4, le16s({16384, 0, -32768, -32768})).end().b,
       {0.25f, -1.0f}, 8000},
      {"16-bit data with an odd byte", Voc().newFormat(8000, 16, 1, 4, {0, 64, 9}).end().b, {0.5f}, 8000},
      {"8-bit new format", Voc().newFormat(11025, 8, 1, 0, {0, 192}).end().b, floats({0, 192}), 11025},
      {"A-law", Voc().newFormat(8000, 8, 1, 6, {0xD5, 0x55}).end().b, {8.0f / 32768, -8.0f / 32768}, 8000},
      {"mu-law", Voc().newFormat(8000, 8, 1, 7, {0xFF, 0x00}).end().b, {0.0f, -32124.0f / 32768}, 8000},
      {"new-format ADPCM is skipped", Voc().newFormat(8000, 4, 1, 2, {1, 2}).sound({99}).end().b, floats({99}),
       10000},
      {"rate 0 is skipped", Voc().newFormat(0, 8, 1, 0, {1, 2, 3}).sound({255}).end().b, floats({255}), 10000},
      {"no channels is skipped", Voc().newFormat(8000, 8, 0, 0, {1, 2}).sound({255}).end().b, floats({255}),
       10000},
      {"unknown block type", Voc().block(0x20, {1, 2, 3}).sound({60}).end().b, floats({60}), 10000},
      {"nothing after the terminator", Voc().sound({60}).end().sound({70}).b, floats({60}), 10000},
      {"missing terminator", Voc().sound({60, 61}).b, floats({60, 61}), 10000},
      {"torn block head", [] { auto v = Voc().sound({60}).b; v.insert(v.end(), {1, 9}); return v; }(),
       floats({60}), 10000},
      {"length past the end plays what is inside", Voc().rawBlock(1, 100000, {156, 0, 10, 20}).b,
       floats({10, 20}), 10000},
      {"length smaller than the fields", Voc().rawBlock(1, 1, {156}).rawBlock(9, 5, {1, 2, 3, 4, 5})
                                              .rawBlock(3, 2, {1, 0}).rawBlock(8, 3, {1, 2, 3})
                                              .rawBlock(6, 1, {5}).rawBlock(4, 0, {}).sound({33}).end().b,
       floats({33}), 10000},
      {"empty endless loop ends", Voc().repeat(0xFFFF).repeatEnd().sound({33}).end().b, floats({33}), 10000},
      {"repeat end without start", Voc().repeatEnd().sound({33}).end().b, floats({33}), 10000},
      {"only a header", Voc().b, {}, 0},
      {"empty", {}, {}, 0},
  };
  for (const Case& c : cases) {
    // Decoding starts behind the 26-byte header. With a header alone the offset equals the length,
    // which the reader takes as the end at once.
    const Decoded d = decode(c.voc, c.voc.empty() ? 0 : 26);
    ASSERT_EQ(d.samples.size(), c.samples.size()) << c.what;
    for (size_t i = 0; i < d.samples.size(); ++i)
      EXPECT_FLOAT_EQ(d.samples[i], c.samples[i]) << c.what << " #" << i;
    // Chains without sound deliver no rate to compare.
    if (!d.rates.empty()) {
      EXPECT_EQ(d.rates[0], c.rate) << c.what;
    }
  }
}

TEST(VocReader, EndlessRepeatPlaysUntilBrokenOff) {
  const auto voc = Voc().repeat(0xFFFF).sound({1, 2, 3}).repeatEnd().sound({9}).end().b;
  EXPECT_EQ(decode(voc, 26, 5000).samples.size(), 5000u) << "plays on without end";
  // Four samples put the reader one sample into the second pass before the break. Mode 0 lets that
  // pass run to its repeat end, so 2 and 3 still come; mode 1 drops the rest of the block and
  // skips on to the repeat end. The cap of 100 samples ends the run if the break had no effect.
  auto run = [&](uint16_t mode) {
    kvx::VocReader r(voc.data(), voc.size(), 26);
    std::vector<int> got;
    float s;
    uint32_t rate;
    for (int i = 0; i < 4 && r.next(s, rate); ++i) got.push_back(int(std::lround(s * 128)) + 128);
    r.breakRepeat(mode);
    while (got.size() < 100 && r.next(s, rate)) got.push_back(int(std::lround(s * 128)) + 128);
    return got;
  };
  EXPECT_EQ(run(0), (std::vector<int>{1, 2, 3, 1, 2, 3, 9})) << "mode 0 finishes the pass";
  EXPECT_EQ(run(1), (std::vector<int>{1, 2, 3, 1, 9})) << "mode 1 leaves at once";
}

TEST(VocReader, MarkersAreReported) {
  // The reader parses blocks only when it needs a sample. The first call stops inside the first
  // sound block and has not seen the marker; the second passes the marker on its way to the next
  // sound, so both arrive together.
  const auto voc = Voc().sound({1}).marker(0x1234).sound({2}).end().b;
  kvx::VocReader r(voc.data(), voc.size(), 26);
  float s;
  uint32_t rate;
  uint16_t m = 0;
  ASSERT_TRUE(r.next(s, rate));
  EXPECT_FALSE(r.takeMarker(m));
  ASSERT_TRUE(r.next(s, rate));
  EXPECT_TRUE(r.takeMarker(m));
  EXPECT_EQ(m, 0x1234);
}

// Chains built to make the reader walk many blocks for little sound: the
// work per sample stays bounded (the mixer calls the reader with the audio
// lock held), a run of soundless blocks plays as silent output frames, and
// the sound around it plays as before.
TEST(VocReader, WorkPerSampleStaysBoundedOnChainsOfEmptyBlocks) {
  // Takes the chain by value and appends to the copy. A text block carries no sound but counts as
  // one block read.
  auto withText = [](Voc v, size_t blocks) {
    for (size_t i = 0; i < blocks; ++i) v.block(5, {0});
    return v;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> voc;
    bool breakAfterTwo;        // BRK_REPEAT(1) after two samples
    std::vector<float> sound;  // the samples that are not padding, up to 20000 read
  };
  // In the first case a pass takes 1 + 1250 = 1251 calls, and 20000 calls reach the start of
  // sixteen passes, hence sixteen samples. In the third the silent padding does not count as sound
  // played in the pass, so the endless repeat is left after one pass and the 5 is reached. In the
  // last the text is skipped while the reader looks for the repeat end.
  const Case cases[] = {
      {"endless repeat around one sample and 20000 text blocks", vocgen::endlessLoopOverText(20000), false,
       std::vector<float>(16, 72.0f / 128)},  // a pass: one sample and 20001 / 16 silent frames
      {"20000 text blocks before the sound", withText(Voc(), 20000).sound({10, 20}).end().b, false,
       floats({10, 20})},
      {"endless repeat over nothing but text",
       withText(Voc().repeat(0xFFFF), 20000).repeatEnd().sound({5}).end().b, false, floats({5})},
      {"repeat left at once before 20000 text blocks",
       withText(Voc().repeat(0xFFFF).sound({1, 2, 3}), 20000).repeatEnd().sound({9}).end().b, true,
       floats({1, 2, 9})},
  };
  for (const Case& c : cases) {
    kvx::VocReader r(c.voc.data(), c.voc.size(), 26);
    std::vector<float> sound;
    size_t n = 0;
    float s;
    uint32_t rate;
    for (; n < 20000 && r.next(s, rate); ++n) {
      // The limit is on the running total: after n + 1 calls no more than n + 1 times the per-call
      // maximum may have been read. A chain thus cannot save up work for one long call.
      ASSERT_LE(r.blocksRead(), kvx::VocReader::kMaxBlocksPerSample * (n + 1)) << c.what << " #" << n;
      // Padding is told from sound by its value and rate. None of the expected samples is zero, so
      // no real sound is dropped here.
      if (rate == uint32_t(kRate) && s == 0.0f) continue;  // a silent frame for blocks without sound
      sound.push_back(s);
      if (c.breakAfterTwo && sound.size() == 2) r.breakRepeat(1);
    }
    // The last call may have returned false and still read blocks; it is the one added to n.
    EXPECT_LE(r.blocksRead(), kvx::VocReader::kMaxBlocksPerSample * (n + 1)) << c.what;
    EXPECT_EQ(sound, c.sound) << c.what;
  }
}

// Damaged copies of a VOC that uses every block type: every read stays
// inside the buffer (AddressSanitizer watches) and every chain ends.
TEST(VocReader, MutatedSamplesNeverReadOutsideTheBuffer) {
  const auto base = Voc()
                        .marker(1)
                        .block(5, {'k', 'v', 'x', 0})
                        .repeat(3)
                        .sound({1, 2, 3, 4}, 200)
                        .block(2, {5, 6})
                        .silence(3)
                        .repeatEnd()
                        .block(8, {0, 0x80, 0, 1})
                        .sound({7, 8, 9, 10}, 0)
                        .newFormat(22050, 16, 2, 4, le16s({1, 2, 3, 4}))
                        .newFormat(8000, 8, 1, 7, {1, 2})
                        .end()
                        .b;
  // A fixed seed gives the same damaged chains on every run, so a failure can be repeated.
  std::mt19937 rng(8);
  for (int i = 0; i < 20000; ++i) {
    // The file header is left out, so all edits fall on blocks and the reader starts at offset 0.
    std::vector<uint8_t> v(base.begin() + 26, base.end());
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 3) {
        case 0:
          v[rng() % v.size()] = uint8_t(rng());
          break;
        case 1:
          // Cuts the chain to a random length from 0 up to its present size, which tears block
          // heads and data apart.
          v.resize(rng() % (v.size() + 1));
          break;
        case 2:
          // Favours bytes that steer the parser: 0 to 9 are the terminator and the block types,
          // and 0xFF makes huge lengths and, in pairs, an endless repeat count.
          v[rng() % v.size()] = (rng() % 2) ? 0xFF : uint8_t(rng() % 10);
          break;
      }
      // The next edit takes a remainder by the size, which must not be 0.
      if (v.empty()) break;
    }
    // An exact-size heap copy, so a read one byte past the end is caught.
    std::unique_ptr<uint8_t[]> heap(new uint8_t[v.size() + 1]);
    std::memcpy(heap.get(), v.data(), v.size());
    kvx::VocReader r(heap.get(), v.size(), 0);
    float s;
    uint32_t rate;
    // The cap is needed because an edit can turn the repeat count into 0xFFFF, and such a loop
    // plays on without end. A rate of 0 must never come out: the lowest time constant still gives
    // 1000000 / 256 = 3906 Hz, and a new-format block of rate 0 is skipped.
    for (int n = 0; n < 200000 && r.next(s, rate); ++n) {
      ASSERT_GE(s, -1.0f);
      ASSERT_LE(s, 1.0f);
      ASSERT_GT(rate, 0u);
    }
  }
}

TEST(VocReader, SoxVocFilesDecodeToSoxsOwnSamples) {
  struct Case {
    const char* voc;
    const char* wav;
    uint8_t blockType;
  } cases[] = {{"voice8.voc", "dec8.wav", 1}, {"voice16.voc", "dec16.wav", 9}};
  for (const Case& c : cases) {
    const auto voc = readFile(kData / c.voc);
    ASSERT_GT(voc.size(), 30u) << c.voc;
    // Byte 26 is the type of the first block. Checking it makes sure that the two files really
    // exercise the type 1 and the type 9 path.
    EXPECT_EQ(voc[26], c.blockType) << c.voc;
    const Wav ref = readWav(kData / c.wav);
    const Decoded d = decode(voc);
    ASSERT_EQ(d.samples.size(), ref.samples.size()) << c.voc;
    // Exact comparison of floats is right here, since both sides divide the same integers by 128
    // or 32768.
    EXPECT_EQ(d.samples, ref.samples) << c.voc;
    EXPECT_EQ(d.rates.front(), ref.rate) << c.voc;
  }
}

// ---- The driver through the voice module -------------------------------------

TEST_F(Voice, SixteenBitSampleReachesTheOutputIntact) {
  const auto voc = readFile(kData / "voice16.voc");
  const Wav ref = readWav(kData / "dec16.wav");
  uint8_t* snd = sample(voc);
  PLAY_SND(snd);
  EXPECT_EQ(gStatus, kvx::kVoiceStatusPlaying);
  const Capture c = renderFrames(ref.samples.size() + 1000);
  // Output frame i is compared with sample i, which needs a sample at the output's own rate: the
  // resampler then moves on one sample per frame and interpolates nothing. The tolerance of 1
  // covers the rounding to 16 bits.
  for (size_t i = 0; i < ref.samples.size(); ++i) {
    const double expected = ref.samples[i] * kvx::kVoiceGain * 32767.0;
    ASSERT_NEAR(c.at(i, 0), expected, 1.0) << i;
    ASSERT_EQ(c.at(i, 0), c.at(i, 1));
  }
  // Once the sample has run out the voice is inactive and adds nothing, so the rest must be
  // exactly 0.
  for (size_t i = ref.samples.size(); i < c.frames(); ++i) ASSERT_EQ(c.at(i), 0) << i;
  EXPECT_EQ(gStatus, 0) << "cleared when the sample ends";
}

TEST_F(Voice, EightBitSamplePlaysForItsDuration) {
  const auto voc = readFile(kData / "voice8.voc");
  const Wav ref = readWav(kData / "dec8.wav");
  PLAY_SND(sample(voc));
  const Capture c = render(0.2);
  size_t last = 0;
  for (size_t i = 0; i < c.frames(); ++i)
    if (c.at(i)) last = i;
  // At the output rate n samples last n * kRate / rate frames: 1000 samples at half the output
  // rate would fill 2000. The end is taken from the last frame that is not 0, so a few frames of
  // tolerance allow for quiet last samples and the slope down to 0.
  const double expected = double(ref.samples.size()) * kRate / ref.rate;
  EXPECT_NEAR(double(last), expected, 5.0);
  EXPECT_GT(rms(c, 0, 0.09), 0.2);
  EXPECT_EQ(gStatus, 0);
}

TEST_F(Voice, StatusPauseContinueSpeakerAndStop) {
  std::vector<uint8_t> square;
  // Ten samples high and ten low make a 500 Hz square of 72/128 of full scale. Its 2 s outlast all
  // the rendering below, so the voice cannot end by itself during the test.
  for (int i = 0; i < 20000; ++i) square.push_back((i / 10) % 2 ? 200 : 56);
  uint8_t* snd = sample(Voc().sound(square).end().b);  // 2 s at 10000 Hz
  PLAY_SND(snd);
  EXPECT_GT(rms(render(0.1)), 0.1);
  EXPECT_EQ(gStatus, kvx::kVoiceStatusPlaying);

  // A pause makes voiceRender return before it touches the voice, so position and status word stay
  // as they are.
  PAUSE_SND();
  EXPECT_TRUE(silent(render(0.2)));
  EXPECT_EQ(gStatus, kvx::kVoiceStatusPlaying) << "a paused sample still plays";
  CONT_SND();
  EXPECT_GT(rms(render(0.1)), 0.1);

  // With the speaker off the voice is mixed at gain 0 but still moves on, unlike in a pause.
  SET_SPEAKER(0);
  EXPECT_TRUE(silent(render(0.1)));
  SET_SPEAKER(1);
  EXPECT_GT(rms(render(0.1)), 0.1);

  // The status word is cleared by the stop call itself, before any frame is rendered, while the
  // voice still fades over 5 ms. The first 300 frames are left out of the check for that fade.
  STOP_SND();
  EXPECT_EQ(gStatus, 0);
  const Capture tail = render(0.05);
  EXPECT_TRUE(silent(Capture{{tail.s.begin() + 2 * 300, tail.s.end()}})) << "faded out within 7 ms";
  EXPECT_FALSE(kvx::voicePlaying());
}

TEST_F(Voice, MarkerBlockSetsTheStatusWord) {
  // At 10000 Hz, 500 samples last 50 ms, so the marker is due at 50 ms and the end at 100 ms. The
  // looks at the status word fall at 10, 60 and 160 ms, well clear of both.
  std::vector<uint8_t> pcm(500, 200);
  PLAY_SND(sample(Voc().sound(pcm).marker(42).sound(pcm).end().b));
  render(0.01);
  EXPECT_EQ(gStatus, kvx::kVoiceStatusPlaying);
  render(0.05);
  EXPECT_EQ(gStatus, 42);
  render(0.1);
  EXPECT_EQ(gStatus, 0);
}

TEST_F(Voice, SecondPlayGoesToTheDriverLikeTheFirst) {
  // The levels are 250 - 128 = 122 and 150 - 128 = 22, so the second sample must sound at 22/122
  // of the first, about 0.18.
  std::vector<uint8_t> loud(20000, 250), soft(20000, 150);
  uint8_t* a = sample(Voc().sound(loud).end().b);
  uint8_t* b = sample(Voc().sound(soft).end().b);
  PLAY_SND(a);
  const double first = rms(render(0.1), 0.05);
  PLAY_SND(b);
  // The replaced sample fades out under the new one for 5 ms; measuring from 50 ms on keeps it out
  // of the result.
  const double second = rms(render(0.1), 0.05);
  EXPECT_NEAR(second / first, 22.0 / 122.0, 0.01);
  EXPECT_EQ(gStatus, kvx::kVoiceStatusPlaying);
}

TEST_F(Voice, EndlessRepeatPlaysOnUntilBrokenOff) {
  // A pass of 100 samples lasts 10 ms, so the first second holds about a hundred passes. After the
  // break in mode 0 at most one pass is left to play, and 50 ms are enough for it.
  std::vector<uint8_t> pcm(100, 220);
  PLAY_SND(sample(Voc().repeat(0xFFFF).sound(pcm).repeatEnd().end().b));
  EXPECT_GT(rms(render(1.0), 0.9), 0.1);
  EXPECT_EQ(gStatus, kvx::kVoiceStatusPlaying);
  BRK_REPEAT(0);
  render(0.05);
  EXPECT_EQ(gStatus, 0);
}

TEST_F(Voice, UnloadWhilePlayingStopsFirstAndForeignBuffersPlayNothing) {
  std::vector<uint8_t> pcm(20000, 220);
  uint8_t* snd = sample(Voc().sound(pcm).end().b);
  PLAY_SND(snd);
  render(0.01);
  // The test unloads this buffer itself, so TearDown must not unload it again.
  samples_.clear();
  EXPECT_EQ(UNLOAD_SND(snd), 0);
  // Unloading ends the voice at once and without a fade, because a fade would still read from the
  // buffer being released.
  EXPECT_EQ(gStatus, 0);
  EXPECT_TRUE(silent(render(0.1)));

  // A buffer the module did not make: its length is unknown, so it is not read.
  std::vector<uint8_t> foreign = Voc().sound(pcm).end().b;
  // The value 7 shows that the word is left alone: a pointer inside no registered buffer makes the
  // play call return before it stops, starts or writes anything.
  gStatus = 7;
  PLAY_SND(foreign.data());
  EXPECT_EQ(gStatus, 7);
  EXPECT_TRUE(silent(render(0.05)));
  EXPECT_EQ(UNLOAD_SND(nullptr), 0);
}

TEST_F(Voice, SpeechOverFourFullChannelsDoesNotClip) {
  writeFile("loud.mod", [] {
    // modgen is not needed here: a steady square on every channel.
    std::vector<uint8_t> f(1084, 0);
    // Sample lengths are big-endian counts of 16-bit words: 16 words are 32 bytes. Offset 25 holds
    // the volume, 64 being full, and offset 29 the low byte of the loop length.
    f[20 + 22] = 0;
    f[20 + 23] = 16;  // 32 bytes
    f[20 + 25] = 64;
    f[20 + 29] = 16;  // loop over all of it
    f[950] = 1;
    std::memcpy(&f[1080], "M.K.", 4);
    // One pattern is 64 rows of 4 channels with 4 bytes each, 1024 bytes. Only row 0 is filled,
    // and the looped sample sounds on through the empty rows.
    std::vector<uint8_t> pat(1024, 0);
    for (int c = 0; c < 4; ++c) {
      pat[c * 4] = 0x01;  // period 428 = 0x1AC, sample 1
      pat[c * 4 + 1] = 0xAC;
      pat[c * 4 + 2] = 0x10;
    }
    f.insert(f.end(), pat.begin(), pat.end());
    // 0x81 is -127 as a signed byte, so the wave swings equally far to both sides.
    for (int i = 0; i < 32; ++i) f.push_back(i < 16 ? 127 : 0x81);
    return f;
  }());
  uint16_t status = 1;
  MODSETUP("loud.mod", 4, 0, 9000, 7, status);
  ASSERT_EQ(status, kModPlaying);
  std::vector<uint8_t> pcm;
  // The speech jumps between both ends of the 8-bit range, and its period differs from the
  // music's, so their peaks get to meet within the half second.
  for (int i = 0; i < 20000; ++i) pcm.push_back((i / 7) % 2 ? 255 : 0);
  PLAY_SND(sample(Voc().sound(pcm).end().b));
  const Capture c = render(0.5);
  EXPECT_LT(peak(c), 32767) << "no sample reaches the clipping limit";
  EXPECT_GT(peak(c), 26000) << "both streams are in the mix";
}

// Music alone takes a shorter path through the mix than music with a voice;
// a voice of silence (8-bit samples of 128) over the song changes no sample
// of it.
TEST_F(Voice, MusicAloneMixesAsUnderASilentVoice) {
  writeFile("song.mod", modgen::build(modgen::steadyTone(modgen::sine(32))));
  // The song is set up anew for each render after a reset, so both start from the same state at
  // the first row.
  auto song = [] {
    kvx::modReset();
    uint16_t status = 1;
    MODSETUP("song.mod", kModPlayLoop, 0, 9000, kModDeviceCard, status);
    EXPECT_EQ(status, kModPlaying);
  };
  song();
  const Capture alone = render(0.4);
  song();
  // 8000 samples at 10000 Hz last 0.8 s, twice the render, so the voice stays active throughout.
  // The value 128 decodes to exactly 0.
  PLAY_SND(sample(Voc().sound(std::vector<uint8_t>(8000, 128)).end().b));
  const Capture under = render(0.4);
  ASSERT_EQ(alone.s.size(), under.s.size());
  // Without this check two silent renders would also compare as equal.
  EXPECT_GT(peak(alone), 1000);
  EXPECT_TRUE(alone.s == under.s);
}

// ---- Driver loading -------------------------------------------------------------

TEST_F(Blaster, LoadDrvFollowsTheSoundVariableWithDosNames) {
  EXPECT_EQ(GET_VERS(), kvx::kVoiceFailed) << "no driver loaded";
  EXPECT_EQ(LOAD_DRV(), 2) << "no SOUND, no CT-VOICE.DRV here";
  EXPECT_EQ(VOICE_DRV, nullptr);

  const std::vector<uint8_t> image = {'K', 'V', 'X', 1, 2, 3};
  writeFile(dir_ / "sb16/drv/ct-voice.drv", image);
  // The file lies under sb16/drv in lower case, while the variable says SB16 behind a backslash.
  // Loading succeeds only if the path is matched without regard to case and the backslash is taken
  // as a separator.
  const std::string withBackslash = dir_.string() + "\\SB16";
  kvxtest::setEnv("SOUND", withBackslash.c_str());
  ASSERT_EQ(LOAD_DRV(), 0);
  ASSERT_NE(VOICE_DRV, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(VOICE_DRV) % 16, 0u);
  EXPECT_EQ(std::memcmp(VOICE_DRV, image.data(), image.size()), 0);
  EXPECT_EQ(GET_VERS(), kvx::kVoiceDriverVersion);
  EXPECT_EQ(SET_BASE_IO(0x220), 0);
  EXPECT_EQ(SET_INTERRUPT_NUM(5), 0);
  EXPECT_EQ(INIT_DRV(), 0);
  UNINSTALL_DRV();
  EXPECT_EQ(VOICE_DRV, nullptr) << "the driver's memory is released";
  EXPECT_EQ(INIT_DRV(), kvx::kVoiceFailed);

  writeFile("CT-VOICE.DRV", image);
  kvxtest::setEnv("SOUND", (dir_ / "nowhere").string().c_str());
  EXPECT_EQ(LOAD_DRV(), 2) << "with SOUND set, the current directory is not searched";
  kvxtest::setEnv("SOUND", nullptr);
  EXPECT_EQ(LOAD_DRV(), 0) << "CT-VOICE.DRV in the current directory";
  fs::remove("CT-VOICE.DRV");
  // The directory is made while the earlier driver is still loaded; the uninstall then clears that
  // one, so the result of 2 comes from the new search.
  fs::create_directory("CT-VOICE.DRV");
  UNINSTALL_DRV();
  EXPECT_EQ(LOAD_DRV(), 2) << "a directory of that name is no driver";
}

// A driver file past 4 GiB (sparse) is too large, by a length no 32-bit
// long holds.
TEST_F(Blaster, LoadDrvTellsTheLengthOfADriverPast4GiB) {
  writeFile("CT-VOICE.DRV", {1});
  // 5 << 30 is 5368709120, above 2^32 = 4294967296. Cut to 32 bits it would read as 1073741824,
  // which the text of the message would show.
  fs::resize_file("CT-VOICE.DRV", uint64_t{5} << 30);
  ASSERT_EQ(LOAD_DRV(), 1);
  const std::string why = DRV_FAILURE(1);
  EXPECT_NE(why.find("is 5368709120 bytes, more than a driver can take"), std::string::npos) << why;
}

TEST_F(Blaster, LoadDrvRefusesASoundValueTooLongForThePathBuffer) {
  // 110 characters still fit the 128-byte buffer with "\DRV\CT-VOICE.DRV".
  for (size_t length : {size_t(110), size_t(111), size_t(200)}) {
    // Pads the directory name with x to the exact length, which needs a scratch path shorter than
    // 110 characters. The appended part has 17 characters, so 110 + 17 and the closing zero fill
    // the 128 bytes, while 111 is one too many.
    std::string d = dir_.string() + "/";
    d += std::string(length - d.size(), 'x');
    ASSERT_EQ(d.size(), length);
    writeFile(fs::path(d) / "DRV/CT-VOICE.DRV", {1});
    kvxtest::setEnv("SOUND", d.c_str());
    EXPECT_EQ(LOAD_DRV(), length <= 110 ? 0 : 2) << length;
    UNINSTALL_DRV();
  }
}

// ---- Sample buffers ---------------------------------------------------------------

// Where size_t is 32 bits wide, the largest length and the header do not fit
// it together: no buffer, rather than one that wrapped to a few bytes.
TEST_F(Blaster, AllocSndOfALengthPastTheAddressSpaceFails) {
  if (uint64_t{UINT32_MAX} + 26 <= SIZE_MAX) GTEST_SKIP() << "size_t holds the length here";
  uint8_t* buf = nullptr;
  EXPECT_EQ(ALLOC_SND(buf, UINT32_MAX), 1);
  EXPECT_EQ(buf, nullptr);
}

TEST_F(Blaster, SaveSndFillsTheHeaderAndWritesTheBlockLengthPlus31) {
  uint8_t* buf = nullptr;
  // With the header the buffer has 10005 + 26 = 10031 bytes. The block at 26 gets type 1 and the
  // little-endian length 0x002710 = 10000. The 31 added on saving are the 26-byte header, the
  // 4-byte block head and the terminator, which makes 10031 again.
  ASSERT_EQ(ALLOC_SND(buf, 10005), 0);
  std::memset(buf, 0xEE, 10031);
  buf[26] = 1;
  buf[27] = 0x10;
  buf[28] = 0x27;
  buf[29] = 0x00;
  ASSERT_EQ(SAVE_SND("out.voc", buf), 0);
  const auto f = readFile("out.voc");
  ASSERT_EQ(f.size(), 10031u);
  const uint8_t header[26] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c',
                              'e', ' ', 'F', 'i', 'l', 'e', 26,  26,  0,   10,  1,   41,  17};
  EXPECT_EQ(std::memcmp(f.data(), header, 26), 0);
  EXPECT_EQ(std::memcmp(buf, header, 26), 0) << "the header is written into the buffer too";
  EXPECT_EQ(f[26], 1);
  EXPECT_EQ(f[10030], 0xEE);
  UNLOAD_SND(buf);

  // A length field larger than the buffer: what lies outside is written as 0.
  ASSERT_EQ(ALLOC_SND(buf, 10), 0);
  std::memset(buf, 0xEE, 36);
  // A length of 100 makes a file of 131 bytes from a buffer of 36, so bytes 36 to 130 have no
  // source in the buffer.
  buf[27] = 100;
  buf[28] = buf[29] = 0;
  ASSERT_EQ(SAVE_SND("long.voc", buf), 0);
  const auto g = readFile("long.voc");
  ASSERT_EQ(g.size(), 131u);
  EXPECT_EQ(g[35], 0xEE);
  EXPECT_EQ(g[36], 0);
  EXPECT_EQ(g[130], 0);

  EXPECT_EQ(SAVE_SND("no/such/dir/x.voc", buf), 1);
  UNLOAD_SND(buf);
  std::vector<uint8_t> foreign(100, 0);
  // A buffer that ALLOC_SND or LOAD_SND did not make has no known length. It is refused with 2
  // before the output file is created.
  EXPECT_EQ(SAVE_SND("foreign.voc", foreign.data()), 2);
  EXPECT_FALSE(fs::exists("foreign.voc"));
}

TEST_F(Blaster, LoadSndLoadsWholeFilesAndSaveWritesThemBack) {
  // The pointer starts as a value that is not null, so the check below proves that a failed load
  // sets it to null.
  uint8_t* buf = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(LOAD_SND("missing.voc", buf), 1);
  EXPECT_EQ(buf, nullptr);
  const auto voc = readFile(kData / "voice8.voc");
  writeFile("Voice.VOC", voc);
  ASSERT_EQ(LOAD_SND("VOICE.voc", buf), 0);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(kvx::voiceBufferLength(buf), voc.size());
  EXPECT_EQ(std::memcmp(buf, voc.data(), voc.size()), 0);
  ASSERT_EQ(SAVE_SND("copy.voc", buf), 0);
  EXPECT_EQ(readFile("copy.voc"), voc) << "a sox file has exactly one block and its terminator";
  EXPECT_EQ(UNLOAD_SND(buf), 0);
  // The address serves only as a key for the lookup here; the released memory is not read.
  EXPECT_EQ(kvx::voiceBufferLength(buf), 0u);

  writeFile("tiny.voc", {1, 2, 3});
  ASSERT_EQ(LOAD_SND("tiny.voc", buf), 0);
  ASSERT_EQ(SAVE_SND("tiny2.voc", buf), 0) << "a buffer shorter than the header is not overrun";
  // The three bytes hold no block length, so it counts as 0 and the file is just the fixed 31
  // bytes.
  EXPECT_EQ(readFile("tiny2.voc").size(), 31u);
  UNLOAD_SND(buf);
}

TEST_F(Blaster, LoadSndFromTheArchive) {
  writeFile("kvx-mag1.voc", readFile(kData / "voice8.voc"));
  {
    // The inner scope closes the archive after adding the file, so the load below works on one
    // opened afresh.
    zelLib lib("test.zar");
    char name[] = "kvx-mag1.voc";
    ASSERT_EQ(lib.addFile(name), zelLib::done);
  }
  zelLib lib("test.zar");
  // The name is a writable array because LOAD_SND changes it to the spelling stored in the
  // archive.
  char name[] = "KVX-MAG1.VOC";
  uint8_t* snd = nullptr;
  ASSERT_EQ(LOAD_SND(lib, name, snd), 0);
  EXPECT_STREQ(name, "kvx-mag1.voc");
  ASSERT_NE(snd, nullptr);
  EXPECT_EQ(std::memcmp(snd, readFile(kData / "voice8.voc").data(), 26), 0);

  // The driver is loaded after the sample: a buffer is registered without one and can be played
  // once it is there.
  writeFile("CT-VOICE.DRV", {1});
  ASSERT_EQ(LOAD_DRV(), 0);
  ASSERT_EQ(INIT_DRV(), 0);
  PLAY_SND(snd);
  EXPECT_GT(rms(render(0.05)), 0.1);
  STOP_SND();
  EXPECT_EQ(UNLOAD_SND(snd), 0);

  char missing[] = "nothing.voc";
  snd = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(LOAD_SND(lib, missing, snd), 1);
  EXPECT_EQ(snd, nullptr);
}
