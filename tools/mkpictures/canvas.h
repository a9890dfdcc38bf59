// A 320 x 200 palette-indexed drawing surface for the pictures.
// Everything is drawn in flat colours or row-by-row colour ramps, so that the
// pictures stay small after PCX run-length encoding.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mkpic {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

struct Point {
  double x = 0, y = 0;
};

// A fill: one colour, or a ramp of palette indices from `from` to `to` spread
// over the rows y0..y1 (the colour changes only from row to row).
struct Paint {
  int from = 0;
  int to = 0;
  int y0 = 0;
  int y1 = 0;
  bool ramp = false;
  uint8_t at(int y) const;
};

class Canvas {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;

  Canvas();

  std::array<Rgb, 256> palette{};
  std::vector<uint8_t> pixels;  // kWidth * kHeight, row by row

  // Drawing only changes pixels whose current colour is in the mask.
  std::array<bool, 256> writable{};
  void maskAll();

  // Drawing only changes pixels inside this rectangle (second corner excluded).
  int clipX0 = 0, clipY0 = 0, clipX1 = kWidth, clipY1 = kHeight;

  uint8_t get(int x, int y) const;
  void plot(int x, int y, uint8_t c);
  void span(int x0, int x1, int y, const Paint& p);  // x0 <= x < x1

  void clear(uint8_t c);
  void rect(int x0, int y0, int x1, int y1, Paint p);
  void ellipse(double cx, double cy, double rx, double ry, Paint p);
  void ring(double cx, double cy, double rx, double ry, double thick, Paint p);
  void polygon(const std::vector<Point>& pts, Paint p);
  void line(Point a, Point b, double thick, Paint p);
  void curve(const std::vector<Point>& pts, double thick, Paint p);
  // A perspective checkerboard between rows y0 and y1 (horizon at y0).
  void floor(int y0, int y1, Paint a, Paint b, double tiles, double depth);
  // Alternating wedges around (cx, cy) inside the rectangle.
  void rays(double cx, double cy, int count, double turn, Paint a, Paint b, int x0, int y0, int x1, int y1);
  // A shaded ball: rings of the colours from..to, the brightest nearest the
  // light at the top left.
  void sphere(double cx, double cy, double r, int from, int to);
  // Meandering tubes inside an ellipse, like the coils of a brain: each one
  // an outline, a body and, if highlight >= 0, a thin lit stripe.
  void folds(double cx, double cy, double rx, double ry, int count, uint32_t seed, double thick, Paint body,
             int outline, int highlight);

  // Paints every pixel set in `mask` (same size as the canvas).
  void paintMask(const std::vector<uint8_t>& mask, Paint p, int dx = 0, int dy = 0);
};

// A variable-width bitmap font read from a text file (see content/pictures/font.txt).
class Font {
 public:
  static constexpr int kRows = 9;  // 7 above the baseline, 2 below
  bool load(const std::string& path, std::string& error);
  // Sets the text's pixels in `mask` (Canvas size). Returns the text's width.
  int render(std::vector<uint8_t>& mask, int x, int y, const std::string& text, int scale, double shear,
             int weight) const;
  int width(const std::string& text, int scale, int weight) const;

 private:
  struct Glyph {
    int width = 0;
    std::array<std::string, kRows> rows;
  };
  std::array<Glyph, 256> glyphs_{};
  std::array<bool, 256> present_{};
};

// Grows the set pixels of `mask` by `radius` pixels in every direction.
std::vector<uint8_t> dilate(const std::vector<uint8_t>& mask, int radius);

// Size of the picture as a 256-colour PCX file: 128-byte header, encoded
// pixels, marker byte and 768-byte palette. `perLine` keeps every run inside
// its line, as most encoders do; otherwise runs continue across line ends.
size_t pcxSize(const std::vector<uint8_t>& pixels, int width, int height, bool perLine);

bool writePng(const std::string& path, const Canvas& canvas, std::string& error);

}  // namespace mkpic
