// Icons: rectangular 256-colour sprites with a collision map, drawn through
// the graphics kit in one of two forms.
//
// normal: the picture is the kit's planar bitmap (byte 0 B = bytes per plane
//         row, byte 1 H = rows, then planes 0..3 of H rows of B bytes; pixel
//         (x, y) at 2 + (x mod 4)*B*H + y*B + x div 4), 2 + W4*H bytes.
// fast:   the picture is the kit's compiled bitmap for the logical screen
//         width in force when it was made; it draws only non-zero pixels and
//         cannot be read back or saved.
//
// Icon file (little-endian):
//   0   10         "ZARFILE   " (only the first seven bytes are compared)
//   10  2          width, 16-bit signed
//   12  2          height, 16-bit signed
//   14  2 + W4*H   the planar bitmap
//
// Icon files are not trusted. A file is refused (no picture, null result)
// unless 1 <= width <= 508 (the collision map and the gadgets' pixel test
// address at most 508 columns), 1 <= height <= 255, B == W4/4, H == height,
// and the file holds all 16 + W4*H bytes; a fast icon must also fit 127 x 127.
//
// Collision map: ceil(width/8) bytes per row (byteWidth), height rows; pixel x
// of a row is bit 7 - (x mod 8) of byte x div 8; a bit is set where the
// picture's colour is not 0; the bits beyond the width are 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class zelLib;

// Rounding up to a multiple of 4 and of 8 (the remainder keeps the sign of
// the width, so negative widths move toward zero).
int16_t WIDTHFOUR(int16_t width);
int16_t WIDTHEIGHT(int16_t width);

// Linear picture with word header (width16, height16, pixels row by row) to a
// new planar bitmap (new[]); the header's sizes go to iwidth and iheight.
// Null when the sizes are negative or beyond 1020 x 255, or memory is short.
uint8_t* UNROLLBLT(const uint8_t* rolledBlt, int16_t& iwidth, int16_t& iheight);
// Planar bitmap to a new linear picture with word header (new[]) of
// iwidth x iheight pixels; columns and rows of the bitmap beyond them are
// skipped. Null on negative sizes or when memory is short.
uint8_t* ROLLBLT(const uint8_t* unRolledBlt, int16_t& iwidth, int16_t& iheight);
// Compiles a kit linear bitmap (width8, height8, pixels) for a logical screen
// width of logicalWidth bytes into a new buffer (new[]) of exactly the size
// the kit used. Null when memory is short.
uint8_t* ALLOCATEDSPRITE(int16_t logicalWidth, const uint8_t* bitmap);

class icon {
 public:
  enum flagType : int16_t { normal = 0, fast = 1 };
  enum booleanFlags : int16_t { off = 0, on = 1 };

  // Largest pictures taken from icon files.
  static constexpr int16_t maxWidth = 508;
  static constexpr int16_t maxHeight = 255;
  static constexpr int16_t maxFastSide = 127;
  // Largest side of a zoomed icon (the planar header holds one byte of rows).
  static constexpr int16_t maxZoomSide = 255;

  int16_t width = 0;
  int16_t height = 0;
  flagType flags = normal;
  uint8_t* unrolledPic = nullptr;   // owned (new[]); null: no picture
  uint8_t* collisionMap = nullptr;  // owned (new[]); null: no map
  int16_t byteWidth = 0;            // bytes per collision-map row
  // Bookkeeping that keeps every access inside the buffers.
  uint32_t picBytes = 0;  // bytes of unrolledPic
  int16_t mapRows = 0;    // rows of collisionMap

  // The zoom table: ZOOMTABLEWIDTH rows of ZOOMTABLEWIDTH entries (0 or 1).
  static uint8_t** ZOOMTABLE;
  static int16_t ZOOMTABLEWIDTH;

  icon() = default;
  ~icon();
  icon(const icon&) = delete;
  icon& operator=(const icon&) = delete;

  // Reads an icon file: the resource `filename` of myZelLib, or the plain
  // file `filename` when myZelLib is null. Returns the picture or null; on a
  // missing file, a wrong magic or a refused file the icon has no picture
  // (width, height and flags keep their values).
  uint8_t* load(const char* filename, flagType iflags, zelLib* myZelLib);
  // Takes the picture from icon-file bytes in memory (size bytes of them).
  uint8_t* useData(const void* myPointer, size_t size, flagType iflags);
  // The same, trusting the buffer to hold the 16 + W4*H bytes its header
  // promises; the sizes are still checked against the limits.
  uint8_t* useData(const void* myPointer, flagType iflags);
  // The icon file of a normal icon: the header from width and height, then
  // the planar bitmap (as much of it as the picture holds). Empty for a fast
  // icon and an icon without a picture.
  std::vector<uint8_t> encode() const;
  // The icon file of a width x height picture given row by row as colours;
  // empty when a size is negative or beyond the planar bitmap (1020 x 255).
  // Sizes the icon limits refuse are encoded all the same.
  static std::vector<uint8_t> encode(int16_t width, int16_t height, const uint8_t* pixels);
  // Writes encode() to the file. False when there is nothing to write (a
  // fast icon, no picture: no file is created) or the file cannot be opened
  // or written.
  bool save(const char* filename);

  void show(int16_t x, int16_t y, uint16_t offset);
  void showMasked(int16_t x, int16_t y, uint16_t offset);
  void hide(int16_t x, int16_t y, uint16_t toOffset, uint16_t fromOffset);
  // Colour of picture pixel (x, y); 0 outside the picture, for a fast icon
  // (no readable picture) and for pictures wider than 508.
  uint8_t getPixel(int16_t x, int16_t y);

  // ---- Collision map ----
  // Replaces the map by an uncleared one of ceil(xwid/8) bytes per row and
  // y1 rows. 1 on success, 0 when memory is short (then no map).
  int16_t setWPacked(int16_t xwid, int16_t y1);
  // Sets (on) or clears (off) the bit of pixel (ix, iy); any other flag, or
  // a position outside the map, changes nothing. Returns the mask used.
  int16_t setCollisionBit(int16_t ix, int16_t iy, int16_t flag);
  // 1 if the bit of pixel (ix, iy) is set; 0 otherwise and outside the map.
  int16_t getCollisionBit(int16_t ix, int16_t iy);
  // Builds the map from the picture; 1, or 0 when there is no map. A fast
  // icon keeps the map made from its planar bitmap when it was loaded.
  int16_t makeCollisionMap();
  // The map as '0'/'1' lines, 8 * byteWidth characters each, to stdout.
  void spewCollisionTable();
  // 1 when some pixel set in this icon's map at (myX, myY) and in target's
  // map at (targetX, targetY) lands on the same screen position, else 0.
  int16_t hitXY(int16_t myX, int16_t myY, icon* target, int16_t targetX, int16_t targetY);

  // ---- Zoom ----
  // Builds the shared table for sources of side newWidth (single-precision
  // arithmetic); null (and no table) when memory is short or newWidth <= 0.
  static uint8_t** setZoomTable(int16_t newWidth);
  // The table as '0'/'1' lines to stdout.
  static void spewZoomTable();
  // A new normal icon (the caller deletes it), newWidth x newWidth, scaled
  // from the top-left N x N pixels. Null without a table, for a fast icon or
  // one without a picture, a source smaller than N x N, a side outside
  // 0..255, or when memory is short.
  icon* zoomedIcon(int16_t newWidth);
  // Draws zoomedIcon(newWidth) masked at (x, y) and throws it away.
  void showZoomed(int16_t x, int16_t y, uint16_t offset, int16_t newWidth);

 private:
  void releasePicture();
  void releaseMap();
  // Builds the map from a planar bitmap of width x height (already checked).
  int16_t mapFromPlanar(const uint8_t* planar);
};
