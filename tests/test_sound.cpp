// The MOD player kit and the music layer: the check before the module
// library, status numbers, volumes, looping, devices and the mix.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "conio.h"
#include "crt_rand.h"
#include "dosfile.h"
#include "kit_state.h"
#include "kvxtest.h"
#include "machine.h"
#include "modplay.h"
#include "sound/modgen.h"
#include "sound/soundtest.h"
#include "xkit.h"

using namespace soundtest;

namespace {

std::vector<uint8_t> toneMod(const modgen::Sample& s = modgen::square()) {
  return modgen::build(modgen::steadyTone(s));
}

// Order 0: a tone on every channel; order 1: the channels silenced (C00).
// Each pattern lasts 8 rows at speed 3 (0.48 s). Restart byte 1, so a
// library left to itself would go on with the silent pattern.
std::vector<uint8_t> toneThenSilenceMod() {
  modgen::Mod m;
  m.samples.push_back(modgen::square());
  modgen::Pattern tone{}, quiet{};
  for (int c = 0; c < 4; ++c) {
    tone[c] = {1, 428, 0, 0};
    quiet[c] = {0, 0, 0xC, 0};
  }
  tone[3].effect = 0xF;  // speed 3 from row 0 on, kept in the next pattern
  tone[3].param = 3;
  tone[7 * 4].effect = 0xD;  // row 7: pattern break
  quiet[7 * 4].effect = 0xD;
  m.patterns = {tone, quiet};
  m.orders = {0, 1};
  m.restart = 1;
  return modgen::build(m);
}

uint16_t setup(const std::string& file, int16_t mode = kModPlayLoop, int16_t device = kModDeviceCard) {
  uint16_t status = 0xAAAA;
  MODINIT();
  MODSETUP(file.c_str(), mode, 0, 9000, device, status);
  return status;
}

class ModKit : public SoundTest {};

}  // namespace

TEST_F(ModKit, CheckRefusesWhatIsNotAFourChannelModule) {
  const std::vector<uint8_t> good = toneMod();
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint16_t expected;
  };
  std::vector<Case> cases;
  cases.push_back({"four-channel module", good, kModPlaying});
  for (const char* tag : {"M!K!", "FLT4", "4CHN"}) {
    auto f = good;
    std::memcpy(&f[1080], tag, 4);
    cases.push_back({tag, f, kModPlaying});
  }
  for (const char* tag : {"6CHN", "8CHN", "FLT8", "OKTA", "\0\0\0\0"}) {
    auto f = good;
    std::memcpy(&f[1080], tag, 4);
    cases.push_back({"other tag", f, kModNotModule});
  }
  std::string text = "This is a text file, not a song.\r\n";
  while (text.size() < 2000) text += text;
  cases.push_back({"text", {text.begin(), text.end()}, kModNotModule});
  std::vector<uint8_t> xm(good.size(), 0);
  std::memcpy(xm.data(), "Extended Module: kvx", 20);
  cases.push_back({"XM", xm, kModNotModule});
  cases.push_back({"shorter than the header", {good.begin(), good.begin() + 1083}, kModNotModule});
  cases.push_back({"cut in the patterns", {good.begin(), good.begin() + 1084 + 500}, kModDamaged});
  cases.push_back({"cut in the samples", {good.begin(), good.end() - 1}, kModDamaged});
  auto noSong = good;
  noSong[950] = 0;
  cases.push_back({"song length 0", noSong, kModDamaged});
  auto longSong = good;
  longSong[950] = 129;
  cases.push_back({"song length 129", longSong, kModDamaged});
  auto farPattern = good;
  farPattern[952 + 100] = 5;  // an unused order entry still counts: patterns 0..5 must be stored
  cases.push_back({"patterns missing", farPattern, kModDamaged});
  auto badOrder = good;
  badOrder[952] = 200;
  cases.push_back({"order 200", badOrder, kModDamaged});
  auto bigSample = good;
  bigSample[20 + 22] = 0xFF;  // sample 1 claims 130 KB
  cases.push_back({"sample longer than the file", bigSample, kModDamaged});
  auto extra = good;
  extra.resize(extra.size() + 100, 0);
  cases.push_back({"trailing bytes", extra, kModPlaying});

  for (const Case& c : cases) EXPECT_EQ(kvx::modCheck(c.file.data(), c.file.size()), c.expected) << c.what;
  EXPECT_EQ(kvx::modCheck(nullptr, 0), kModNotModule);
}

TEST_F(ModKit, SetupReportsErrorNumbersAndPlaysNothingThen) {
  writeFile("text.mod", {'h', 'e', 'l', 'l', 'o'});
  auto cut = toneMod();
  cut.resize(cut.size() - 10);
  writeFile("cut.mod", cut);
  std::vector<uint8_t> xm(3000, 0);
  std::memcpy(xm.data(), "Extended Module: ", 17);
  writeFile("song.xm", xm);
  struct Case {
    const char* file;
    uint16_t status;
  } cases[] = {{"missing.mod", kModNoFile},
               {"text.mod", kModNotModule},
               {"song.xm", kModNotModule},
               {"cut.mod", kModDamaged},
               {".", kModNoFile}};
  for (const Case& c : cases) {
    EXPECT_EQ(setup(c.file), c.status) << c.file;
    EXPECT_FALSE(kvx::modPlaying()) << c.file;
    EXPECT_TRUE(silent(render(0.05))) << c.file;
  }
}

TEST_F(ModKit, SecondSetupFailsWhileASongPlaysAndWorksAfterStop) {
  writeFile("a.mod", toneMod());
  ASSERT_EQ(setup("a.mod"), kModPlaying);
  EXPECT_EQ(setup("a.mod"), kModBusy);
  EXPECT_GT(rms(render(0.2)), 0.05) << "the first song plays on";
  MODSTOP();
  EXPECT_FALSE(kvx::modPlaying());
  EXPECT_EQ(setup("A.MOD"), kModPlaying) << "names are matched without regard to case";
}

TEST_F(ModKit, ASongThatHasEndedNoLongerBlocksTheNext) {
  writeFile("once.mod", toneThenSilenceMod());  // 0.96 s
  writeFile("tone.mod", toneMod());
  ASSERT_EQ(setup("once.mod", 0), kModPlaying);
  render(0.5);
  EXPECT_TRUE(kvx::modPlaying());
  EXPECT_EQ(setup("tone.mod"), kModBusy);
  render(1.0);
  EXPECT_FALSE(kvx::modPlaying()) << "the song has played to its end";
  EXPECT_EQ(setup("tone.mod"), kModPlaying) << "no MODSTOP needed";
  EXPECT_GT(rms(render(0.2)), 0.1);
  MODSTOP();
  ASSERT_EQ(setup("once.mod", kModPlayLoop), kModPlaying);
  render(1.5);
  EXPECT_TRUE(kvx::modPlaying()) << "play mode 4 never ends";
  EXPECT_EQ(setup("tone.mod"), kModBusy);
}

TEST_F(ModKit, StopWithNothingPlayingDoesNothing) {
  MODSTOP();
  STOPIT();
  EXPECT_FALSE(kvx::modPlaying());
  EXPECT_TRUE(silent(render(0.1)));
}

TEST_F(ModKit, VolumeScalesTheCaptureAndZeroIsSilence) {
  writeFile("a.mod", toneMod(modgen::sine()));
  auto levelAt = [](uint16_t v) {
    MODVOLUME(v, v, v, v);
    EXPECT_EQ(setup("a.mod"), kModPlaying);
    double level = rms(render(0.5), 0.1);
    kvx::modReset();
    return level;
  };
  const double full = levelAt(250), mid = levelAt(120), off = levelAt(0);
  EXPECT_GT(full, 0.1);
  EXPECT_NEAR(mid / full, 120.0 / 250.0, 0.05);
  EXPECT_EQ(off, 0.0);
  EXPECT_NEAR(levelAt(256 + 250), full, 1e-9) << "only the low byte counts";
}

TEST_F(ModKit, VolumeChangesAtOnceWhileASongPlays) {
  writeFile("a.mod", toneMod(modgen::sine()));
  MODVOLUME(250, 250, 250, 250);
  ASSERT_EQ(setup("a.mod"), kModPlaying);
  const double before = rms(render(0.3), 0.1);
  MODVOLUME(120, 120, 120, 120);
  const double after = rms(render(0.3), 0.05);
  EXPECT_NEAR(after / before, 120.0 / 250.0, 0.05);
}

// Every volume 0..255 gives its own level, v / 255 of the full one, from the
// first frames mixed after MODVOLUME: each 1/70 s piece is compared with the
// same piece of the song at full volume.
TEST_F(ModKit, EveryVolumeIsProportionalAndHeardAtOnce) {
  writeFile("a.mod", toneMod(modgen::sine()));
  constexpr size_t kPiece = kRate / 70;
  constexpr size_t kSettle = 12;  // the resampler's two frames at 9000 Hz
  ASSERT_EQ(setup("a.mod"), kModPlaying);
  const Capture full = renderFrames(256 * kPiece);
  kvx::modReset();
  ASSERT_EQ(setup("a.mod"), kModPlaying);
  double previous = -1;
  for (int v = 0; v < 256; ++v) {
    MODVOLUME(uint16_t(v), uint16_t(v), uint16_t(v), uint16_t(v));
    const Capture c = renderFrames(kPiece);
    double worst = 0, sum = 0, fullSum = 0;
    for (size_t i = 2 * kSettle; i < 2 * kPiece; ++i) {
      const double ref = full.s[2 * kPiece * size_t(v) + i];
      worst = std::max(worst, std::abs(c.s[i] - ref * v / 255.0));
      sum += double(c.s[i]) * c.s[i];
      fullSum += ref * ref;
    }
    EXPECT_LE(worst, 2.0) << "volume " << v;
    const double level = std::sqrt(sum / fullSum);
    EXPECT_GT(level, previous) << "volume " << v;
    EXPECT_NEAR(level, v / 255.0, 0.002) << "volume " << v;
    previous = level;
  }
}

TEST_F(ModKit, ChannelVolumesAreSeparate) {
  writeFile("a.mod", toneMod(modgen::sine()));
  MODVOLUME(255, 0, 0, 0);
  ASSERT_EQ(setup("a.mod"), kModPlaying);
  Capture c = render(0.3);
  const double one = rms(c, 0.1, 1, 0) + rms(c, 0.1, 1, 1);
  kvx::modReset();
  MODVOLUME(255, 255, 255, 255);
  ASSERT_EQ(setup("a.mod"), kModPlaying);
  c = render(0.3);
  const double four = rms(c, 0.1, 1, 0) + rms(c, 0.1, 1, 1);
  EXPECT_GT(one, 0.01);
  EXPECT_NEAR(four / one, 4.0, 0.2) << "the four channels play the same tone in phase";
  // Each value reaches its own channel: channels 1 and 4 lean left, 2 and 3 right.
  for (int ch = 0; ch < 4; ++ch) {
    uint16_t v[4] = {0, 0, 0, 0};
    v[ch] = 255;
    MODVOLUME(v[0], v[1], v[2], v[3]);
    c = render(0.1);
    const bool left = ch == 0 || ch == 3;
    EXPECT_GT(rms(c, 0.02, 1, left ? 0 : 1), rms(c, 0.02, 1, left ? 1 : 0) * 1.2) << "channel " << ch + 1;
  }
}

// Volumes set while a song plays, from all equal to apart and back: after
// the change the song sounds as if it had played with the new volumes from
// its start. Each channel plays its own run of notes, so a channel out of
// step shows.
TEST_F(ModKit, ChannelsStayInStepThroughEqualAndSeparateVolumes) {
  modgen::Mod m;
  m.samples = {modgen::square(), modgen::sine(32), modgen::square(16, 90), modgen::sine(64, 80.0)};
  modgen::Pattern p{};
  const uint16_t periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
  for (int row = 0; row < 64; ++row)
    for (int c = 0; c < 4; ++c)
      if ((row + c) % (c + 1) == 0)
        p[size_t(row) * 4 + size_t(c)] = {uint8_t(c + 1), periods[(row * (c + 3)) % 8], 0, 0};
  m.patterns = {p};
  m.orders = {0};
  writeFile("notes.mod", modgen::build(m));
  struct Case {
    uint16_t rate;
    std::array<uint16_t, 4> first, then;
  };
  const std::array<uint16_t, 4> all{200, 200, 200, 200}, second{0, 255, 0, 0}, mixed{90, 0, 255, 40};
  const Case cases[] = {
      {9000, all, second},  {9000, second, all}, {9000, all, mixed},  {9000, mixed, all},
      {22050, all, second}, {44100, all, mixed}, {8000, all, second}, {48000, mixed, all},
  };
  auto play = [](uint16_t rate, const std::array<uint16_t, 4>& v) {
    kvx::modReset();
    MODVOLUME(v[0], v[1], v[2], v[3]);
    uint16_t status = 0;
    MODINIT();
    MODSETUP("notes.mod", kModPlayLoop, 0, rate, kModDeviceCard, status);
    EXPECT_EQ(status, kModPlaying);
  };
  constexpr size_t kBefore = kRate * 7 / 10, kAfter = kRate * 8 / 10,
                   kSettle = 12;  // the resampler's two frames
  for (const Case& c : cases) {
    play(c.rate, c.then);
    const Capture whole = renderFrames(kBefore + kAfter);
    play(c.rate, c.first);
    (void)renderFrames(kBefore);
    MODVOLUME(c.then[0], c.then[1], c.then[2], c.then[3]);
    const Capture after = renderFrames(kAfter);
    int worst = 0;
    double level = 0;
    for (size_t i = 2 * kSettle; i < after.s.size(); ++i) {
      worst = std::max(worst, std::abs(after.s[i] - whole.s[2 * kBefore + i]));
      level += std::abs(after.s[i]);
    }
    EXPECT_LE(worst, 1) << "rate " << c.rate << ", volumes " << c.first[0] << " then " << c.then[0];
    EXPECT_GT(level, 1000.0) << "rate " << c.rate;
  }
}

TEST_F(ModKit, SwitchingSongsKeepsTheVolumeLastSet) {
  writeFile("funkychs.mod", toneMod(modgen::sine()));
  writeFile("quorbeas.mod", toneMod(modgen::sine(32)));
  PLAYITA(250, 7);
  const double loud = rms(render(0.3), 0.1);
  MODVOLUME(120, 120, 120, 120);
  STOPIT();
  // The kit keeps the volumes for the next song even without a MODVOLUME.
  MODINIT();
  uint16_t status = 1;
  MODSETUP("quorbeas.mod", 4, 0, 9000, 7, status);
  ASSERT_EQ(status, kModPlaying);
  const double quiet = rms(render(0.3), 0.1);
  EXPECT_NEAR(quiet / loud, 120.0 / 250.0, 0.05);
  STOPIT();
  PLAYITB(120, 7);
  EXPECT_NEAR(rms(render(0.3), 0.1) / loud, 120.0 / 250.0, 0.05);
}

TEST_F(ModKit, PlayModeFourStartsAgainFromTheFirstPosition) {
  writeFile("a.mod", toneThenSilenceMod());
  ASSERT_EQ(setup("a.mod", kModPlayLoop), kModPlaying);
  const Capture c = render(3.0);
  // 0.00-0.48 tone, 0.48-0.96 quiet, 0.96-1.44 tone again, and so on.
  EXPECT_GT(rms(c, 0.05, 0.45), 0.1);
  EXPECT_LT(rms(c, 0.55, 0.9), 0.001);
  EXPECT_GT(rms(c, 1.05, 1.4), 0.1) << "the song starts again at order 0, not at the restart byte";
  EXPECT_LT(rms(c, 1.5, 1.85), 0.001);
  EXPECT_GT(rms(c, 2.0, 2.35), 0.1);
}

TEST_F(ModKit, OtherPlayModesPlayTheSongOnce) {
  writeFile("a.mod", toneThenSilenceMod());
  ASSERT_EQ(setup("a.mod", 0), kModPlaying);
  const Capture c = render(3.0);
  EXPECT_GT(rms(c, 0.05, 0.45), 0.1);
  EXPECT_LT(rms(c, 1.05, 3.0), 0.001);
}

TEST_F(ModKit, ThePcSpeakerSoundsCoarserThanTheCard) {
  writeFile("a.mod", toneMod(modgen::sine(64, 120, 32)));
  // Roughness: energy of the sample-to-sample steps against the signal's.
  auto measure = [](int16_t device, double& level) {
    EXPECT_EQ(setup("a.mod", kModPlayLoop, device), kModPlaying);
    const Capture c = render(0.5);
    kvx::modReset();
    double sig = 0, diff = 0;
    for (size_t i = 4410; i + 1 < c.frames(); ++i) {
      sig += double(c.at(i)) * c.at(i);
      diff += double(c.at(i + 1) - c.at(i)) * (c.at(i + 1) - c.at(i));
    }
    level = rms(c, 0.1);
    return diff / sig;
  };
  double cardLevel = 0, speakerLevel = 0, otherLevel = 0;
  const double card = measure(kModDeviceCard, cardLevel);
  const double speaker = measure(kModDeviceSpeaker, speakerLevel);
  const double other = measure(3, otherLevel);
  RecordProperty("roughness_card", std::to_string(card));
  RecordProperty("roughness_speaker", std::to_string(speaker));
  EXPECT_GT(speaker, card * 4) << "card " << card << ", speaker " << speaker;
  EXPECT_GT(speakerLevel, cardLevel * 0.5) << "both play at a similar level";
  EXPECT_DOUBLE_EQ(other, card) << "an unknown device number plays on the card";
}

// The pitch of channel 0 in a capture: rising zero crossings (each after the
// wave was well below zero), placed between samples, from the first to the
// last after `skip` seconds. With `whole`,
// the mean over exactly `whole` seconds from `skip` by counting crossings (for
// a tone that changes, such as an arpeggio).
double pitchHz(const Capture& c, double skip, double whole = 0) {
  const size_t from = size_t(skip * kRate);
  const size_t to = whole > 0 ? from + size_t(std::lround(whole * kRate)) : c.frames();
  double first = -1, last = -1;
  int cycles = -1;
  bool below = false;
  for (size_t i = from + 1; i < to && i < c.frames(); ++i) {
    const double a = c.at(i - 1), b = c.at(i);
    below = below || b < -1000;
    if (below && a < 0 && b >= 0) {
      below = false;
      last = double(i - 1) + a / (a - b);
      if (first < 0) first = last;
      ++cycles;
    }
  }
  if (whole > 0) return (cycles + 1) / whole;
  return cycles > 0 ? cycles * kRate / (last - first) : 0;
}

// Amiga (PAL) pitch of a period: the sample's frames a second.
double noteHz(int period) { return 7093789.2 / (2.0 * period); }

// A note held on channel 0 from row 0, looping over the whole sample, with an
// effect on every row (0 0 for none).
std::vector<uint8_t> heldNoteMod(const modgen::Sample& s, int period, uint8_t effect, uint8_t param) {
  modgen::Mod m;
  m.samples.push_back(s);
  modgen::Pattern p{};
  p[0] = {1, uint16_t(period), effect, param};
  for (int row = 1; row < 64; ++row) p[size_t(row) * 4] = {0, 0, effect, param};
  m.patterns.push_back(p);
  m.orders = {0};
  return modgen::build(m);
}

// Every note of a looped sample sounds at its period's pitch within 0.1 %,
// however short the loop (4 samples is the shortest: a loop of one word, 2
// samples, is none in a MOD) and at every mixing rate the kit takes; tones
// the rate cannot carry (above 0.4 of it) are left out.
TEST_F(ModKit, NotesOfShortLoopsSoundAtTheirPitch) {
  const int rates[] = {8000, 9000, 11025, 22050, 48000};
  const size_t loops[] = {4, 16, 32, 64, 256, 4096};
  const int periods[] = {856, 428, 254, 214, 143, 120};
  for (const int rate : rates)
    for (const size_t loop : loops)
      for (const int period : periods) {
        const double want = noteHz(period) / double(loop);
        if (want > 0.4 * rate || (loop == 4096 && period > 254)) continue;
        SCOPED_TRACE(std::to_string(rate) + " Hz, loop " + std::to_string(loop) + ", period " +
                     std::to_string(period));
        writeFile("a.mod", heldNoteMod(loop == 4 ? modgen::square(4) : modgen::sine(loop), period, 0, 0));
        uint16_t status = 0;
        MODSETUP("a.mod", kModPlayLoop, 0, uint16_t(rate), kModDeviceCard, status);
        ASSERT_EQ(status, kModPlaying);
        const double got = pitchHz(render(loop == 4096 ? 2.2 : 0.6), 0.1);
        kvx::modReset();
        EXPECT_NEAR(got / want, 1.0, 0.001) << "want " << want << " Hz, got " << got << " Hz";
      }
  // The rate keeps its meaning for the bandwidth: a tone above half the rate
  // is not heard.
  auto level = [](int rate) {
    writeFile("a.mod", heldNoteMod(modgen::square(4), 143, 0, 0));  // 6201 Hz
    uint16_t status = 0;
    MODSETUP("a.mod", kModPlayLoop, 0, uint16_t(rate), kModDeviceCard, status);
    const double r = rms(render(0.4), 0.1);
    kvx::modReset();
    return r;
  };
  const double wide = level(48000), narrow = level(9000);
  EXPECT_GT(wide, 0.05);
  EXPECT_LT(narrow, wide * 0.05) << "48000 Hz: " << wide << ", 9000 Hz: " << narrow;
  // An arpeggio of an octave (effect 0 C0): each row of six ticks plays the
  // note, its octave, the note twice, its octave and the note: 4/3 of its
  // pitch on the mean, measured over 50 rows.
  for (const int rate : {9000, 48000}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz, arpeggio");
    writeFile("a.mod", heldNoteMod(modgen::sine(32), 428, 0, 0xC0));
    uint16_t status = 0;
    MODSETUP("a.mod", kModPlayLoop, 0, uint16_t(rate), kModDeviceCard, status);
    ASSERT_EQ(status, kModPlaying);
    const double want = noteHz(428) / 32 * 4 / 3, got = pitchHz(render(6.5), 0.2, 6.0);
    kvx::modReset();
    EXPECT_NEAR(got / want, 1.0, 0.001) << "want " << want << " Hz, got " << got << " Hz";
  }
}

TEST_F(ModKit, StereoIsMildNeverHardPanned) {
  modgen::Mod m = modgen::steadyTone(modgen::sine(), 1);  // channel 1 only: hard left on the Amiga
  writeFile("a.mod", modgen::build(m));
  ASSERT_EQ(setup("a.mod"), kModPlaying);
  const Capture c = render(0.4);
  const double left = rms(c, 0.1, 0.4, 0), right = rms(c, 0.1, 0.4, 1);
  EXPECT_GT(left, 0.01);
  EXPECT_GT(right, left * 0.4) << "left " << left << ", right " << right;
  kvx::modReset();
  ASSERT_EQ(setup("a.mod", kModPlayLoop, kModDeviceSpeaker), kModPlaying);
  const Capture mono = render(0.2);
  for (size_t i = 0; i < mono.frames(); ++i) ASSERT_EQ(mono.at(i, 0), mono.at(i, 1));
}

TEST_F(ModKit, StopFadesOutWithoutAClick) {
  writeFile("a.mod", toneMod());
  ASSERT_EQ(setup("a.mod"), kModPlaying);
  const Capture playing = render(0.3);
  int maxStep = 0;
  for (size_t i = 1; i < playing.frames(); ++i)
    maxStep = std::max(maxStep, std::abs(playing.at(i) - playing.at(i - 1)));
  MODSTOP();
  const Capture after = render(0.05);
  EXPECT_LE(std::abs(after.at(0) - playing.at(playing.frames() - 1)), maxStep);
  for (size_t i = 1; i < after.frames(); ++i)
    ASSERT_LE(std::abs(after.at(i) - after.at(i - 1)), maxStep) << i;
  EXPECT_TRUE(silent(renderFrames(1000))) << "silent once the fade is over";
}

TEST_F(ModKit, TheMixDoesNotDependOnTheBufferSize) {
  writeFile("a.mod", toneThenSilenceMod());
  ASSERT_EQ(setup("a.mod"), kModPlaying);
  const Capture whole = render(1.0);
  kvx::modReset();
  ASSERT_EQ(setup("a.mod"), kModPlaying);
  Capture pieces;
  const size_t sizes[] = {11, 37, 1, 1001, 513, 4096, 10037};
  for (size_t i = 0; pieces.frames() < whole.frames(); ++i) {
    const size_t n = std::min(sizes[i % 7], whole.frames() - pieces.frames());
    const Capture part = renderFrames(n);
    pieces.s.insert(pieces.s.end(), part.s.begin(), part.s.end());
  }
  EXPECT_EQ(pieces.s, whole.s);
}

TEST_F(ModKit, MissingOrDamagedSongsLeaveTheMagazineSilent) {
  PLAYITA(250, 7);
  EXPECT_TRUE(silent(render(0.1)));
  auto cut = toneMod();
  cut.resize(1084);
  writeFile("quorbeas.mod", cut);
  STOPIT();
  PLAYITB(250, 7);
  EXPECT_FALSE(kvx::modPlaying());
  EXPECT_TRUE(silent(render(0.1)));
  writeFile("funkychs.mod", toneMod());
  STOPIT();
  PLAYITA(250, 0);
  EXPECT_GT(rms(render(0.2)), 0.05);
}

// The resampler both kits play through: a straight line between the two
// source frames at the phase, the frames passed per output frame, and a
// fade that is silent after the given number of output frames.
TEST(Resampler, InterpolatesStepsAndFades) {
  kvx::Resampler<1> r;
  r.setRate(kvx::kAudioRateHz / 4);  // a source frame every four output frames
  r.s0[0] = 0.0f;
  r.s1[0] = 1.0f;
  std::vector<float> out;
  std::vector<uint32_t> passed;
  for (int i = 0; i < 8; ++i) {
    out.push_back(r.at(0));
    passed.push_back(r.advance());
    for (uint32_t n = passed.back(); n > 0; --n) {
      r.shift();
      r.s1[0] = r.s0[0] + 1.0f;
    }
  }
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f}));
  EXPECT_EQ(passed, (std::vector<uint32_t>{0, 0, 0, 1, 0, 0, 0, 1}));

  r.setRate(3 * kvx::kAudioRateHz);
  EXPECT_EQ(r.advance(), 3u) << "a faster source passes several frames at once";

  EXPECT_TRUE(r.fadeOn(4.0f)) << "no fade until one is asked for";
  EXPECT_EQ(r.gain, 1.0f);
  r.fading = true;
  std::vector<bool> playing;
  for (int i = 0; i < 5; ++i) playing.push_back(r.fadeOn(4.0f));
  EXPECT_EQ(playing, (std::vector<bool>{true, true, true, false, false}));
}

// ---- The kit's state, reset in one call ---------------------------------------

namespace {

// What a piece of the magazine showed and heard, and what it read back.
struct PieceRun {
  std::vector<uint32_t> early;  // the frame shown before the pointer was set up
  std::vector<uint32_t> frame;  // the last frame the host was shown
  int frames = 0;
  int displayOpens = 0;
  uint64_t clockUs = 0;
  int firstKey = -1;
  uint16_t mouseX = 0, mouseY = 0, buttons = 0;
  int nextRandom = 0;
  std::vector<int16_t> music;
  bool operator==(const PieceRun&) const = default;
};

// The main screen's beginnings: mode, palette, a window in the generator's
// colours, the pointer, the first song, keys and a held button arriving
// over a few retraces; one key is read. Keys, the pointer, the palette, the
// song and the clock are left as they are.
PieceRun magazinePiece(kvxtest::TestHost& h) {
  static const uint8_t kArrow[14] = {0x02, 0x07, 0x0F, 0x1F, 0x3F, 0x0C, 0x18, 0x30};
  kvx::setHost(&h);
  h.text("abc");
  h.mouse(120, 80, 1);
  X_SET_MODE(0, 640);
  uint8_t ramp[48];
  for (int i = 0; i < 48; ++i) ramp[i] = static_cast<uint8_t>(i + i / 3);
  X_PUT_PAL_RAW(ramp, 16, 16);
  const auto paper = static_cast<uint8_t>(kvx::crtRandBelow(256));
  const auto ink = static_cast<uint8_t>(kvx::crtRandBelow(256));
  X_RECT_FILL(20, 20, 200, 120, 0, paper);
  X_BGPRINTF(28, 28, 0, ink, paper, "KVX");
  X_WAIT_RETRACE();
  const std::vector<uint32_t> early = h.lastFrame();
  X_MOUSE_INIT();
  X_DEFINE_MOUSE_CURSOR(kArrow, 15);
  X_SHOW_MOUSE();
  PLAYITA(200, 7);
  for (int i = 0; i < 6; ++i) X_WAIT_RETRACE();
  PieceRun r;
  r.early = early;
  r.firstKey = getch();
  r.frame = h.lastFrame();
  r.frames = h.frames();
  r.displayOpens = h.displayOpens();
  r.clockUs = kvx::machineUs();
  r.mouseX = MOUSEX;
  r.mouseY = MOUSEY;
  r.buttons = MOUSEBUTTONSTATUS;
  r.nextRandom = kvx::crtRand();
  r.music = renderFrames(4096).s;
  return r;
}

// A new note on every row, one row per tick: no two stretches of the song
// sound alike, so where it stands shows in what is heard.
std::vector<uint8_t> scaleMod() {
  modgen::Mod m;
  m.samples.push_back(modgen::square());
  modgen::Pattern p{};
  for (int row = 0; row < 64; ++row) p[row * 4] = {1, uint16_t(200 + 9 * row), 0, 0};
  p[0].effect = 0xF;  // speed 1
  p[0].param = 1;
  m.patterns = {p};
  m.orders = {0};
  return modgen::build(m);
}

class KitState : public SoundTest {};

}  // namespace

TEST_F(KitState, ResetMakesTheNextRunEqualTheFirst) {
  writeFile("funkychs.mod", scaleMod());
  fs::create_directory("elsewhere");
  kvxtest::TestHost first, again, fresh;
  const PieceRun a = magazinePiece(first);
  ASSERT_EQ(a.firstKey, 'a');
  ASSERT_EQ(a.buttons, 1);
  ASSERT_GT(rms({a.music}), 0.05) << "the song plays";
  // More left behind: a folder where the song is not, and run again as is.
  kvx::dosSetFolder((dir_ / "elsewhere").string());
  const PieceRun b = magazinePiece(again);
  EXPECT_FALSE(b == a) << "the piece depends on what runs before it";
  kvx::kit().reset();
  const PieceRun c = magazinePiece(fresh);
  EXPECT_TRUE(c.early == a.early);
  EXPECT_TRUE(c.frame == a.frame);
  EXPECT_EQ(c.frames, a.frames);
  EXPECT_EQ(c.displayOpens, a.displayOpens);
  EXPECT_EQ(c.clockUs, a.clockUs);
  EXPECT_EQ(c.firstKey, a.firstKey);
  EXPECT_EQ(c.mouseX, a.mouseX);
  EXPECT_EQ(c.mouseY, a.mouseY);
  EXPECT_EQ(c.buttons, a.buttons);
  EXPECT_EQ(c.nextRandom, a.nextRandom);
  EXPECT_TRUE(c.music == a.music);
}
