// The Mode X graphics kit: an unchained 256-colour VGA mode with a 320 x 200
// visible window onto a larger logical screen, emulated in memory.
//
// Video memory is four planes of 64 KiB. Pixel (x, y) of the page at offset p
// lies in plane x mod 4 at byte (p + y * W/4 + x div 4) mod 65536, W being the
// logical width in pixels. Every operation computes its addresses this way,
// wraps at 16 bits and clips nothing; no argument can reach outside the planes.
//
// Planar bitmap (panes, icons): byte 0 B = bytes per plane row, byte 1 H = rows,
// then planes 0..3, each H rows of B bytes; pixel (x, y) is the byte at
// 2 + (x mod 4) * B * H + y * B + x div 4. Plane 0 of the bitmap holds the
// columns that land on the screen plane of the x it is drawn at.
//
// Kit linear bitmap (input of X_COMPILE_BITMAP): byte 0 width, byte 1 height,
// then width * height pixels row by row.
//
// Interrupt time: the mouse globals and the keyboard buffer change only at
// the machine's interrupt moments (X_POLL, the retrace, a console read that
// waits, and a read after a millisecond of reads without one); every read
// costs the program the microseconds it cost on the PC. See docs/platform.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

// ---- Kit globals -----------------------------------------------------------
extern uint16_t& VISIBLEPAGEOFFS;        // page shown
extern uint16_t& HIDDENPAGEOFFS;         // page drawn on (== VISIBLEPAGEOFFS with one page)
extern uint16_t& SCRNLOGICALPIXELWIDTH;  // W
extern uint16_t& SCRNLOGICALHEIGHT;      // 65535 div (W / 4)
extern uint16_t& PHYSICALSTARTPIXELX;    // logical x shown at the visible window's left edge
extern uint16_t& PHYSICALSTARTY;         // logical y shown at the visible window's top edge
extern uint8_t& CHARWIDTH;               // current font's cell width (0: proportional)
extern uint8_t& CHARHEIGHT;              // current font's cell height
extern uint16_t& MOUSEX;                 // 0..320, pixels of the visible window
extern uint16_t& MOUSEY;                 // 0..200
extern uint16_t& MOUSEBUTTONSTATUS;      // bit 0 left, bit 1 right

// ---- Modes and the visible window -----------------------------------------
// Mode 0: 256 colours, 320 x 200 visible. The logical width becomes
// 8 * (width div 8), at least 320; memory is cleared to colour 0; both page
// offsets and the start address return to 0; the 8 x 8 font is current.
// The first call opens the host's display. Returns 0.
int X_SET_MODE(int mode, int width);
// Back to the 80 x 25 text mode: the host's display closes.
void X_TEXT_MODE();
// The visible window shows the logical screen from (x, y); waits for the retrace.
void X_SET_START_ADDR(int x, int y);
// Swaps VISIBLEPAGEOFFS and HIDDENPAGEOFFS, then shows the new visible page
// from (x, y); waits for the retrace.
void X_PAGE_FLIP(int x, int y);
// Waits for the next vertical retrace (70 Hz).
void X_WAIT_RETRACE();

// ---- Drawing ----------------------------------------------------------------
// Fills x1 <= x < x2, y1 <= y < y2 (second corner exclusive).
void X_RECT_FILL(int x1, int y1, int x2, int y2, uint16_t pageOffset, uint8_t color);
// A line from (x0, y0) to (x1, y1), both ends drawn.
void X_LINE(int x0, int y0, int x1, int y1, uint8_t color, uint16_t pageOffset);
void X_PUT_PIX(int x, int y, uint16_t pageOffset, uint8_t color);
// count pixels of one row from (x, y) on, each exactly as X_PUT_PIX puts it.
void X_PUT_PIX_ROW(int x, int y, uint16_t pageOffset, const uint8_t* pixels, int count);
uint8_t X_GET_PIX(int x, int y, uint16_t pageOffset);
// Captures columnsOf4 * 4 by rows pixels at (x, y) into buffer as a planar
// bitmap (2 + 4 * columnsOf4 * rows bytes; the caller provides them).
void X_GET_PBM(int x, int y, uint8_t columnsOf4, uint8_t rows, uint16_t pageOffset, uint8_t* buffer);
// Draws a planar bitmap; B and H come from its header. The caller owns a
// buffer of 2 + 4 * B * H bytes.
void X_PUT_PBM(int x, int y, uint16_t pageOffset, const uint8_t* bitmap);
// As X_PUT_PBM, leaving the screen unchanged where the bitmap pixel is 0.
void X_PUT_MASKED_PBM(int x, int y, uint16_t pageOffset, const uint8_t* bitmap);
// Compiles a kit linear bitmap for a logical screen width of lineBytes bytes
// (W / 4) into out, which must hold X_SIZEOF_CBITMAP bytes (for thin shapes
// that is more than the classic (w * h * 7) / 2 + 25); returns the bytes used. The compiled form draws only
// the non-zero pixels and is valid only at the logical width it was compiled for (elsewhere it draws
// nothing).
int X_COMPILE_BITMAP(int lineBytes, const uint8_t* linearBitmap, uint8_t* out);
// Bytes X_COMPILE_BITMAP would use for this linear bitmap.
int X_SIZEOF_CBITMAP(int lineBytes, const uint8_t* linearBitmap);
void X_PUT_CBITMAP(int x, int y, uint16_t pageOffset, const uint8_t* compiled);
// Copies the rectangle (x1, y1)-(x2, y2) (second corner exclusive) of the page
// at srcOffset to (dx, dy) of the page at dstOffset, pages srcWidth and
// dstWidth pixels wide.
void X_CP_VID_RECT(int x1, int y1, int x2, int y2, int dx, int dy, uint16_t srcOffset, uint16_t dstOffset,
                   int srcWidth, int dstWidth);

// ---- Palette (256 DAC entries of 6-bit red, green, blue) --------------------
void X_GET_PAL_RAW(uint8_t* buffer, int numColors, int firstColor);
void X_PUT_PAL_RAW(const uint8_t* buffer, int numColors, int firstColor);
void X_SET_RGB(uint8_t color, uint8_t red, uint8_t green, uint8_t blue);
// Rotates numColors three-byte entries of buffer by one place: direction 0
// toward the end (the last entry comes first), otherwise toward the start.
void X_ROT_PAL_RAW(uint8_t* buffer, int direction, int numColors);

// ---- Text ---------------------------------------------------------------------
// The kit's own 8 x 8 character set (code-page layout) becomes the current font.
void X_TEXT_INIT();
// Registers a user font in the font-resource layout: 2 bytes first character
// code, 1 byte height, 1 byte width (0: proportional, each glyph followed by
// its width byte), then the glyphs. The kit keeps referring to the bytes.
// Glyphs beyond size bytes draw as empty cells. The current font stays: only
// X_SET_FONT(2) switches to the registered one.
void X_REGISTER_USERFONT(const uint8_t* fontData, size_t size);
// 0 or 1: the kit's 8 x 8 font; 2: the registered user font (ignored when none
// is registered or its height is 0). CHARWIDTH and CHARHEIGHT follow.
void X_SET_FONT(int which);
// The font bytes at `from` are about to be released or replaced. Where the
// kit refers to them (as the current font, as the registered font) it refers
// to the size bytes at `to` instead when they hold a usable font. Otherwise
// the current font falls back to the kit's 8 x 8 set, and the registered font
// becomes the current font if that is a user font, else none; so the kit only
// ever draws or switches to fonts that are still there. Other fonts stay.
void X_REPLACE_FONT(const uint8_t* from, const uint8_t* to, size_t size);
// Draws at most 99 characters of text: every cell, from its x to x plus its
// width and from y to y + CHARHEIGHT, is filled with bg and the glyph's set
// bits drawn in fg.
void X_PRINT_TEXT(int x, int y, uint16_t pageOffset, uint8_t fg, uint8_t bg, const char* text);
// Our own: X_PRINT_TEXT cut at column clipX. Cells are drawn as X_PRINT_TEXT
// draws them, but no pixel at or right of clipX (counted from x without
// wrapping), so a character that reaches clipX is drawn up to it.
void X_PRINT_TEXT_LEFT_OF(int x, int y, uint16_t pageOffset, uint8_t fg, uint8_t bg, const char* text,
                          int clipX);

// Formatted text. A text passed without arguments is printed literally, so a
// '%' in a title or label can never read arguments that are not there.
template <typename... Args>
inline void X_BGPRINTF(int x, int y, uint16_t pageOffset, uint8_t fg, uint8_t bg, const char* format,
                       Args... args) {
  if constexpr (sizeof...(Args) == 0) {
    X_PRINT_TEXT(x, y, pageOffset, fg, bg, format);
  } else {
    char text[100];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    std::snprintf(text, sizeof text, format, args...);
#pragma GCC diagnostic pop
    X_PRINT_TEXT(x, y, pageOffset, fg, bg, text);
  }
}

// ---- Mouse --------------------------------------------------------------------
// Connects to the host's pointer; returns 1 when a mouse is present. Without
// one every mouse operation does nothing and the globals stay 0.
int X_MOUSE_INIT();
void X_MOUSE_REMOVE();
// One hidden flag: showing or hiding twice has no further effect. The pointer
// is an overlay composed when the frame is presented, never video memory.
void X_SHOW_MOUSE();
void X_HIDE_MOUSE();
// A 14-byte pointer image (one byte per row, bit 0 leftmost) in one colour.
void X_DEFINE_MOUSE_CURSOR(const uint8_t* image14, uint8_t color);
// Draws the pointer image once into the page at offset; rows above topClip and
// below botClip are cut off.
void X_PUT_CURSOR(int x, int y, int topClip, int botClip, uint16_t pageOffset);

// ---- Interrupt time ---------------------------------------------------------------
// An interrupt moment: input that reached the host goes into the mouse globals
// and the keyboard buffer (at most one key press and one button change), and
// a due frame is presented. The event step polls once at its start, so a
// whole step sees one consistent state; an idle machine waits here for input.
void X_POLL();
// A read of the mouse driver's state (before reading MOUSEX, MOUSEY or
// MOUSEBUTTONSTATUS): costs a few microseconds of the program's time and
// presents a due frame; the globals themselves change only at moments.
void X_READ_MOUSE();

// ---- Libraries on the kit ------------------------------------------------------
namespace kvx {
// A library built on the kit registers how its own globals go back to what a
// fresh process has (the GUI library's click memory and window stack); every
// reset of the kit (kit().reset(), the tests' fresh start) then calls it,
// after the kit's own state, in the order registered. A function registered
// again is kept once; at most kKitResetHooks are kept.
inline constexpr int kKitResetHooks = 8;
void onKitReset(void (*putBack)());
}  // namespace kvx
