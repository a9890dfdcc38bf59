// Seeds for the fuzz targets.
//
//   fuzz-make-seeds small OUT          the small committed corpus (fuzz/corpus)
//   fuzz-make-seeds issue ISSUE STAGE CONTENT OUT
//                                      full-size seeds from the built issue:
//                                      the archive, every picture at the
//                                      distance the magazine shows it, the
//                                      songs, the spoken samples, the icons;
//                                      and from its sources in CONTENT: the
//                                      manifest, the texts, the icon grids
//
// Every seed is written as OUT/TARGET/NAME; targets whose input starts with
// a few bytes of places or modes get those in front (see each target).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "byteorder.h"
#include "icon.h"
#include "sound/vocgen.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Root of the output tree. main sets it before it calls small or fromIssue, and save reads it for
// each seed, so nothing may be saved earlier.
fs::path gOut;

void putStr(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// The first argument is taken by value, so a prefix or a series passed in stays unchanged and can
// go in front of several files.
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Truncates on opening, so a second run replaces a seed of the same name instead of leaving the
// tail of a longer one.
void save(const std::string& target, const std::string& name, const Bytes& b) {
  const fs::path dir = gOut / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A file that does not open leaves b as it was; one that opens replaces the whole content, so a
// single buffer can serve many loads.
bool load(const fs::path& p, Bytes& b) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// ---- Archives ----
struct Entry {
  std::string name;
  Bytes data;
};
// Lays out the data of all entries back to back, then a 23-byte record for each (name 15, offset
// 4, length 4), then the 2-byte count. Entries of 10 and 5 bytes get the offsets 0 and 10, and the
// archive takes 15 + 46 + 2 = 63 bytes.
Bytes archive(const std::vector<Entry>& entries) {
  Bytes out;
  std::vector<uint32_t> at;
  for (const Entry& e : entries) {
    // The offset is the size before this entry's data goes in, so the first is 0 and an empty
    // entry shares its offset with the one after it.
    at.push_back(static_cast<uint32_t>(out.size()));
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    char name[15] = {};
    std::copy_n(entries[i].name.data(), std::min<size_t>(15, entries[i].name.size()),
                name);  // no terminator at 15
    out.insert(out.end(), name, name + 15);
    kvx::appendLe(out, at[i], 4);
    kvx::appendLe(out, static_cast<uint32_t>(entries[i].data.size()), 4);
  }
  kvx::appendLe(out, static_cast<uint32_t>(entries.size()), 2);
  return out;
}

// ---- Icons: file header, then the planar bitmap of a pattern ----
Bytes iconFile(int w, int h, int seed) {
  Bytes pixels;
  // Row by row. Where x + y + seed divides by 5 the pixel is colour 0, the one masked drawing
  // leaves out; the others get 1 to 250. With seed 5, pixel (1, 0) becomes 1 + 12 = 13.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels.push_back((x + y + seed) % 5 == 0 ? 0 : static_cast<uint8_t>(1 + (x * 7 + y + seed) % 250));
  return icon::encode(static_cast<int16_t>(w), static_cast<int16_t>(h), pixels.data());
}

// ---- Fonts ----
Bytes fixedFont(int first, int count, int height, int advance) {
  Bytes b;
  kvx::appendLe(b, static_cast<uint32_t>(first), 2);
  b.push_back(static_cast<uint8_t>(height));
  // A nonzero advance holds for all glyphs; proportionalFont writes 0 here and gives each glyph
  // its own width.
  b.push_back(static_cast<uint8_t>(advance));
  for (int c = 0; c < count; ++c)
    for (int r = 0; r < height; ++r)
      b.push_back(static_cast<uint8_t>((c * 37 + r * 11) | (r == 0 ? 0x81 : 0)));
  return b;
}
// Each glyph is its rows and then a width byte, so 26 glyphs of height 7 take 4 + 26 * 8 = 212
// bytes. The widths run from 1 to 9 and start over.
Bytes proportionalFont(int first, int count, int height) {
  Bytes b;
  kvx::appendLe(b, static_cast<uint32_t>(first), 2);
  b.push_back(static_cast<uint8_t>(height));
  b.push_back(0);
  for (int c = 0; c < count; ++c) {
    for (int r = 0; r < height; ++r) b.push_back(static_cast<uint8_t>(c * 13 + r));
    b.push_back(static_cast<uint8_t>(1 + c % 9));  // this glyph's width
  }
  return b;
}

// ---- Pictures: a whole 320 x 200 PCX picture of runs ----
Bytes pcxPicture(int seed) {
  Bytes b;
  b.push_back(10);
  b.push_back(5);
  b.push_back(1);
  b.push_back(8);
  kvx::appendLe(b, 0, 2);
  kvx::appendLe(b, 0, 2);
  // The last column and row are inclusive: 319 and 199 give 320 x 200.
  kvx::appendLe(b, 319, 2);
  kvx::appendLe(b, 199, 2);
  while (b.size() < 65) b.push_back(0);
  // The padding before this puts the plane count at offset 65; the padding after the line length
  // brings the header to 128 bytes, where the pixel data must begin.
  b.push_back(1);            // planes
  kvx::appendLe(b, 320, 2);  // bytes per line
  while (b.size() < 128) b.push_back(0);
  for (int y = 0; y < 200; ++y) {
    int x = 0;
    while (x < 320) {
      // Runs are 1 to 60 pixels long, below the 63 a count byte can hold, and are cut at the row's
      // end so that none crosses into the next row. With seed 3 the first row starts with a run of
      // 4, written as 196, 3.
      const int run = std::min(1 + (x * 3 + y + seed) % 60, 320 - x);
      const uint8_t v = static_cast<uint8_t>((x / 16 + y / 8 + seed) % 256);
      // A byte of 192 or more reads as a count, so even a single pixel of such a value has to be
      // written as a run of 1.
      if (run > 1 || v >= 192) {
        b.push_back(static_cast<uint8_t>(192 + run));
      }
      b.push_back(v);
      x += run;
    }
  }
  // The marker must stand exactly 769 bytes before the end, directly in front of the 768 palette
  // bytes.
  b.push_back(12);
  for (int i = 0; i < 768; ++i) b.push_back(static_cast<uint8_t>((i * 5 + seed) % 256));
  return b;
}

// ---- Samples: a VOC file of the given blocks ----
Bytes vocFile(const Bytes& blocks) {
  Bytes b;
  putStr(b, "Creative Voice File");
  b.push_back(26);
  // The offset of the first block: 19 characters, the byte 26 and three 2-byte fields make 26.
  kvx::appendLe(b, 26, 2);
  kvx::appendLe(b, 0x010A, 2);
  // The check value belongs to the version before it: the complement of 0x010A plus 0x1234, in 16
  // bits, is 0x1129. Change one and the other must follow.
  kvx::appendLe(b, 0x1129, 2);
  // The terminator is a lone type byte 0 without a length, which is why it does not go through
  // block.
  return cat(cat(b, blocks), Bytes{0});
}
// The 3-byte length counts the body only, not the type byte or itself.
void block(Bytes& b, uint8_t type, const Bytes& body) {
  b.push_back(type);
  kvx::appendLe(b, static_cast<uint32_t>(body.size()), 3);
  b.insert(b.end(), body.begin(), body.end());
}
// Gives n * bytesPerSample bytes. The second byte of a sample is shifted by 91 from the first, so
// the two halves of a 16-bit sample, or the two channels of an 8-bit stereo one, differ.
Bytes tone(size_t n, int bytesPerSample) {
  Bytes b;
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < bytesPerSample; ++k) b.push_back(static_cast<uint8_t>((i * 17 + k * 91) & 0xFF));
  return b;
}

// ---- Songs: a four-channel module of one pattern and two samples ----
Bytes modFile() {
  Bytes b;
  std::string title = "kvx fuzz seed";
  title.resize(20, '\0');
  putStr(b, title);
  // The format has room for 31 samples whether used or not; each record takes 30 bytes, and the
  // unused ones have length 0.
  for (int s = 0; s < 31; ++s) {
    std::string name = s < 2 ? "sample" : "";
    name.resize(22, '\0');
    putStr(b, name);
    // 32 words are 64 bytes, the amount written for each of the two samples at the end; the two
    // must stay equal.
    const uint32_t words = s < 2 ? 32 : 0;  // length in words, big-endian
    b.push_back(static_cast<uint8_t>(words >> 8));
    b.push_back(static_cast<uint8_t>(words));
    b.push_back(0);   // finetune
    b.push_back(64);  // volume
    b.push_back(0);   // repeat start
    b.push_back(0);
    b.push_back(0);  // repeat length
    b.push_back(s < 2 ? 16 : 1);
  }
  b.push_back(2);    // song length
  b.push_back(127);  // restart
  // Positions 0 and 1 play patterns 0 and 1. The highest number in this table tells a reader how
  // many patterns follow, so it has to agree with the two written below.
  for (int i = 0; i < 128; ++i) b.push_back(i == 1 ? 1 : 0);
  putStr(b, "M.K.");
  for (int p = 0; p < 2; ++p)
    for (int row = 0; row < 64; ++row)
      for (int ch = 0; ch < 4; ++ch) {
        // Exactly one channel in each row has a note. Periods fall from 428 to 288 in steps of 20,
        // all above 255, so the upper bits in the first byte are used.
        const bool note = (row + ch) % 4 == 0;
        const int sample = note ? 1 + ch % 2 : 0;
        const int period = note ? 428 - 20 * ((row / 4) % 8) : 0;
        b.push_back(static_cast<uint8_t>((sample & 0xF0) | (period >> 8)));
        b.push_back(static_cast<uint8_t>(period));
        // Row 32 of the second pattern carries effect F with value 6, a speed change, on all four
        // channels.
        b.push_back(static_cast<uint8_t>((sample & 0x0F) << 4 | (row == 32 && p == 1 ? 0xF : 0)));
        b.push_back(row == 32 && p == 1 ? 6 : 0);
      }
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 64; ++i) b.push_back(static_cast<uint8_t>((i * (s + 3) * 9) & 0xFF));
  return b;
}

// Each word goes in low byte first; a 32-bit field is given as two words, the low one first.
Bytes prefix(std::initializer_list<uint32_t> words16) {
  Bytes b;
  for (uint32_t w : words16) kvx::appendLe(b, w, 2);
  return b;
}

void small() {
  const Bytes a10(10, 'a'), b5(5, 'b');
  save("archive", "empty", {});
  save("archive", "two", archive({{"a", a10}, {"b", b5}}));
  // Names that fill the 15-byte field or leave one zero in it, an entry without data, and names
  // that look like paths or a device.
  save("archive", "names",
       archive({{"instruc.txt", Bytes(40, 'i')},
                {"fourteen-chars", Bytes(3, 'f')},
                {"fifteen-chars-x", Bytes(3, 'g')},
                {"Upper.txt", Bytes(3, 'u')},
                {"zero", {}},
                {"../escape", Bytes(4, 'e')},
                {"/abs", Bytes(4, 'e')},
                {"con", Bytes(4, 'e')},
                {"sub/x", Bytes(4, 'e')}}));

  for (auto [w, h] : std::vector<std::pair<int, int>>{{5, 3}, {16, 16}, {127, 4}, {33, 9}}) {
    const Bytes places = prefix({20, 30, 8 | (16 << 8), 0});
    save("icon", "icon-" + std::to_string(w) + "x" + std::to_string(h), cat(places, iconFile(w, h, w)));
  }
  // The names follow the counting of animicon::addAll: light, light2, light3, and for the
  // 8-character grumjugs the counter in place of its eighth character. The third light frame has
  // another size than the first two.
  const Bytes series = archive({{"light.zel", iconFile(13, 13, 1)},
                                {"light2.zel", iconFile(13, 13, 2)},
                                {"light3.zel", iconFile(8, 12, 3)},
                                {"grumjugs.zel", iconFile(9, 9, 4)},
                                {"grumjug2.zel", iconFile(9, 9, 5)}});
  save("animicon", "normal", cat(Bytes{16 << 2}, series));
  save("animicon", "fast", cat(Bytes{1 | (9 << 2)}, series));
  save("animicon", "eight", cat(Bytes{2 | (5 << 2)}, series));

  save("font", "fixed8x8", cat(prefix({10, 20}), fixedFont(32, 96, 8, 8)));
  save("font", "fixed-all", cat(prefix({630, 190}), fixedFont(0, 256, 6, 5)));
  save("font", "proportional", cat(prefix({100, 100}), proportionalFont(65, 26, 7)));

  Bytes pal;
  for (int i = 0; i < 768; ++i) pal.push_back(static_cast<uint8_t>(i % 64));
  // start, count (2), rotate start, rotate count (2), fade, direction
  const Bytes knobs = {16, 64, 0, 250, 5, 0, 10, 1};
  // One palette target reads its file in several layouts, so it gets three: 768 bare bytes, the
  // same behind 19 bytes, and 768 bytes behind the marker 12. The knobs mean start 16, count 64,
  // rotation of 5 from 250, fade 10, direction up.
  save("palette", "ypl", cat(knobs, pal));
  save("palette", "dm256", cat(knobs, cat(Bytes(19, 'D'), pal)));
  save("palette", "pcx-tail", cat(knobs, cat(Bytes{12}, tone(768, 1))));

  const Bytes pic = pcxPicture(3);
  // The distance from the end equals the picture's size, so reading starts at its first byte. The
  // size fits the low word: a row never takes more than 320 bytes.
  save("pcx", "whole", cat(prefix({static_cast<uint32_t>(pic.size()), 0, 1}), pic));
  save("pcx", "column-300", cat(prefix({static_cast<uint32_t>(pic.size()), 0, 300}), pic));

  Bytes b;
  // The rate byte 131 stands for 1000000 / (256 - 131) = 8000 Hz.
  block(b, 1, cat(Bytes{256 - 125, 0}, tone(200, 1)));  // 8 kHz, 8-bit
  block(b, 2, tone(50, 1));
  block(b, 3, Bytes{100, 0, 256 - 125});
  block(b, 4, Bytes{7, 0});
  block(b, 5, Bytes{'h', 'i', 0});
  // The block up to the end mark of type 7 is a repeat loop, with a sound of another rate (10000
  // Hz) inside it.
  block(b, 6, Bytes{2, 0});
  block(b, 1, cat(Bytes{256 - 100, 0}, tone(64, 1)));
  block(b, 7, {});
  save("voc", "blocks", vocFile(b));
  Bytes x;
  // The time constant 0xD300 covers both channels: 256000000 / (65536 - 54016) is about 22222, so
  // 11111 Hz each. It applies to the sound block that follows, in place of that block's own rate
  // byte, so the two must stay together.
  block(x, 8, Bytes{0x00, 0xD3, 0, 1});  // extended: stereo 8-bit
  block(x, 1, cat(Bytes{0, 0}, tone(100, 1)));
  // Blocks of type 9 bring their own rate, sample bits, channels and codec in 12 bytes before the
  // data: here 16-bit mono, then A-law stereo and mu-law mono.
  block(x, 9, cat(cat(prefix({22050, 0}), Bytes{16, 1}), cat(prefix({4, 0, 0}), tone(100, 2))));
  block(x, 9, cat(cat(prefix({11025, 0}), Bytes{8, 2}), cat(prefix({6, 0, 0}), tone(100, 2))));
  block(x, 9, cat(cat(prefix({8000, 0}), Bytes{8, 1}), cat(prefix({7, 0, 0}), tone(100, 1))));
  // A count of 0xFFFF repeats without end, so the end mark after it is reached only when the loop
  // is broken from outside.
  block(x, 6, Bytes{0xFF, 0xFF});
  block(x, 1, cat(Bytes{256 - 125, 0}, tone(30, 1)));
  block(x, 7, {});
  save("voc", "formats", vocFile(x));
  save("voc", "endless-loop-over-text", vocgen::endlessLoopOverText(2000));

  save("mod", "two-patterns", modFile());

  const std::string s =
      "# every command once\n"
      "key Enter\nkey Esc\nkey Up\nkey a\ncode 0 72\ncode 13\ntype Hello, world\n"
      "move 10 20\npress left\nwait 40\nrelease left\nclick 5 5 right\nclick 300 190\n"
      "wait 1000\nshot out.png\nvram out-vram.png\nrecord out.wav\nstop-record\nquit\n";
  save("script", "every-command", Bytes(s.begin(), s.end()));
  // A missing number, a negative one, an unknown key, a code above 255 and bytes that are not
  // UTF-8.
  const std::string e = "move 1\nwait -5\nkey NoSuchKey\ncode 300\n\xff\xfe\n";
  save("script", "errors", Bytes(e.begin(), e.end()));
}

// Pictures of the picture file at the distances the magazine shows them.
constexpr uint32_t kPictureDistances[] = {160290, 147890, 97374, 41332};

// An input that does not load is skipped without a message, so a partly built issue still gives
// the seeds it can.
void fromIssue(const fs::path& issue, const fs::path& stage, const fs::path& content) {
  Bytes b;
  if (load(issue / "kvx-mag.zar", b)) {
    save("archive", "kvx-mag.zar", b);
    save("animicon", "kvx-mag.zar", cat(Bytes{8 << 2}, b));
    save("animicon", "kvx-mag.zar-eight", cat(Bytes{2 | 1 | (12 << 2)}, b));
  }
  if (load(issue / "kvx-mag.dat", b)) {
    // Each picture alone: from its distance to the next one's.
    for (size_t i = 0; i < std::size(kPictureDistances); ++i) {
      const uint32_t d = kPictureDistances[i];
      // A distance larger than the file would wrap the unsigned subtraction below.
      if (d > b.size()) continue;
      const size_t from = b.size() - d;
      // The distances must stay in falling order, or the end would come before the start. The
      // first picture takes 160290 - 147890 = 12400 bytes; the last runs to the end of the file.
      const size_t to = i + 1 < std::size(kPictureDistances) ? b.size() - kPictureDistances[i + 1] : b.size();
      const Bytes pic(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
      const std::string name = "picture-" + std::to_string(d);
      save("pcx", name, cat(prefix({static_cast<uint32_t>(pic.size()), 0, 1}), pic));
      // Start 0, count 256, rotation of 32 from 16, fade -10 (0xF6 as a signed byte), direction
      // down.
      save("palette", name, cat(Bytes{0, 0, 1, 16, 32, 0, 0xF6, 0}, pic));
    }
    save("pcx", "kvx-mag.dat", cat(prefix({kPictureDistances[2], 0, 1}), b));
  }
  for (const char* song : {"funkychs.mod", "quorbeas.mod"})
    if (load(issue / song, b)) save("mod", song, b);
  for (const char* voc : {"kvx-mag1.voc", "kvx-mag2.voc"})
    if (load(content / "voice" / voc, b)) save("voc", voc, b);
  // A sample that makes the reader step over 100000 blocks for every sample it plays.
  save("voc", "endless-loop-over-text-500k", vocgen::endlessLoopOverText());
  // With an error code, a directory that cannot be opened gives an empty walk instead of an
  // exception.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(stage / "icons", ec))
    if (e.path().extension() == ".zel" && load(e.path(), b))
      save("icon", e.path().filename().string(), cat(prefix({100, 50, 8 | (24 << 8), 0}), b));
  // The builder's inputs: the texts behind the window byte that picks the
  // window each is shown in (an article's, the button help's, the label
  // help's), the icon grids, the manifest.
  for (const auto& e : fs::directory_iterator(content / "articles", ec)) {
    const std::string name = e.path().filename().string();
    // The text target takes this byte modulo 3 as the window and its bit 2 as strict, so 0 to 2
    // choose the window and leave strict off.
    const uint8_t window = name == "button.txt" ? 1 : name == "label.txt" ? 2 : 0;
    if (load(e.path(), b)) save("text", name, cat(Bytes{window}, b));
  }
  for (const auto& e : fs::directory_iterator(content / "icons", ec))
    if (load(e.path(), b)) save("icon_grid", e.path().filename().string(), b);
  if (load(content / "issue.txt", b)) save("manifest", "issue.txt", b);
}

}  // namespace

// The argument count must match the mode exactly; anything else prints the usage and returns 2
// before a file is written.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "small" && argc == 3) {
    gOut = argv[2];
    small();
    return 0;
  }
  if (mode == "issue" && argc == 6) {
    gOut = argv[5];
    fromIssue(argv[2], argv[3], argv[4]);
    return 0;
  }
  std::fprintf(stderr, "usage: fuzz-make-seeds small OUT | issue ISSUE STAGE CONTENT OUT\n");
  return 2;
}
