// kvx-icon: converts between icon files and their source forms.
//
//   kvx-icon encode SOURCE OUT.zel          SOURCE: PICTURE.png or GRID.txt
//   kvx-icon decode IN.zel OUT.png [PALETTE] PALETTE: 768 bytes of 6-bit RGB
//   kvx-icon decode IN.zel OUT.txt
//
// PNG: 8-bit (or 1, 2, 4-bit) palette-indexed; the indices are the icon's
// colours, index 0 transparent. Decoding writes a grey ramp (entry i grey i)
// or the given palette, with index 0 marked transparent.
//
// Text grid: see icon_source.h.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "icon.h"
#include "icon_source.h"
#include "png_write.h"
#include "tool_options.h"

namespace {

// The reason for the last failure. `fail` sets it, readIconSource and iconFileBytes are given it
// to fill, and main prints it once, so the functions between only hand back false.
std::string gError;

bool fail(const std::string& message) {
  gError = message;
  return false;
}

// Only `s` is lowered, so `tail` must be given in lower case: "OUT.PNG" ends with ".png", but a
// tail of ".PNG" would match nothing.
bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

// Characters for colours: 0 '.', 1-9 the digits, 10-35 'a'-'z', 36-61
// 'A'-'Z', higher colours the remaining punctuation in order of colour.
bool writeGrid(const std::string& path, const IconPicture& pic) {
  bool used[256] = {};
  for (uint8_t p : pic.pixels) used[p] = true;
  char glyph[256] = {};
  glyph[0] = '.';
  for (int i = 1; i <= 9; ++i) glyph[i] = static_cast<char>('0' + i);
  for (int i = 0; i < 26; ++i) glyph[10 + i] = static_cast<char>('a' + i);
  for (int i = 0; i < 26; ++i) glyph[36 + i] = static_cast<char>('A' + i);
  std::string pool;
  // Of the 32 punctuation characters 30 are left, so at most 30 different colours above 61 fit.
  // '.' is taken by colour 0, and '#' begins the comment line written below.
  for (int c = '!'; c <= '~'; ++c)
    if (!std::isalnum(c) && c != '#' && c != '.') pool += static_cast<char>(c);
  size_t next = 0;
  // Only colours in use take a character: with 70 and 200 in the picture, 70 gets '!' and 200 gets
  // '"'. Running out is noticed before the file is opened, so an older output stays as it was.
  for (int i = 62; i < 256; ++i) {
    if (!used[i]) continue;
    if (next >= pool.size()) return fail("too many colours for a text grid; decode to .png");
    glyph[i] = pool[next++];
  }
  std::ofstream out(path, std::ios::binary);
  if (!out) return fail("cannot write " + path);
  out << "# icon, " << pic.width << " x " << pic.height << "\n";
  out << "size " << pic.width << ' ' << pic.height << "\n";
  for (int i = 1; i < 256; ++i)
    if (used[i]) out << "map " << glyph[i] << ' ' << i << "\n";
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) out << glyph[pic.pixels[static_cast<size_t>(y) * pic.width + x]];
    out << "\n";
  }
  // Buffered bytes are pushed out before the state is tested; otherwise a full disk could go
  // unnoticed until the destructor, which reports nothing.
  out.flush();
  if (!out) return fail("cannot write " + path);
  return true;
}

// ---- PNG --------------------------------------------------------------------

bool writePng(const std::string& path, const IconPicture& pic, const uint8_t* palette6) {
  uint8_t colours[768];
  // Six bits are stretched to eight: 63 becomes 255 and 32 becomes 129. Without a palette the
  // division gives an entry's three bytes the same value: bytes 300 to 302 are all 100, the grey
  // of entry 100.
  for (int i = 0; i < 768; ++i)
    colours[i] = palette6 ? static_cast<uint8_t>((palette6[i] & 63) * 255 / 63) : static_cast<uint8_t>(i / 3);
  // Colour 0 is transparent.
  if (!kvx::writePngIndexed(path.c_str(), pic.width, pic.height, pic.pixels.data(), colours, true))
    return fail("cannot write " + path);
  return true;
}

// ---- icon files -------------------------------------------------------------

bool encode(const std::string& source, const std::string& out) {
  IconPicture pic;
  std::vector<uint8_t> file;
  // `||` stops at the first step that fails, and both are handed gError for their reason, so
  // `fail` is not called here.
  if (!readIconSource(source, pic, gError) || !iconFileBytes(pic, file, gError)) return false;
  icon ic;
  if (!ic.useData(file.data(), file.size(), icon::normal)) return fail("internal: icon refused");
  // The old file goes first and the remains of a failed save are removed too, so that an error
  // does not leave an old or half-written icon to be taken for the new one.
  std::remove(out.c_str());
  if (!ic.save(out.c_str())) {
    std::remove(out.c_str());
    return fail("cannot write " + out);
  }
  return true;
}

bool decode(const std::string& in, const std::string& out, const char* palettePath) {
  icon ic;
  if (!ic.load(in.c_str(), icon::normal, nullptr)) return fail(in + ": not an icon file, or damaged");
  IconPicture pic;
  pic.width = ic.width;
  pic.height = ic.height;
  pic.pixels.resize(static_cast<size_t>(pic.width) * pic.height);
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      pic.pixels[static_cast<size_t>(y) * pic.width + x] =
          ic.getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
  if (endsWith(out, ".txt")) {
    if (palettePath) return fail("a palette applies to .png output only");
    return writeGrid(out, pic);
  }
  if (!endsWith(out, ".png")) return fail("output must end in .png or .txt");
  std::vector<uint8_t> palette;
  if (palettePath) {
    std::ifstream p(palettePath, std::ios::binary);
    palette.assign(std::istreambuf_iterator<char>(p), {});
    // A palette file that cannot be opened gives no bytes and ends here too. A longer one is
    // accepted, and its first 768 bytes are used.
    if (palette.size() < 768) return fail(std::string(palettePath) + ": a palette is 768 bytes");
  }
  return writePng(out, pic, palettePath ? palette.data() : nullptr);
}

constexpr const char* kUsage =
    "usage: kvx-icon encode SOURCE.png|SOURCE.txt OUT.zel\n"
    "       kvx-icon decode IN.zel OUT.png [PALETTE]\n"
    "       kvx-icon decode IN.zel OUT.txt\n"
    "\n"
    "encode: an icon file from a palette-indexed PNG (index 0 transparent) or a\n"
    "text grid (.txt). decode: an icon file as an indexed PNG, in grey or in\n"
    "the colours of PALETTE (768 bytes of 6-bit RGB), or as a text grid.\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = kvx::toolHelpOrVersion(argc, argv, "kvx-icon", kUsage); status >= 0) return status;
  // Checked before argv[2] and argv[3] are touched. Wrong arguments exit with 2, a failed
  // conversion with 1.
  if (argc < 4) return usage();
  const std::string cmd = argv[1];
  bool ok = false;
  if (cmd == "encode" && argc == 4)
    ok = encode(argv[2], argv[3]);
  else if (cmd == "decode" && (argc == 4 || argc == 5))
    ok = decode(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  else
    return usage();
  if (!ok) {
    std::fprintf(stderr, "kvx-icon: %s\n", gError.c_str());
    return 1;
  }
  return 0;
}
