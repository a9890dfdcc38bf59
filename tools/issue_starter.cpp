/*
 * Makes the source folder of a first issue. writeStarter is the way in: it refuses a folder that
 * already holds something, writes the texts, songs and speech that starterFiles builds in memory,
 * then has drawPicture paint the pictures on the kit's screen and save them as PNG. makeSong puts
 * a MOD together byte by byte. Names tie the parts together: the manifest text lists the same
 * paths that are written, and a picture's name selects its entries of kReservedColours.
 */
#include "issue_starter.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include "dosfile.h"
#include "png_write.h"
#include "xkit.h"

namespace fs = std::filesystem;

extern const unsigned char kStarterSpeech1[];
extern const size_t kStarterSpeech1Size;
extern const unsigned char kStarterSpeech2[];
extern const size_t kStarterSpeech2Size;

namespace kvx::issue {

// What the magazine draws with, by picture. The background's palette stays
// the screen's for the whole run, so the windows, the menu and the article
// take its entries; the intro pictures' captions and the closing picture's
// stars take entries of their own palettes.
const std::vector<ReservedColour> kReservedColours = {
    {"background", 0, {0, 0, 0}, "the menu's inside, the labels' and the marker's ground, window corners"},
    {"background", 1, {24, 24, 72}, "the article's text"},
    {"background", 2, {40, 88, 168}, "the article window's title bar"},
    {"background", 5, {72, 72, 80}, "the windows' dark frame edge (bottom and right)"},
    {"background", 10, {152, 152, 160}, "the windows' frame"},
    {"background",
     15,
     {252, 252, 252},
     "the windows' light frame edge, the menu's labels, titles and marker"},
    {"background", 58, {96, 96, 120}, "the menu's title bar while another window is active"},
    {"background", 63, {32, 64, 144}, "the menu's title bar while it is active"},
    {"background", 85, {236, 228, 200}, "the article window's inside, behind the text"},
    {"background", 253, {104, 112, 136}, "the article window's title bar while another window is active"},
    {"intro1", 0, {0, 0, 0}, "the speaker-mode captions' ground"},
    {"intro1", 15, {252, 252, 252}, "the speaker-mode captions' letters"},
    {"intro2", 0, {0, 0, 0}, "the speaker-mode captions' ground"},
    {"intro2", 15, {252, 252, 252}, "the speaker-mode captions' letters"},
    {"closing", 0, {0, 0, 0}, "the sky: stars are drawn only over pixels of colour 0"},
    {"closing", 17, {255, 255, 208}, "the stars"},
};

namespace {

constexpr int kW = 320, kH = 200;

// Built from a list of two chars, so a zero byte is kept: 16 gives the bytes 0 and 16. MOD files
// store their 16-bit numbers high byte first.
std::string le16be(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }

// A picture drawn with the magazine's kit (its font for the notes) and read
// back: a ramp of colours 100 to 131 from `from` to `to`, the reserved
// colours set, each note line in colour 15 on 0.
bool drawPicture(const fs::path& path, const char* name, const uint8_t from[3], const uint8_t to[3],
                 const std::vector<const char*>& notes, int notesY, bool border) {
  X_SET_MODE(0, kW);
  X_TEXT_INIT();
  uint8_t palette[768] = {};
  // The ramp reaches both ends: with red from 8 to 120, i = 0 gives 8, i = 1 gives 11 and i = 31
  // gives 120. The other entries stay black unless they are reserved.
  for (int i = 0; i < 32; ++i)
    for (int c = 0; c < 3; ++c)
      palette[3 * (100 + i) + c] = static_cast<uint8_t>(from[c] + (to[c] - from[c]) * i / 31);
  // Set after the ramp, so a reserved index between 100 and 131 would win over it. A name without
  // entries in the table keeps the bare ramp.
  for (const ReservedColour& r : kReservedColours)
    if (std::strcmp(r.picture, name) == 0) std::memcpy(palette + 3 * r.index, r.rgb, 3);
  // The 200 rows share 32 colours, a little over 6 rows to a colour: row 0 gets 100 and row 199
  // gets 100 + 6368 / 200 = 131.
  for (int y = 0; y < kH; ++y) X_RECT_FILL(0, y, kW, y + 1, 0, static_cast<uint8_t>(100 + y * 32 / kH));
  if (border) {
    // The picture is shown one pixel right and one down: its top row and
    // left column show as the screen's second, its last row and column
    // are off the screen. A frame one pixel inside the edge shows where.
    X_RECT_FILL(0, 0, kW, 1, 0, 15);
    X_RECT_FILL(0, 0, 1, kH, 0, 15);
    X_RECT_FILL(0, kH - 1, kW, kH, 0, 15);
    X_RECT_FILL(kW - 1, 0, kW, kH, 0, 15);
  }
  int y = notesY;
  for (const char* line : notes) {
    X_RECT_FILL(0, y, kW, y + 9, 0, 0);
    X_PRINT_TEXT(4, y, 0, 15, 0, line);
    y += 9;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH);
  for (int py = 0; py < kH; ++py)
    for (int px = 0; px < kW; ++px) pixels[static_cast<size_t>(py) * kW + px] = X_GET_PIX(px, py, 0);
  return writePngIndexed(dosFsString(path).c_str(), kW, kH, pixels.data(), palette);
}

}  // namespace

// The parts are appended in file order, so their sizes fix the offsets: 20 bytes of title and 31
// headers of 30 end at 950, the tag ends at 1084 and the pattern at 2108, and the samples make it
// 2204 bytes. modSeconds reads by the same offsets. `notes` and `bass` must not be empty, since
// the row is taken modulo their sizes; a list shorter than 64 repeats.
std::string makeSong(const std::string& title, const std::vector<int>& notes, const std::vector<int>& bass,
                     int speed) {
  std::string mod(title.substr(0, 20));
  mod.resize(20, '\0');
  // Sample 1: a square wave for the tune; sample 2: a triangle for the bass.
  std::string lead(32, '\0'), low(64, '\0');
  // These 32 bytes are one wave and the bass's 64 are one wave too, so at equal periods the bass
  // sounds an octave lower.
  for (size_t i = 0; i < lead.size(); ++i) lead[i] = static_cast<char>(i < 16 ? 40 : -40);
  for (size_t i = 0; i < low.size(); ++i)
    low[i] = static_cast<char>(i < 32 ? -64 + static_cast<int>(i) * 4 : 64 - static_cast<int>(i - 32) * 4);
  const std::string samples[2] = {lead, low};
  const char* names[2] = {"lead", "bass"};
  for (int s = 0; s < 31; ++s) {
    // Inside a header the name comes first, the length is at 22, the volume at 25, the loop's
    // start at 26 and its length at 28. Lengths are in words of 2 bytes: 16 for the lead, 32 for
    // the bass. The 29 headers left are zero but have to be there, or what follows would shift.
    std::string h(30, '\0');
    if (s < 2) {
      std::memcpy(h.data(), names[s], std::strlen(names[s]));
      const int words = static_cast<int>(samples[s].size() / 2);
      h.replace(22, 2, le16be(words));
      h[25] = s == 0 ? 40 : 56;  // volume
      h.replace(26, 2, le16be(0));
      h.replace(28, 2, le16be(words));  // loops whole
    }
    mod += h;
  }
  mod += static_cast<char>(1);    // one pattern in the order
  mod += static_cast<char>(127);  // restart
  mod += std::string(128, '\0');
  mod += "M.K.";
  std::string pattern(64 * 4 * 4, '\0');
  // A cell splits its numbers: sample 1 with period 428 (0x1AC) gives the bytes 01 AC 10 00. The
  // period has 12 bits, so 4095 is the largest.
  const auto put = [&pattern](int row, int channel, int sample, int period, int effect, int param) {
    char* cell = pattern.data() + (row * 4 + channel) * 4;
    cell[0] = static_cast<char>((sample & 0xF0) | ((period >> 8) & 0x0F));
    cell[1] = static_cast<char>(period & 0xFF);
    cell[2] = static_cast<char>(((sample & 0x0F) << 4) | (effect & 0x0F));
    cell[3] = static_cast<char>(param);
  };
  // Effect F on the otherwise empty fourth channel sets the speed at row 0. A value from 1 to 31
  // is read as speed, from 32 on as tempo, so `speed` has to stay below 32. At 6 the pattern lasts
  // 7.68 s, at 5 it lasts 6.4 s.
  put(0, 3, 0, 0, 0xF, speed);
  for (int row = 0; row < 64; ++row) {
    const int n = notes[static_cast<size_t>(row) % notes.size()];
    const int b = bass[static_cast<size_t>(row) % bass.size()];
    // A 0 leaves the cell empty, so the looped sample sounds on until the channel's next note.
    if (n) put(row, 0, 1, n, 0, 0);
    if (b) put(row, 1, 2, b, 0, 0);
  }
  mod += pattern;
  mod += lead;
  mod += low;
  return mod;
}

std::vector<StarterFile> starterFiles() {
  std::vector<StarterFile> f;
  // The row and first lines name their texts without the folder articles/, while song and picture
  // lines give the folder. A file renamed here has to be renamed in the list below too or, for a
  // picture, in writeStarter.
  f.push_back({"issue.txt", R"(# The manifest of a new issue: what the menu holds and where the pictures,
# songs and texts are. docs/making-an-issue.md tells every line. Lines that
# start with '#' are comments, in any characters you like.
title "My Issue"

# row LABEL KEY article TEXT WINDOW-TITLE: a menu row that opens a text of
# articles/. KEY is the label's command key (pressed while a mouse button
# is held), one character, each row its own; ! for none. A window title
# has at most 27 characters: pad it with spaces to put a name on the right.
row Welcome ! article welcome.txt "Welcome           [Editors]"
row "How it works" ! article making.txt "How it works      [Editors]"
row Quit Q quit

# The text the article window shows at the start.
first welcome.txt "Welcome           [Editors]"

# Song 1 plays from the start; key 2 switches to song 2, key 1 back.
song 1 songs/first.mod
song 2 songs/second.mod

# In speaker mode (kvx-mag p) the intro shows captions instead of speech,
# white (colour 15) on black (colour 0) of the intro pictures' palettes.
caption 1 72 186 "Welcome to my issue"
caption 2 88 186 "Have fun reading"

# Indexed PNG pictures, 320 x 200. Their palettes set the colours the
# magazine draws with: see the notes on each picture.
picture intro1 pictures/intro1.png
picture intro2 pictures/intro2.png
picture background pictures/background.png
picture closing pictures/closing.png
)"});
  f.push_back({"articles/welcome.txt", R"(WELCOME

This is the first text of your own issue. Change it in any editor and build again: kvx-issue run shows the result.

Write each paragraph as one long line; the window wraps it at 26 characters. Leave an empty line between paragraphs.

Box drawing works as typed:

╔════════════════════════╗
║ Boxes and ░▒▓█ blocks ║
╚════════════════════════╝

              The Editors
)"});
  f.push_back({"articles/making.txt", R"(HOW IT WORKS

issue.txt is the menu. Each row opens a text of articles/.

pictures/ holds the four pictures, songs/ the two songs and voice/ the intro's speech.

kvx-issue build names every mistake with its file and line, and writes nothing until all is right.

              The Editors
)"});
  f.push_back(
      {"songs/first.mod", makeSong("first", {428, 0, 339, 0, 285, 0, 339, 0, 381, 0, 320, 0, 254, 0, 320, 0},
                                   {856, 0, 0, 0, 0, 0, 0, 0, 762, 0, 0, 0, 0, 0, 0, 0}, 6)});
  f.push_back(
      {"songs/second.mod", makeSong("second", {285, 0, 0, 254, 0, 0, 226, 0, 254, 0, 285, 0, 339, 0, 0, 0},
                                    {570, 0, 0, 0, 0, 0, 0, 0, 678, 0, 0, 0, 0, 0, 0, 0}, 5)});
  f.push_back({"voice/kvx-mag2.voc",
               std::string(reinterpret_cast<const char*>(kStarterSpeech2), kStarterSpeech2Size)});
  f.push_back({"voice/kvx-mag1.voc",
               std::string(reinterpret_cast<const char*>(kStarterSpeech1), kStarterSpeech1Size)});
  return f;
}

bool writeStarter(const fs::path& dir, std::string& why) {
  std::error_code ec;
  // A folder that does not exist yet passes and is made below; one that exists must hold nothing,
  // so that no file of the maker's is overwritten.
  if (fs::exists(dir, ec) && !fs::is_empty(dir, ec)) {
    why = dir.string() + ": not empty; give a new folder";
    return false;
  }
  for (const char* sub : {"articles", "pictures", "songs", "voice"}) fs::create_directories(dir / sub, ec);
  if (ec) {
    why = dir.string() + ": " + ec.message();
    return false;
  }
  for (const StarterFile& f : starterFiles()) {
    std::FILE* out = dosOpenPath(dir / f.path, "wb");
    const bool ok = out && std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
    // fclose runs whenever the file was opened, also after a short write, so the handle is not
    // leaked. Its result counts because buffered bytes may fail to reach the disk only here.
    if (!out || std::fclose(out) != 0 || !ok) {
      why = (dir / f.path).string() + ": cannot write";
      return false;
    }
  }
  const uint8_t night[3] = {8, 16, 48}, dusk[3] = {120, 64, 96}, sea[3] = {24, 72, 120},
                sand[3] = {200, 176, 120};
  const uint8_t black[3] = {0, 0, 0}, deep[3] = {4, 4, 24};
  // `from` and `to` point at the colour arrays above, which outlive the loop. `name` is both the
  // file's name and the key drawPicture looks for in kReservedColours.
  struct Picture {
    const char* name;
    const uint8_t *from, *to;
    std::vector<const char*> notes;
    int notesY;
    bool border;
  } pictures[] = {
      {"intro1",
       night,
       dusk,
       {"intro1.png: the first intro picture.", "Captions: colour 15 on 0 of this palette."},
       8,
       false},
      {"intro2",
       dusk,
       night,
       {"intro2.png: the second intro picture.", "Captions: colour 15 on 0 of this palette."},
       8,
       false},
      {"background",
       sea,
       sand,
       {"background.png: behind the windows. Its", "palette colours them: 0 1 2 5 10 15 58",
        "63 85 253. The white frame is its edge:", "the last row and column are off screen."},
       160,
       true},
      {"closing",
       black,
       deep,
       {"closing.png: under the stars, which", "are colour 17 over colour-0 pixels."},
       180,
       false},
  };
  for (const Picture& p : pictures) {
    const fs::path path = dir / "pictures" / (std::string(p.name) + ".png");
    if (!drawPicture(path, p.name, p.from, p.to, p.notes, p.notesY, p.border)) {
      why = path.string() + ": cannot write";
      return false;
    }
  }
  return true;
}

}  // namespace kvx::issue
