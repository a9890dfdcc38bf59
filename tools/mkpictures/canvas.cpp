/*
 * Draws shapes, text masks and shading into a 320 x 200 array of palette indices, then measures or
 * saves the result. Shapes are turned into row spans or single pixels that all end in plot, where
 * the clip rectangle, the canvas edges and the writable-colour mask are applied. Paint::at picks
 * the colour of each row, after fit has given a ramp its rows. Text takes a detour: the font sets
 * bits in a separate mask, which may be grown and is then painted. The PCX estimate and the PNG
 * writer read only finished pixels.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "png_write.h"

namespace mkpic {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The ramp's levels get rows of equal height; a ramp going down the palette
// works as well as one going up.
int rampIndex(int from, int to, int y0, int y1, int y) {
  int levels = std::abs(to - from) + 1;
  int rows = std::max(1, y1 - y0 + 1);
  // Integer division makes the bands: from 16 to 19 over rows 10..17 is 4 levels on 8 rows, so row
  // 13 gives 3 * 4 / 8 = 1, index 17. Rows outside the range are clamped to the end colours, which
  // curves rely on when they overshoot.
  int band = (y - y0) * levels / rows;
  band = std::clamp(band, 0, levels - 1);
  return to >= from ? from + band : from - band;
}

// A ramp without its own row range spreads over the shape's rows.
Paint fit(Paint p, int top, int bottom) {
  // Equal rows mean that no range was given, so a paint that was already fitted to several rows
  // passes through a second fit unchanged. That lets curve fit once and hand the same ramp to
  // every line piece.
  if (p.ramp && p.y0 == p.y1) {
    p.y0 = top;
    p.y1 = bottom;
  }
  return p;
}

double segmentDistance(Point p, Point a, Point b) {
  double vx = b.x - a.x, vy = b.y - a.y;
  double len2 = vx * vx + vy * vy;
  // A segment of zero length counts as a point. Clamping t to 0..1 measures from the nearer end
  // beyond the segment, which gives lines round caps.
  double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  double dx = p.x - (a.x + t * vx), dy = p.y - (a.y + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

// Pixel rows and columns of a coordinate, held one pixel beyond the canvas so
// that no scan runs far outside it however large the scene's numbers are.
int rowOf(double y) { return static_cast<int>(std::floor(std::clamp(y, -1.0, double(Canvas::kHeight)))); }
int colOf(double x) { return static_cast<int>(std::floor(std::clamp(x, -1.0, double(Canvas::kWidth)))); }

// The generator's own random numbers, so a picture never depends on the
// C library's.
struct Lcg {
  uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 0..16777215, so the result is at least 0 and below 1.
    return (state >> 8) / 16777216.0;
  }
};

}  // namespace

uint8_t Paint::at(int y) const {
  if (!ramp) return static_cast<uint8_t>(from);
  return static_cast<uint8_t>(rampIndex(from, to, y0, y1, y));
}

// The mask starts out all false, so without maskAll no plot would change a pixel.
Canvas::Canvas() : pixels(kWidth * kHeight, 0) { maskAll(); }

void Canvas::maskAll() { writable.fill(true); }

uint8_t Canvas::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
  return pixels[y * kWidth + x];
}

void Canvas::plot(int x, int y, uint8_t c) {
  if (x < clipX0 || y < clipY0 || x >= clipX1 || y >= clipY1) return;
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
  uint8_t& px = pixels[y * kWidth + x];
  // The test looks at the colour already there, so drawing order matters: a pixel painted with a
  // colour outside the mask is protected from then on.
  if (writable[px]) px = c;
}

void Canvas::span(int x0, int x1, int y, const Paint& p) {
  uint8_t c = p.at(y);
  for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x) plot(x, y, c);
}

void Canvas::clear(uint8_t c) { std::fill(pixels.begin(), pixels.end(), c); }

void Canvas::rect(int x0, int y0, int x1, int y1, Paint p) {
  // Fitted before the rows are cut to the canvas, so a rectangle that is partly outside keeps its
  // ramp in place. The last row is y1 - 1 because y1 is excluded.
  p = fit(p, y0, y1 - 1);
  for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y) span(x0, x1, y, p);
}

void Canvas::ellipse(double cx, double cy, double rx, double ry, Paint p) {
  if (!(rx > 0 && ry > 0)) return;
  // The row range has a spare row at the bottom, and the test on v drops rows whose centre misses
  // the shape. Here a ramp is spread over the rows left after clamping to the canvas.
  int top = rowOf(cy - ry), bottom = rowOf(cy + ry + 1);
  p = fit(p, top, bottom);
  for (int y = top; y <= bottom; ++y) {
    double v = (y + 0.5 - cy) / ry;
    if (std::fabs(v) > 1) continue;
    double hw = rx * std::sqrt(1 - v * v);
    // Adding 0.5 before the floor picks pixels by their centres: cx = 10 and hw = 3 give columns 7
    // up to but not including 13.
    span(colOf(cx - hw + 0.5), colOf(cx + hw + 0.5), y, p);
  }
}

void Canvas::ring(double cx, double cy, double rx, double ry, double thick, Paint p) {
  if (!(rx > 0 && ry > 0)) return;
  int top = rowOf(cy - ry), bottom = rowOf(cy + ry + 1);
  p = fit(p, top, bottom);
  double irx = rx - thick, iry = ry - thick;
  for (int y = top; y <= bottom; ++y) {
    double v = (y + 0.5 - cy) / ry;
    if (std::fabs(v) > 1) continue;
    double hw = rx * std::sqrt(1 - v * v);
    int x0 = colOf(cx - hw + 0.5), x1 = colOf(cx + hw + 0.5);
    // The value 2.0 stands for a row without a hole, used when the thickness eats up the whole
    // vertical radius. Rows above and below the hole take the full span as well.
    double iv = iry > 0 ? (y + 0.5 - cy) / iry : 2.0;
    if (irx <= 0 || std::fabs(iv) > 1) {
      span(x0, x1, y, p);
      continue;
    }
    double ihw = irx * std::sqrt(1 - iv * iv);
    int i0 = colOf(cx - ihw + 0.5), i1 = colOf(cx + ihw + 0.5);
    span(x0, i0, y, p);
    span(i1, x1, y, p);
  }
}

void Canvas::polygon(const std::vector<Point>& pts, Paint p) {
  if (pts.size() < 3) return;
  double top = pts[0].y, bottom = pts[0].y;
  for (const Point& q : pts) {
    top = std::min(top, q.y);
    bottom = std::max(bottom, q.y);
  }
  int y0 = rowOf(top), y1 = rowOf(bottom + 1);
  p = fit(p, y0, y1);
  std::vector<double> xs;
  for (int y = y0; y <= y1; ++y) {
    double sy = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      Point a = pts[i], b = pts[(i + 1) % pts.size()];
      // One end is inclusive and the other strict, so a corner lying exactly on the scan row is
      // counted once where the outline passes through, and zero or two times at a tip. The
      // crossings therefore pair up. Level edges never match, which also rules out a division by
      // zero.
      if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
        xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      span(colOf(xs[i] + 0.5), colOf(xs[i + 1] + 0.5), y, p);
    }
  }
}

void Canvas::line(Point a, Point b, double thick, Paint p) {
  // A radius of half a pixel is the least that reaches a pixel centre in every column or row the
  // line crosses; a thinner line would have gaps.
  double r = std::max(thick / 2, 0.5);
  int x0 = colOf(std::min(a.x, b.x) - r), x1 = colOf(std::max(a.x, b.x) + r + 1);
  int y0 = rowOf(std::min(a.y, b.y) - r), y1 = rowOf(std::max(a.y, b.y) + r + 1);
  p = fit(p, y0, y1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (segmentDistance({x + 0.5, y + 0.5}, a, b) <= r) plot(x, y, p.at(y));
}

void Canvas::curve(const std::vector<Point>& pts, double thick, Paint p) {
  if (pts.size() < 2) return;
  // Catmull-Rom through the points, drawn as short straight pieces.
  double top = pts[0].y, bottom = pts[0].y;
  for (const Point& q : pts) {
    top = std::min(top, q.y);
    bottom = std::max(bottom, q.y);
  }
  p = fit(p, static_cast<int>(top - thick), static_cast<int>(bottom + thick));
  auto at = [&](long i) { return pts[std::clamp<long>(i, 0, pts.size() - 1)]; };
  Point prev = pts[0];
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    // The end points are repeated as their own neighbours. The index is made signed first, since i
    // - 1 would wrap round at i = 0. At s = 8 the formula yields exactly p2, so the next piece
    // starts where this one ended.
    Point p0 = at(long(i) - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    for (int s = 1; s <= 8; ++s) {
      double t = s / 8.0, t2 = t * t, t3 = t2 * t;
      Point q{0.5 * (2 * p1.x + (-p0.x + p2.x) * t + (2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x) * t2 +
                     (-p0.x + 3 * p1.x - 3 * p2.x + p3.x) * t3),
              0.5 * (2 * p1.y + (-p0.y + p2.y) * t + (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y) * t2 +
                     (-p0.y + 3 * p1.y - 3 * p2.y + p3.y) * t3)};
      line(prev, q, thick, p);
      prev = q;
    }
  }
}

void Canvas::floor(int y0, int y1, Paint a, Paint b, double tiles, double depth) {
  if (!(tiles > 0)) return;
  y0 = std::clamp(y0, 0, kHeight);
  y1 = std::clamp(y1, y0, kHeight);
  a = fit(a, y0, y1 - 1);
  b = fit(b, y0, y1 - 1);
  double rows = std::max(1, y1 - y0);
  for (int y = y0; y < y1; ++y) {
    double d = y - y0 + 1;
    // The bottom row holds `tiles` squares and the width shrinks in proportion upwards. With 8
    // tiles on 100 rows the bottom squares are 40 pixels wide, row 10 still has 4, and row 9 with
    // 3.6 becomes haze.
    double tileWidth = kWidth / tiles * d / rows;
    if (tileWidth < 4) {  // far away the squares melt into one haze
      span(0, kWidth, y, a);
      continue;
    }
    int zParity = static_cast<int>(std::floor(depth / d)) & 1;
    for (int x = 0; x < kWidth; ++x) {
      // Floor rather than truncation keeps the square left of the centre apart from the one to its
      // right: -0.5 becomes -1, which is odd, and 0.5 becomes 0.
      int xParity = static_cast<int>(std::floor((x + 0.5 - kWidth / 2.0) / tileWidth)) & 1;
      plot(x, y, (xParity ^ zParity) ? a.at(y) : b.at(y));
    }
  }
}

void Canvas::rays(double cx, double cy, int count, double turn, Paint a, Paint b, int x0, int y0, int x1,
                  int y1) {
  if (count < 2) return;
  x0 = std::clamp(x0, 0, kWidth);
  x1 = std::clamp(x1, x0, kWidth);
  y0 = std::clamp(y0, 0, kHeight);
  y1 = std::clamp(y1, y0, kHeight);
  a = fit(a, y0, y1 - 1);
  b = fit(b, y0, y1 - 1);
  double wedge = 2 * kPi / count;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Adding pi moves the angle to 0..2 pi before the turn in degrees is added. As y grows
      // downwards, a positive turn rotates the wedges anticlockwise on screen. Alternation all the
      // way round needs an even count.
      double ang = std::atan2(y + 0.5 - cy, x + 0.5 - cx) + kPi + turn * kPi / 180;
      int k = static_cast<int>(std::floor(ang / wedge));
      plot(x, y, (k & 1) ? a.at(y) : b.at(y));
    }
}

void Canvas::sphere(double cx, double cy, double r, int from, int to) {
  if (!(r > 0)) return;
  int levels = std::abs(to - from) + 1;
  for (int k = 0; k < levels; ++k) {
    double t = double(k) / levels;
    // Discs are painted from the largest to the smallest, each over the last. With r = 10 and 4
    // levels the final one has t = 0.75, radius 3.1, and sits 2.85 left and 3.15 up. The shift
    // grows more slowly than the radius shrinks, so each disc stays inside the one before.
    double rr = r * (1 - t * 0.92);
    int c = to >= from ? from + k : from - k;
    ellipse(cx - r * 0.38 * t, cy - r * 0.42 * t, rr, rr, Paint{c, c});
  }
}

void Canvas::folds(double cx, double cy, double rx, double ry, int count, uint32_t seed, double thick,
                   Paint body, int outline, int highlight) {
  if (!(rx > 0 && ry > 0 && thick > 0)) return;
  thick = std::min(thick, 32.0);
  Lcg rng{seed};
  auto inside = [&](double x, double y, double k) {
    double u = (x - cx) / (rx * k), v = (y - cy) / (ry * k);
    return u * u + v * v <= 1;
  };
  for (int i = 0; i < count; ++i) {
    double x, y;
    // Points are drawn from the bounding box until one falls well inside the ellipse. Every call
    // of next advances the one sequence, so adding, removing or reordering calls changes the
    // picture for a given seed.
    do {
      x = cx + (rng.next() * 2 - 1) * rx;
      y = cy + (rng.next() * 2 - 1) * ry;
    } while (!inside(x, y, 0.85));
    double heading = rng.next() * 2 * kPi, turn = 0;
    int steps = 8 + static_cast<int>(rng.next() * 14);
    std::vector<Point> path{{x, y}};
    for (int s = 0; s < steps; ++s) {
      turn = turn * 0.7 + (rng.next() - 0.5) * 1.1;
      heading += turn;
      double nx = x + std::cos(heading) * thick * 0.9, ny = y + std::sin(heading) * thick * 0.9;
      // A refused step still uses up one of the 8 to 21 steps and leaves the position alone. Paths
      // that end up with fewer than three points are skipped, so fewer than `count` tubes may
      // appear.
      if (!inside(nx, ny, 0.88)) {  // bend back inwards at the rim
        heading = std::atan2(cy - y, cx - x) + (rng.next() - 0.5) * 1.6;
        turn = 0;
        continue;
      }
      x = nx;
      y = ny;
      path.push_back({x, y});
    }
    if (path.size() < 3) continue;
    // The outline is 2.5 thicker than the body laid over it, leaving 1.25 pixels on each side.
    // Later tubes cover earlier ones.
    curve(path, thick + 2.5, Paint{outline, outline});
    curve(path, thick, body);
    if (highlight >= 0) {
      std::vector<Point> lit = path;
      for (Point& q : lit) {
        q.x -= thick * 0.22;
        q.y -= thick * 0.22;
      }
      curve(lit, std::max(1.0, thick * 0.25), Paint{highlight, highlight});
    }
  }
}

void Canvas::paintMask(const std::vector<uint8_t>& mask, Paint p, int dx, int dy) {
  int top = kHeight, bottom = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (mask[y * kWidth + x]) {
        top = std::min(top, y + dy);
        bottom = std::max(bottom, y + dy);
      }
  // True for an empty mask and for one shifted entirely above the canvas.
  if (bottom < 0) return;
  p = fit(p, top, bottom);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (mask[y * kWidth + x]) plot(x + dx, y + dy, p.at(y + dy));
}

std::vector<uint8_t> dilate(const std::vector<uint8_t>& mask, int radius) {
  radius = std::clamp(radius, 0, 16);
  const int w = Canvas::kWidth, h = Canvas::kHeight;
  std::vector<uint8_t> out(mask.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!mask[y * w + x]) continue;
      for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
          // The extra `radius` rounds the disc outwards: radius 1 allows 2 and so includes the
          // diagonals, while radius 2 allows 6, taking (2,1) but not (2,2).
          if (dx * dx + dy * dy > radius * radius + radius) continue;
          int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < w && ny < h) out[ny * w + nx] = 1;
        }
    }
  return out;
}

bool Font::load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open font " + path;
    return false;
  }
  std::string line;
  int current = -1, row = 0, lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A header such as ": A" starts a glyph and discards an earlier one of the same character.
    // Apart from "space", only the first byte of the name counts.
    if (line.rfind(": ", 0) == 0 && line.size() >= 3) {
      std::string name = line.substr(2);
      current = name == "space" ? ' ' : static_cast<uint8_t>(name[0]);
      row = 0;
      present_[current] = true;
      glyphs_[current] = Glyph{};
      continue;
    }
    if (line.empty() || line[0] == '#' || current < 0) continue;
    if (line.find_first_not_of(".X") != std::string::npos || row >= kRows) {
      error = path + ":" + std::to_string(lineNo) + ": bad glyph row";
      return false;
    }
    Glyph& g = glyphs_[current];
    // The first row fixes the width. A glyph may have fewer than kRows rows; the rest stay empty
    // strings, which render skips.
    if (row > 0 && static_cast<int>(line.size()) != g.width) {
      error = path + ":" + std::to_string(lineNo) + ": glyph rows differ in width";
      return false;
    }
    g.width = static_cast<int>(line.size());
    g.rows[row++] = line;
  }
  return true;
}

int Font::width(const std::string& text, int scale, int weight) const {
  int w = 0;
  for (unsigned char ch : text) {
    // These advances must match those in render, or aligned text would shift: a missing glyph
    // counts as 3 columns plus the gap, the 4 * scale used there. The gap after the last character
    // is taken off here but not in render's result.
    int gw = present_[ch] ? glyphs_[ch].width : 3;
    w += (gw + 1) * scale + weight;
  }
  return w > 0 ? w - scale : 0;
}

int Font::render(std::vector<uint8_t>& mask, int x, int y, const std::string& text, int scale, double shear,
                 int weight) const {
  const int w = Canvas::kWidth, h = Canvas::kHeight;
  int baseline = y + 7 * scale;
  int pen = x;
  for (unsigned char ch : text) {
    if (!present_[ch]) {
      pen += 4 * scale + weight;
      continue;
    }
    const Glyph& g = glyphs_[ch];
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < g.width; ++c) {
        if (c >= static_cast<int>(g.rows[r].size()) || g.rows[r][c] != 'X') continue;
        for (int py = y + r * scale; py < y + (r + 1) * scale; ++py) {
          // Rows above the baseline lean right and rows below it lean left. With shear 0.5 and
          // scale 2 the top row, 14 above the baseline, moves 7 pixels.
          int shift = static_cast<int>(std::lround(shear * (baseline - py)));
          for (int px = pen + c * scale; px < pen + (c + 1) * scale + weight; ++px) {
            int sx = px + shift;
            if (sx >= 0 && py >= 0 && sx < w && py < h) mask[py * w + sx] = 1;
          }
        }
      }
    pen += (g.width + 1) * scale + weight;
  }
  return pen - x;
}

size_t pcxSize(const std::vector<uint8_t>& pixels, int width, int height, bool perLine) {
  size_t bytes = 0;
  auto emit = [&](uint8_t value, int count) {
    while (count > 0) {
      int n = std::min(count, 63);
      // A count byte holds at most 63, and a lone value from 192 up would read as a count, so it
      // needs one too. A run of 64 pixels of colour 5 costs 2 + 1 = 3 bytes.
      bytes += (n == 1 && value < 192) ? 1 : 2;
      count -= n;
    }
  };
  size_t total = static_cast<size_t>(width) * height;
  size_t i = 0;
  while (i < total) {
    size_t end = perLine ? (i / width + 1) * width : total;
    size_t j = i + 1;
    while (j < end && pixels[j] == pixels[i]) ++j;
    emit(pixels[i], static_cast<int>(j - i));
    i = j;
  }
  return 128 + bytes + 1 + 768;
}

bool writePng(const std::string& path, const Canvas& canvas, std::string& error) {
  uint8_t palette[768];
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = canvas.palette[i].r;
    palette[3 * i + 1] = canvas.palette[i].g;
    palette[3 * i + 2] = canvas.palette[i].b;
  }
  if (kvx::writePngIndexed(path.c_str(), Canvas::kWidth, Canvas::kHeight, canvas.pixels.data(), palette))
    return true;
  error = "cannot write " + path;
  return false;
}

}  // namespace mkpic
