// One 256-colour palette of the GUI library: loaded from the archive or from
// plain files in three layouts, saved, edited in memory, and moved between
// memory and the VGA colour registers (the DAC) through the graphics kit.
//
// Layouts (entries 0.. in order, each red, green, blue):
//   palette resource (".ypl")  bytes 0..767, taken as they are (0..63)
//   DM256 file                 bytes 19..786, taken as they are
//   PCX picture                the last 768 bytes, each divided by 4
//
// A call reaching outside the array (get/put with more than 256 entries,
// rotate/fade past entry 255, rotate of no entries) does nothing. A file or
// resource that is missing or short leaves the bytes it could not supply as
// they were; the array starts all 0.
#pragma once

#include <cstdint>

class zelLib;

class zelPalette {
 public:
  enum direction { down = 0, up = 1 };

  zelPalette() = default;
  zelPalette(const char* filename, zelLib* myZelLib);

  void load(const char* filename, zelLib* myZelLib);
  void save(const char* filename);
  void loadDM256(const char* filename);
  // The last 768 bytes, divided by 4; the marker byte in front is not looked at.
  void loadPCX(const char* filename);

  // DAC entries startColor.. into array entries 0.. (not startColor..).
  void get(uint16_t startColor, uint16_t numColors);
  // Array entries 0.. to DAC entries startColor..
  void put(uint16_t startColor, uint16_t numColors);
  // Array entries startColor..startColor+numColors-1 by one place: down moves
  // every entry toward the end (the last comes first), up toward the start.
  // The DAC is not touched.
  void rotate(direction myDirection, uint16_t startColor, uint16_t numColors);
  // DAC entry `color` at once; the array is not changed.
  void setColor(uint8_t color, uint8_t r, uint8_t g, uint8_t b);
  // Adds intensity to the 3 * numColors bytes from entry startColor on,
  // clamping each to 0..255. The DAC is not touched.
  void fade(int8_t intensity, uint16_t startColor, uint16_t numColors);

  uint8_t paletteData[768] = {};
};
