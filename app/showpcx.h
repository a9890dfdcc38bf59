// Full-screen PCX pictures from the picture file, and the closing starfield.
#pragma once

#include <cstdint>

// Shows the 320 x 200, 256-colour PCX picture whose first byte lies `offset`
// bytes before the end of `dafile`: 200 lines into rows 1..200, columns
// oxx..oxx+319 of the visible page, then its palette straight into the DAC
// (each byte divided by 4). A missing file, an offset outside the file or
// data that ends early draw what could be decoded; the DAC changes only when
// the whole palette was read.
void SHOWPCX(const char* dafile, int16_t oxx, int32_t offset);
// True when a whole picture lies there: the header of a run-length coded
// 8-bit PCX, its 200 lines and its palette. Nothing is drawn.
bool PCXWHOLE(const char* dafile, int32_t offset);

// ---- Starfield: 100 stars in colour 17, drawn only over colour 0 ----------
constexpr int kStars = 100;
constexpr uint8_t kStarColor = 17;
extern int16_t STARAX[kStars];     // 1..320
extern int16_t STARAY[kStars];     // 1..200
extern int16_t STARAZ[kStars];     // depth 3..500, smaller is nearer
extern int16_t STARADONE[kStars];  // 1: the star's pixel was set last frame

// Places the stars with three draws each of the runtime's generator.
void INITSTARS();
// Every star 2 nearer; one that passes depth 3 goes back to 500.
void MOVESTARS();
// Draws every star where the screen is 0 and clears last frame's pixel.
void SHOWSTARS();
// INITSTARS, then one MOVESTARS + SHOWSTARS per retrace (70 a second) until a
// key is waiting; the key is left for the caller.
void DOSTARS();
