// Bitmap fonts of the GUI library, handed to the graphics kit as its user font.
//
// Font resource (".fnt", little-endian):
//   0  2  first character code (text output uses its low byte)
//   2  1  glyph height H in rows
//   3  1  advance width in pixels of every glyph; 0 = proportional
//   4  .. glyphs of consecutive codes: H row bytes each, top row first, bit 0
//         the leftmost pixel; in a proportional font each glyph is followed by
//         its own width byte.
// The kit finds the glyph of code c at 4 + ((c - first) mod 256) * G, G = H
// (fixed) or H + 1 (proportional); a glyph beyond the resource is an empty cell.
//
// A font that cannot be used (missing, under 4 bytes, height 0) loads with
// its fields 0 (what bytes there are kept for save) and is never handed to
// the kit: use() then leaves the current font as it was.
//
// The kit refers to a font's bytes in two places: as the registered user
// font (registerMe) and as the current font, which only use() changes.
// Registering a font never changes what is drawn. When a font is destroyed,
// or reloaded with something the kit cannot draw:
//   - if it was current, the kit's 8 x 8 set becomes current;
//   - if it was registered, the current font becomes the registered one when
//     it is a user font, else nothing is registered (X_SET_FONT(2) is then
//     ignored).
// A font reloaded with a usable resource stays current and registered where
// it was. So the kit always draws with a live font the program chose.
#pragma once

#include <cstdint>
#include <memory>

class zelLib;

class zelFont {
 public:
  // Loads from the archive when myZelLib is given, else from the plain file.
  zelFont(const char* filename, zelLib* myZelLib);
  // The kit lets go of this font's bytes (rules above).
  ~zelFont();
  zelFont(const zelFont&) = delete;
  zelFont& operator=(const zelFont&) = delete;

  // Replaces the contents with the named resource or file.
  void load(const char* filename, zelLib* myZelLib);
  // Registers the whole resource with the kit (X_REGISTER_USERFONT); the
  // current font stays.
  void registerMe();
  // registerMe(), then X_SET_FONT(2): CHARWIDTH and CHARHEIGHT follow.
  void use();
  // Writes the first numberOfChars * charHeight + 4 bytes (at most what was
  // loaded) to the named file, created or replaced.
  void save(const char* filename);

  // True when the kit can draw with this font (4 header bytes, height > 0).
  bool isUsable() const;
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(fontData.get()); }
  // Bytes held: the resource's size, or a plain file's length kept to 16 bits.
  uint32_t dataSize() const { return mySize; }

  uint16_t startChar = 0;
  uint8_t charHeight = 0;
  uint8_t charWidth = 0;
  std::unique_ptr<char[]> fontData;  // the whole resource, header included
  uint8_t numberOfChars = 0;

 private:
  uint32_t mySize = 0;
};
