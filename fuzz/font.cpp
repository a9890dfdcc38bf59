// The font resource as a hostile file: loaded from a plain file and from an
// archive entry, put in use, every character code drawn at places taken
// from the input (near the edges of the logical screen too), then saved.
//
// Input: 4 bytes (x 2, y 2), then the font file.
#include <cstring>

#include "fuzz_support.h"
#include "xkit.h"
#include "zelfont.h"
#include "zellib.h"

namespace {
// An archive of one entry holding the bytes.
void writeArchive(const uint8_t* data, size_t size) {
  std::string a(reinterpret_cast<const char*>(data), size);
  char e[23] = {};
  std::strcpy(e, "fuzz.fnt");
  const uint32_t index = 0, length = static_cast<uint32_t>(size);
  std::memcpy(e + 15, &index, 4);
  std::memcpy(e + 19, &length, 4);
  a.append(e, sizeof e);
  a.append("\x01\x00", 2);
  kvxfuzz::writeFile("fonts.zar", reinterpret_cast<const uint8_t*>(a.data()), a.size());
}

void drawEveryCode(int x, int y) {
  char all[256];
  for (int c = 1; c < 256; ++c) all[c - 1] = static_cast<char>(c);
  all[255] = 0;
  X_PRINT_TEXT(x, y, 0, 15, 0, all);
  // Near the edges of the logical screen and of the 16-bit page.
  X_PRINT_TEXT(636, 0, 0, 15, 0, all + 250);
  X_PRINT_TEXT(0, SCRNLOGICALHEIGHT - 2, 0, 15, 0, all + 240);
  X_BGPRINTF(x, y, 0xFFF0, 1, 2, "%.4s%d", all + 64, x);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvxfuzz::freshScreen(640);
  kvxfuzz::Taker t{data, size};
  const auto x = static_cast<int16_t>(t.word());
  const auto y = static_cast<int16_t>(t.word());
  kvxfuzz::writeFile("fuzz.fnt", t.p, t.n);
  writeArchive(t.p, t.n);

  {
    zelFont f("fuzz.fnt", nullptr);
    f.use();
    if (f.isUsable()) drawEveryCode(x, y);  // the kit's own font is not under test
    f.save("saved.fnt");
  }
  X_TEXT_INIT();
  // The same bytes as an archive resource: only the loading differs.
  zelLib lib("fonts");
  zelFont g("FUZZ.FNT", &lib);
  g.use();
  if (g.isUsable()) X_PRINT_TEXT(y, x, 0, 3, 4, "Ag\x01\xff");
  g.registerMe();
  return 0;
}
