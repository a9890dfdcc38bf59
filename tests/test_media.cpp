// The issue's pictures and songs as the build makes them: every picture
// decodes, fits its slot in kvx-mag.dat and sits there at its distance; the
// screen palette keeps the windows' colour pairs readable; both songs load in
// libxmp and libopenmpt and play for at least 90 seconds before looping to
// their start.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <unistd.h>
#include <xmp.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "issue_one.h"
#include "kvxtest.h"
#include "png_read.h"

namespace {

// KVX_BINARY_DIR must be a string literal, because it is joined to the text after it at compile
// time. The trailing slash lets the tests append a bare file name.
const std::string kPictures = KVX_BINARY_DIR "/content/pictures/";
const std::string kIssue = KVX_BINARY_DIR "/issue/";

// Test ok before using the rest: a failed read leaves the sizes 0, the pixels empty and the
// palette black.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::array<std::array<uint8_t, 3>, 256> palette{};
  bool ok = false;
};

// An 8-bit palette-indexed picture; not ok for any other.
Picture readPng(const std::string& path) {
  Picture pic;
  kvx::PngPicture p;
  std::string error;
  if (!kvx::readPng(path, p, error) || !p.indexed || p.bitDepth != 8) return pic;
  pic.width = p.width;
  pic.height = p.height;
  // Only the pixel vector is moved out, so p.palette can still be read below.
  pic.pixels = std::move(p.pixels);
  // The source palette is a flat run of RGB triplets: colour 17 comes from bytes 51, 52 and 53.
  for (size_t i = 0; i < pic.palette.size(); ++i)
    pic.palette[i] = {p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
  pic.ok = true;
  return pic;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Encoded size with runs kept inside their lines (the larger, safe figure).
size_t pcxSize(const std::vector<uint8_t>& px, int width) {
  size_t bytes = 0;
  for (size_t i = 0; i < px.size();) {
    // The end of the line that holds pixel i, so a run cannot cross into the next one. With width
    // 320 and i = 700, 700 / 320 + 1 = 3 and the run stops at 960 at the latest.
    size_t end = (i / width + 1) * width, j = i + 1;
    while (j < end && px[j] == px[i]) ++j;
    // A count byte has six bits for the length, so long runs are split into pieces of at most 63.
    // A flat line of 320 pixels becomes five pieces of 63 and one of 5, 12 bytes in all.
    for (size_t left = j - i; left > 0;) {
      size_t n = std::min<size_t>(left, 63);
      // A lone pixel below 192 is stored as itself. From 192 up it would be read as a count, so it
      // needs a count byte of its own.
      bytes += (n == 1 && px[i] < 192) ? 1 : 2;
      left -= n;
    }
    i = j;
  }
  // Header, pixel data, palette marker and 256 RGB triplets. A 320x200 picture in one flat colour
  // takes 128 + 200 * 12 + 769 = 3297 bytes.
  return 128 + bytes + 1 + 768;
}

// The colour as the screen shows it: 8-bit palette value cut to the DAC's
// 6 bits and spread back over 0..255.
double luminance(const std::array<uint8_t, 3>& c) {
  double sum = 0;
  const double weight[3] = {0.2126, 0.7152, 0.0722};
  for (int k = 0; k < 3; ++k) {
    // The shift leaves 0..63, so 200 becomes 50 and v is 50 / 63, about 0.79. Values that differ
    // only in their low two bits count as the same colour.
    double v = (c[k] >> 2) * 255.0 / 63.0 / 255.0;
    // Undoes the sRGB curve, because the weights apply to linear light.
    v = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    sum += weight[k] * v;
  }
  return sum;
}

// The order of a and b does not matter. The result runs from 1 for equal colours to 1.05 / 0.05 =
// 21 for white on black; the 0.05 also keeps black from dividing by zero.
double contrast(const Picture& p, int a, int b) {
  double la = luminance(p.palette[a]), lb = luminance(p.palette[b]);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Slot {
  const char* name;
  long distance;  // from the end of kvx-mag.dat
  size_t size;    // room up to the next picture (or the end)
};
// The slots lie back to back: each distance less its size is the next distance (160290 - 12400 =
// 147890), and the last one ends at 0, the end of the file. Changing one size therefore means
// changing distances too.
constexpr Slot kSlots[] = {{"closing", 160290, 12400},
                           {"intro1", 147890, 50516},
                           {"intro2", 97374, 56042},
                           {"background", 41332, 41332}};

class PictureSlots : public ::testing::TestWithParam<Slot> {};

TEST_P(PictureSlots, DecodesAndFitsItsSlot) {
  const Slot& s = GetParam();
  Picture pic = readPng(kPictures + s.name + ".png");
  ASSERT_TRUE(pic.ok) << s.name;
  EXPECT_EQ(pic.width, 320);
  EXPECT_EQ(pic.height, 200);
  EXPECT_LE(pcxSize(pic.pixels, pic.width), s.size) << s.name;
}

// The picture file holds each picture at its distance: decoding from there
// gives the PNG's pixels and palette back, and the picture ends inside its slot.
TEST_P(PictureSlots, SitsAtItsDistanceInThePictureFile) {
  const Slot& s = GetParam();
  std::vector<uint8_t> dat = readFile(kIssue + "kvx-mag.dat");
  // Fatal on purpose: the offsets below are subtracted from this size, and with a shorter file the
  // unsigned result could wrap around.
  ASSERT_EQ(dat.size(), 160290u);
  Picture pic = readPng(kPictures + s.name + ".png");
  ASSERT_TRUE(pic.ok);
  // Turns the distance from the end into an offset from the start. For intro2 that is 160290 -
  // 97374 = 62916, and its slot ends at 118958.
  size_t at = dat.size() - s.distance, end = at + s.size;
  EXPECT_EQ(dat[at], 10) << "PCX signature";
  size_t i = at + 128;
  std::vector<uint8_t> px;
  // Stops at a full screen of 320 * 200 pixels or at the slot's end, so a picture that is too long
  // is not completed with its neighbour's bytes.
  while (px.size() < 64000 && i < end) {
    uint8_t b = dat[i++];
    if (b >= 192) {
      // A count byte in the slot's last place would take its colour from beyond the slot.
      ASSERT_LT(i, end);
      // The low six bits are the run length: 197 followed by 7 adds five pixels of colour 7.
      px.insert(px.end(), b - 192, dat[i++]);
    } else {
      px.push_back(b);
    }
  }
  ASSERT_GE(px.size(), 64000u) << s.name << " runs past its slot";
  // The last run may overshoot 64000, since the loop tests the size only between runs. The surplus
  // is cut before the comparison.
  px.resize(64000);
  EXPECT_EQ(px, pic.pixels) << s.name;
  // 769 is the marker byte plus 768 palette bytes; checking it first keeps the reads below inside
  // the slot.
  ASSERT_LE(i + 769, end) << s.name << " palette past its slot";
  EXPECT_EQ(dat[i], 12) << "palette marker";
  for (int c = 0; c < 256; ++c)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(dat[i + 1 + 3 * c + k], pic.palette[c][k]) << s.name << " colour " << c;
}

INSTANTIATE_TEST_SUITE_P(Issue, PictureSlots, ::testing::ValuesIn(kSlots),
                         [](const auto& slot) { return std::string(slot.param.name); });

// Text needs 4.5:1, the sliders' indicator against its groove 3:1.
struct Pair {
  // Both are palette indices, not colours; the ratio depends on the palette of the picture they
  // are checked against.
  int fg, bg;
  double minimum;
  const char* use;
};
constexpr Pair kWindowPairs[] = {
    {15, 63, 4.5, "active title text on its bar"},
    {10, 58, 4.5, "inactive title text on its bar"},
    {15, 0, 4.5, "menu labels, marker, default scroller text"},
    {1, 2, 4.5, "article title, active"},
    {252, 253, 4.5, "article title, inactive"},
    {1, 85, 4.5, "article text on its page"},
    {1, 47, 4.5, "demonstration label"},
    {25, 0, 3.0, "first slider: indicator on groove"},
    {47, 36, 3.0, "second slider: indicator on groove"},
};

TEST(ScreenPalette, EveryWindowColourPairIsReadable) {
  Picture bg = readPng(kPictures + "background.png");
  ASSERT_TRUE(bg.ok);
  for (const Pair& p : kWindowPairs)
    EXPECT_GE(contrast(bg, p.fg, p.bg), p.minimum) << p.use << ": " << p.fg << " on " << p.bg;
}

TEST(IntroPictures, CaptionsReadableAndArtAboveTheCaptionStrip) {
  for (const char* name : {"intro1", "intro2"}) {
    Picture pic = readPng(kPictures + name + ".png");
    ASSERT_TRUE(pic.ok) << name;
    EXPECT_GE(contrast(pic, 15, 0), 7.0) << name << ": speaker-mode captions";
    // The screen's rows 180..199 (picture rows 179 up) are blanked in
    // speaker mode: the picture's own words must stay above them, so the
    // strip holds no bright text colours, only the picture's dark ground.
    double brightest = 0;
    // Starts at pixel 179 * 320 = 57280 and takes the brightest colour actually used there; unused
    // palette entries do not count.
    for (int y = 179; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        brightest = std::max(brightest, luminance(pic.palette[pic.pixels[y * 320 + x]]));
    // A grey of 120 still passes at about 0.19, while 124 fails at about 0.21.
    EXPECT_LT(brightest, 0.2) << name;
  }
}

// The words of a picture's `text` lines, and of captions, in lower case with
// only letters, digits and single spaces, so "Brain." and "brain" match.
std::string plainWords(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (c == ' ' && !out.empty() && out.back() != ' ')
      out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// In speaker mode the captions stand under the intro pictures: a picture
// that says its caption's words shows them twice.
TEST(IntroPictures, OwnWordsDifferFromTheirCaptions) {
  struct Case {
    const char* scene;
    std::vector<const kvx::issueOne::Caption*> captions;
  } cases[] = {
      {"intro1", {&kvx::issueOne::kFirstCaptions[0]}},
      {"intro2", {&kvx::issueOne::kSecondCaptions[0], &kvx::issueOne::kSecondCaptions[1]}},
  };
  for (const Case& c : cases) {
    std::ifstream in(std::string(KVX_SOURCE_DIR "/content/pictures/") + c.scene + ".pic");
    ASSERT_TRUE(in) << c.scene;
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);) {
      const size_t open = line.find('"'), close = line.rfind('"');
      if (line.rfind("text ", 0) == 0 && open != close)
        words.push_back(plainWords(line.substr(open + 1, close - open - 1)));
    }
    ASSERT_FALSE(words.empty()) << c.scene << " has words of its own";
    for (const kvx::issueOne::Caption* caption : c.captions) {
      const std::string said = plainWords(caption->text);
      for (const std::string& w : words)
        EXPECT_EQ(w.find(said), std::string::npos)
            << c.scene << ": the picture says \"" << w << "\", its caption \"" << said << "\"";
    }
  }
}

TEST(ClosingPicture, MostlyColourZeroWithBrightStars) {
  Picture pic = readPng(kPictures + "closing.png");
  ASSERT_TRUE(pic.ok);
  size_t zero = 0;
  for (uint8_t c : pic.pixels) zero += c == 0;
  // For 64000 pixels the bound is 38400, and colour 0 must cover more than that.
  EXPECT_GT(zero, pic.pixels.size() * 6 / 10);
  EXPECT_GT(luminance(pic.palette[17]), 0.7) << "star colour";
  // Also bounds the ground: with a star at luminance 0.7, colour 0 has to stay below 0.75 / 12 -
  // 0.05 = 0.0125.
  EXPECT_GT(contrast(pic, 17, 0), 12.0);
}

class Songs : public ::testing::TestWithParam<const char*> {};

TEST_P(Songs, LoadInLibxmpAndPlayAtLeast90SecondsThenLoopToTheStart) {
  std::string path = kIssue + GetParam();
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module(ctx, const_cast<char*>(path.c_str())), 0) << path;
  xmp_module_info mi;
  xmp_get_module_info(ctx, &mi);
  EXPECT_EQ(mi.mod->chn, 4);
  EXPECT_EQ(mi.mod->ins, 31);
  ASSERT_EQ(xmp_start_player(ctx, 9000, XMP_FORMAT_MONO), 0);
  xmp_frame_info fi;
  xmp_get_frame_info(ctx, &fi);
  // total_time is in milliseconds. This is the library's own estimate; the loop below measures the
  // length again by playing.
  EXPECT_GE(fi.total_time, 90000);
  // Render until the player wraps around: it must come back at position 0,
  // and never clip on the way.
  double seconds = 0;
  int peak = 0;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    // Leaves before the repeated frame is counted, so seconds and peak cover one pass only, and fi
    // still holds the position the song jumped to for the check after the loop.
    if (fi.loop_count > 0) break;
    const int16_t* s = static_cast<const int16_t*>(fi.buffer);
    // buffer_size is in bytes and the samples are 16-bit, hence the halving. Widening to int first
    // lets -32768 become 32768, which then fails the peak check.
    for (int i = 0; i < fi.buffer_size / 2; ++i) peak = std::max(peak, std::abs(int{s[i]}));
    // frame_time is in microseconds.
    seconds += fi.frame_time / 1e6;
    ASSERT_LT(seconds, 600.0) << "never loops";
  }
  EXPECT_GE(seconds, 90.0);
  EXPECT_EQ(fi.pos, 0) << "loops to its first position";
  EXPECT_LT(peak, 32767);
  // Teardown runs in reverse order of setup: player, module, context.
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

// Log callback for libopenmpt: user is the vector handed over beside it, and each message is
// copied into it as a string.
void collect(const char* message, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(message ? message : "");
}

TEST_P(Songs, LoadInLibopenmptWithoutWarnings) {
  std::vector<uint8_t> data = readFile(kIssue + GetParam());
  ASSERT_FALSE(data.empty());
  std::vector<std::string> log;
  int error = 0;
  const char* message = nullptr;
  openmpt_module* mod = openmpt_module_create_from_memory2(data.data(), data.size(), collect, &log, nullptr,
                                                           nullptr, &error, &message, nullptr);
  ASSERT_NE(mod, nullptr) << (message ? message : "");
  // Any log line fails the test, even when the module loaded. ADD_FAILURE does not stop the test,
  // so all the lines are reported.
  for (const std::string& line : log) ADD_FAILURE() << "libopenmpt says: " << line;
  EXPECT_EQ(openmpt_module_get_num_channels(mod), 4);
  EXPECT_GE(openmpt_module_get_duration_seconds(mod), 90.0);
  openmpt_module_destroy(mod);
  openmpt_free_string(message);
}

INSTANTIATE_TEST_SUITE_P(Issue, Songs, ::testing::Values("funkychs.mod", "quorbeas.mod"),
                         [](const auto& song) {
                           // Drops the extension, because a dot is not allowed in a test name:
                           // "funkychs.mod" becomes "funkychs".
                           std::string n = song.param;
                           return n.substr(0, n.find('.'));
                         });

// The tools behind the build refuse bad sources with a message and a
// failing status, so a broken picture or song stops the build.
struct ToolRun {
  // The raw value from std::system, not the exit code: compare it only with zero.
  int status;
  std::string output;
};

ToolRun runTool(const std::string& tool, const std::string& source, const std::string& ext,
                const std::string& args) {
  static int serial = 0;
  // Each test runs in its own process under ctest: the process id keeps
  // parallel runs apart.
  std::string base =
      ::testing::TempDir() + "media_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
  { std::ofstream(base + ext) << source; }
  std::vector<std::string> argv;
  if (!args.empty()) argv.push_back(args);
  argv.push_back(base + ext);
  argv.push_back(base + ".out");
  const int status =
      kvxtest::run(std::string(KVX_BINARY_DIR "/") + tool, argv, "", base + ".log", base + ".log");
  std::ifstream log(base + ".log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  return {status, text};
}

// A valid instrument line, so that a case fails because of what is appended to it.
const std::string kSongHead = "instrument 1 \"beep\" wave=square harmonics=5 sustain=0.5 loop=yes\n";

struct BadSource {
  const char* what;
  std::string text;
  // Text that must occur somewhere in the tool's output; it need not be the whole message.
  const char* says;
};

TEST(MkmodTool, RefusesBrokenSongsWithTheLine) {
  const BadSource cases[] = {
      {"note beyond B-3", kSongHead + "track t instrument=1\nC-4\nend\n", "bad note"},
      {"track of 3 rows", kSongHead + "track t instrument=1\nC-2 . .\nend\n", "part of 64"},
      {"note without instrument", "track t\nC-2\nend\n", "no instrument"},
      {"transposed out of range",
       kSongHead + "track t instrument=1\nB-3\nend\npattern p t+2 - - -\norder p\n", "outside"},
      {"unknown track", kSongHead + "pattern p nothing - - -\norder p\n", "no track"},
      {"unknown pattern", kSongHead + "order p\n", "no pattern"},
      {"track without end", kSongHead + "track t instrument=1\nC-2\n", "no end"},
      {"empty order", kSongHead, "order list is empty"},
      {"bad effect", kSongHead + "track t instrument=1\nC-2:4G1\nend\n", "bad effect"},
      {"unknown line", kSongHead + "volume 3\n", "cannot read"},
  };
  for (const BadSource& c : cases) {
    ToolRun r = runTool("mkmod", c.text, ".song", "");
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << ": " << r.output;
    // The source is written with the extension .song, so a message of the form path:line contains
    // this text.
    EXPECT_NE(r.output.find(".song:"), std::string::npos) << c.what << " names no line: " << r.output;
  }
}

TEST(MkmodTool, HoldsAbsurdInstrumentSizesToWhatAModuleTakes) {
  ToolRun r = runTool("mkmod",
                      "instrument 1 \"x\" wave=saw length=1e9 cycle=99999 harmonics=99999\n"
                      "instrument 2 \"k\" wave=kick length=1e9\n"
                      "track t instrument=1\nC-2 C-2/2\nend\npattern p t - - -\norder p\n",
                      ".song", "");
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(MkpicturesTool, RefusesAPictureThatDoesNotFitItsSlot) {
  const std::string font = KVX_SOURCE_DIR "/content/pictures/font.txt";
  ToolRun r = runTool("mkpictures", "slot 4000\nrays 160 100 120 0 1 2 0 0 320 200\n", ".pic", font);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("does not fit its slot"), std::string::npos) << r.output;
  // The counterpart to the refusal: with the same slot, flat lines pack small. By pcxSize's count,
  // 200 lines of 12 bytes plus 897 make 3297, below 4000.
  ToolRun fits = runTool("mkpictures", "slot 4000\nrect 0 0 320 100 3\n", ".pic", font);
  EXPECT_EQ(fits.status, 0) << fits.output;
}

TEST(MkpicturesTool, RefusesBrokenScenesAndSurvivesWildNumbers) {
  const std::string font = KVX_SOURCE_DIR "/content/pictures/font.txt";
  const BadSource cases[] = {
      {"unknown command", "blur 3\n", "unknown command"},
      {"colour beyond 255", "clear 300\n", "colour out of range"},
      {"unclosed quote", "text 0 0 1 15 \"oops\n", "unclosed quote"},
      {"text scale 0", "text 0 0 0 15 \"a\"\n", "scale"},
      {"point without comma", "poly 1 3 1,1 2,2\n", "not a point"},
      {"group never opened", "end 1\n", "without group"},
  };
  for (const BadSource& c : cases) {
    ToolRun r = runTool("mkpictures", c.text, ".pic", font);
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << ": " << r.output;
  }
  ToolRun wild = runTool("mkpictures",
                         "poly 1 -90000,-90000 90000,5 5,90000\nellipse 160 100 1e5 1e5 2\n"
                         "line -1e5,0 1e5,200 3 4\nfolds 10 10 0 0 50 1 3 5 6\nfloor 0 200 1 2 0 10\n",
                         ".pic", font);
  // Only the status is checked, not the drawing; a crash would make it nonzero as well.
  EXPECT_EQ(wild.status, 0) << wild.output;
}

}  // namespace
