// mkpictures FONT.txt SCENE.pic OUT.png
//
// Draws one of the pictures from its scene file (a list of drawing
// commands, see docs/pictures-and-songs.md) and writes it as a 320 x 200
// palette-indexed PNG. Fails when the picture would not fit its slot in the
// picture file once PCX-encoded.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "canvas.h"

using namespace mkpic;

namespace {

// The command's name is args[0], so its values start at args[1]. A key given twice keeps its last
// value.
struct Command {
  std::vector<std::string> args;            // positional
  std::map<std::string, std::string> opts;  // key=value
  int line = 0;
};

// Splits a line into words; a double-quoted string is one word (quotes kept
// off, marked by a leading '"' so it is never taken for an option).
bool tokenize(const std::string& line, std::vector<std::string>& words) {
  size_t i = 0;
  while (i < line.size()) {
    if (isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    // A hash starts a comment only at the beginning of a word; inside a word or a quoted string it
    // is kept.
    if (line[i] == '#') break;
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return false;
      // The length leaves out the closing quote. For `text "Hi there" shear=0.5` the words are
      // text, "Hi there with its opening quote, and shear=0.5. There is no escape, so a string
      // cannot contain a double quote.
      words.push_back(line.substr(i, end - i));  // keeps the opening quote
      i = end + 1;
      continue;
    }
    size_t end = i;
    while (end < line.size() && !isspace(static_cast<unsigned char>(line[end]))) ++end;
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

// Interprets a scene file one line at a time: run splits a line into a Command, execute parses its
// values and draws, and the finished picture is left in `canvas`. The parsing helpers return false
// after storing a message through fail, so callers chain them with || and stop at the first bad
// value, whose message is the one reported.
class Scene {
 public:
  // Only a reference is kept, so the font must outlive the scene.
  Scene(const Font& font) : font_(font) {}
  bool run(const std::string& path);
  Canvas canvas;
  Canvas group;  // shapes collected between "group" and "end"
  bool inGroup = false;
  // Plain shapes and "clip" go through here and land in the open group. Palette, "clear" and
  // colour-mask commands act on `canvas` directly, even inside a group, and so does the painting
  // of text.
  Canvas& target() { return inGroup ? group : canvas; }
  // Largest allowed PCX size in bytes; main checks it only when it is above zero.
  long slot = 0;
  std::string error;

 private:
  const Font& font_;
  // Path and line number of the current line, set before it is parsed so that fail can put them in
  // front of any message.
  std::string where_;

  bool fail(const std::string& what) {
    error = where_ + ": " + what;
    return false;
  }
  bool number(const std::string& s, double& v) {
    v = 0;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    // Text left over after the number, as in "12px", is an error, and so are infinities, NaN and
    // values too large for a double.
    if (s.empty() || *end || !std::isfinite(v)) return fail("not a number: " + s);
    return true;
  }
  bool integer(const std::string& s, int& v) {
    v = 0;
    double d;
    if (!number(s, d)) return false;
    // Checked before the cast, because converting a double beyond the range of int is undefined.
    // The cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
    if (!(std::fabs(d) < 1e6)) return fail("number out of range: " + s);
    v = static_cast<int>(d);
    return true;
  }
  bool colour(const std::string& s, int& v) {
    if (!integer(s, v)) return false;
    // Colours index the 256 entries of the palette and of the writable mask, so this check keeps
    // those accesses in bounds.
    if (v < 0 || v > 255) return fail("colour out of range: " + s);
    return true;
  }
  bool rgb(const std::string& s, Rgb& c) {
    int r, g, b;
    char tail;
    // The trailing %c catches leftovers: "255,0,0" converts three items, but "255,0,0x" converts
    // four and is refused.
    if (std::sscanf(s.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3 || r < 0 || g < 0 || b < 0 || r > 255 ||
        g > 255 || b > 255)
      return fail("not a colour r,g,b: " + s);
    c = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
    return true;
  }
  bool point(const std::string& s, Point& p) {
    char tail;
    if (std::sscanf(s.c_str(), "%lf,%lf%c", &p.x, &p.y, &tail) != 2) return fail("not a point x,y: " + s);
    return true;
  }
  // N, A..B (a ramp over the shape's rows) or A..B@Y0:Y1 (over those rows).
  bool paint(const std::string& s, Paint& p) {
    p = Paint{};
    size_t dots = s.find("..");
    if (dots == std::string::npos) {
      if (!colour(s, p.from)) return false;
      p.to = p.from;
      return true;
    }
    p.ramp = true;
    std::string rest = s.substr(dots + 2);
    size_t at = rest.find('@');
    // For "40..47@10:90" the dots are at 2 and `rest` is "47@10:90", giving 40 and 47. Without an
    // '@' the position is npos and substr takes all of `rest`.
    if (!colour(s.substr(0, dots), p.from) || !colour(rest.substr(0, at), p.to)) return false;
    if (at != std::string::npos) {
      // Equal rows are refused because fit reads them as a ramp without its own range and would
      // replace them.
      if (std::sscanf(rest.c_str() + at + 1, "%d:%d", &p.y0, &p.y1) != 2 || p.y1 <= p.y0)
        return fail("bad ramp rows: " + s);
    }
    return true;
  }
  bool need(const Command& c, size_t n) {
    // One more than n because args[0] is the name. Surplus values are accepted here.
    if (c.args.size() < n + 1) return fail(c.args[0] + " needs " + std::to_string(n) + " values");
    return true;
  }
  bool execute(const Command& c);
  bool text(const Command& c);
  bool finishGroup(const Command& c);
  // Paints a shape mask with its outline and shadow options.
  bool paintShape(const Command& c, const std::vector<uint8_t>& body, Paint p);
};

bool Scene::run(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    where_ = path + ":" + std::to_string(lineNo);
    std::vector<std::string> words;
    // The first error ends the run, leaving on the canvas what earlier lines drew.
    if (!tokenize(line, words)) return fail("unclosed quote");
    if (words.empty()) continue;
    Command c;
    c.line = lineNo;
    for (const std::string& w : words) {
      size_t eq = w.find('=');
      // Only the first '=' splits, so "a=b=c" is key a with value b=c. A word starting with '='
      // has no key and stays positional, as does a quoted string containing '='.
      if (w[0] != '"' && eq != std::string::npos && eq > 0)
        c.opts[w.substr(0, eq)] = w.substr(eq + 1);
      else
        c.args.push_back(w);
    }
    if (!execute(c)) return false;
  }
  return true;
}

// Picks the branch by the command's name. Branches that draw parse all their values first, so a
// bad value is reported before that command has changed a pixel. A branch that breaks off early
// returns itself; the others fall through to the final return true.
bool Scene::execute(const Command& c) {
  const std::string& op = c.args[0];
  const auto& a = c.args;
  if (op == "slot") {
    int v;
    if (!need(c, 1) || !integer(a[1], v)) return false;
    slot = v;
  } else if (op == "color") {
    int i;
    Rgb rgbv;
    if (!need(c, 2) || !colour(a[1], i) || !rgb(a[2], rgbv)) return false;
    canvas.palette[i] = rgbv;
  } else if (op == "ramp") {
    int i0, i1;
    Rgb c0, c1;
    if (!need(c, 4) || !colour(a[1], i0) || !colour(a[2], i1) || !rgb(a[3], c0) || !rgb(a[4], c1))
      return false;
    int n = i1 - i0;
    // Both ends are included. From entry 10 to 14 with a channel going from 0 to 255, entry 11 has
    // t = 0.25 and 63.75 rounds to 64. With equal ends t stays 0 and the one entry gets the first
    // colour; if i1 is below i0 nothing is set.
    for (int i = i0; n >= 0 && i <= i1; ++i) {
      double t = n ? double(i - i0) / n : 0;
      // Levels are 0 to 255: rounding half up is floor(v + 0.5).
      auto level = [t](int from, int to) {
        return static_cast<uint8_t>(std::floor(from + (to - from) * t + 0.5));
      };
      canvas.palette[i] = {level(c0.r, c1.r), level(c0.g, c1.g), level(c0.b, c1.b)};
    }
  } else if (op == "clear") {
    int v;
    if (!need(c, 1) || !colour(a[1], v)) return false;
    canvas.clear(static_cast<uint8_t>(v));
  } else if (op == "only" || op == "except") {
    if (!need(c, 1)) return false;
    if (a[1] == "all") {
      canvas.maskAll();
      return true;
    }
    // Each command replaces the former mask instead of adding to it. "only" starts with nothing
    // writable and allows the listed colours; "except" starts with everything and forbids them.
    canvas.writable.fill(op == "except");
    for (size_t i = 1; i < a.size(); ++i) {
      int v;
      if (!colour(a[i], v)) return false;
      canvas.writable[v] = op == "only";
    }
  } else if (op == "rect") {
    int x0, y0, x1, y1;
    Paint p;
    if (!need(c, 5) || !integer(a[1], x0) || !integer(a[2], y0) || !integer(a[3], x1) || !integer(a[4], y1) ||
        !paint(a[5], p))
      return false;
    target().rect(x0, y0, x1, y1, p);
  } else if (op == "ellipse" || op == "ring") {
    bool ring = op == "ring";
    double cx, cy, rx, ry, th = 0;
    Paint p;
    // A ring has its thickness in a[5], which moves the paint to a[6].
    if (!need(c, ring ? 6 : 5) || !number(a[1], cx) || !number(a[2], cy) || !number(a[3], rx) ||
        !number(a[4], ry) || (ring && !number(a[5], th)) || !paint(a[ring ? 6 : 5], p))
      return false;
    if (ring)
      target().ring(cx, cy, rx, ry, th, p);
    else
      target().ellipse(cx, cy, rx, ry, p);
  } else if (op == "poly") {
    Paint p;
    // Four values are the paint and the three points a polygon needs at least. The check also
    // keeps a.size() - 2 from wrapping below zero.
    if (!need(c, 4) || !paint(a[1], p)) return false;
    std::vector<Point> pts(a.size() - 2);
    for (size_t i = 2; i < a.size(); ++i)
      if (!point(a[i], pts[i - 2])) return false;
    target().polygon(pts, p);
  } else if (op == "line") {
    Point p0, p1;
    double th;
    Paint p;
    if (!need(c, 4) || !point(a[1], p0) || !point(a[2], p1) || !number(a[3], th) || !paint(a[4], p))
      return false;
    target().line(p0, p1, th, p);
  } else if (op == "curve") {
    double th;
    Paint p;
    // Thickness, paint and at least two points; the points start at a[3].
    if (!need(c, 4) || !number(a[1], th) || !paint(a[2], p)) return false;
    std::vector<Point> pts(a.size() - 3);
    for (size_t i = 3; i < a.size(); ++i)
      if (!point(a[i], pts[i - 3])) return false;
    target().curve(pts, th, p);
  } else if (op == "floor") {
    int y0, y1;
    double tiles, depth;
    Paint pa, pb;
    if (!need(c, 6) || !integer(a[1], y0) || !integer(a[2], y1) || !paint(a[3], pa) || !paint(a[4], pb) ||
        !number(a[5], tiles) || !number(a[6], depth))
      return false;
    target().floor(y0, y1, pa, pb, tiles, depth);
  } else if (op == "rays") {
    double cx, cy, turn;
    int count, x0, y0, x1, y1;
    Paint pa, pb;
    if (!need(c, 10) || !number(a[1], cx) || !number(a[2], cy) || !integer(a[3], count) ||
        !number(a[4], turn) || !paint(a[5], pa) || !paint(a[6], pb) || !integer(a[7], x0) ||
        !integer(a[8], y0) || !integer(a[9], x1) || !integer(a[10], y1))
      return false;
    target().rays(cx, cy, count, turn, pa, pb, x0, y0, x1, y1);
  } else if (op == "sphere") {
    double cx, cy, r;
    int c0, c1;
    if (!need(c, 5) || !number(a[1], cx) || !number(a[2], cy) || !number(a[3], r) || !colour(a[4], c0) ||
        !colour(a[5], c1))
      return false;
    target().sphere(cx, cy, r, c0, c1);
  } else if (op == "folds") {
    double cx, cy, rx, ry, th;
    // A negative highlight tells folds to leave out the lit stripe, so -1 stands until the option
    // is given.
    int count, seed, outline, hl = -1;
    Paint p;
    if (!need(c, 9) || !number(a[1], cx) || !number(a[2], cy) || !number(a[3], rx) || !number(a[4], ry) ||
        !integer(a[5], count) || !integer(a[6], seed) || !number(a[7], th) || !paint(a[8], p) ||
        !colour(a[9], outline))
      return false;
    if (c.opts.count("highlight") && !colour(c.opts.at("highlight"), hl)) return false;
    target().folds(cx, cy, rx, ry, count, static_cast<uint32_t>(seed), th, p, outline, hl);
  } else if (op == "clip") {
    if (!need(c, 1)) return false;
    // A group has its own clip rectangle, and changing it leaves the canvas's alone. "off" is
    // tested first because it comes without the four numbers.
    Canvas& t = target();
    if (a[1] == "off") {
      t.clipX0 = t.clipY0 = 0;
      t.clipX1 = Canvas::kWidth;
      t.clipY1 = Canvas::kHeight;
      return true;
    }
    if (!need(c, 4) || !integer(a[1], t.clipX0) || !integer(a[2], t.clipY0) || !integer(a[3], t.clipX1) ||
        !integer(a[4], t.clipY1))
      return false;
  } else if (op == "group") {
    if (inGroup) return fail("group inside a group");
    // A new canvas has every pixel at 0, no clipping and all colours writable. Inside a group 0
    // means empty: a shape must use another colour to count, and drawing with 0 cuts a hole.
    group = Canvas{};
    inGroup = true;
  } else if (op == "end") {
    return finishGroup(c);
  } else if (op == "text") {
    return text(c);
  } else {
    return fail("unknown command " + op);
  }
  return true;
}

// text X Y SCALE PAINT "words" [align=center|right] [shear=S] [weight=W]
//      [outline=C] [outlinewidth=N] [shadow=C] [shadowdx=N] [shadowdy=N]
bool Scene::text(const Command& c) {
  const auto& a = c.args;
  int x, y, scale;
  Paint p;
  if (!need(c, 5) || !integer(a[1], x) || !integer(a[2], y) || !integer(a[3], scale) || !paint(a[4], p))
    return false;
  if (scale < 1 || scale > 32) return fail("text scale must be 1..32");
  // The quote left on by tokenize tells a string from a bare word, and the next line strips it.
  if (a[5].empty() || a[5][0] != '"') return fail("text needs a quoted string");
  std::string words = a[5].substr(1);
  double shear = c.opts.count("shear") ? std::strtod(c.opts.at("shear").c_str(), nullptr) : 0;
  int weight = c.opts.count("weight") ? std::atoi(c.opts.at("weight").c_str()) : 0;
  int width = font_.width(words, scale, weight);
  // Centre and right move x back by the measured width, which does not include the slant of a
  // shear: 24 pixels centred on 160 start at 148. Any other value leaves the text starting at x.
  auto align = c.opts.find("align");
  if (align != c.opts.end() && align->second == "center") x -= width / 2;
  if (align != c.opts.end() && align->second == "right") x -= width;
  std::vector<uint8_t> mask(Canvas::kWidth * Canvas::kHeight, 0);
  font_.render(mask, x, y, words, scale, shear, weight);
  return paintShape(c, mask, p);
}

// end PAINT [outline=C] [outlinewidth=N] [shadow=C] [shadowdx=N] [shadowdy=N]
bool Scene::finishGroup(const Command& c) {
  if (!inGroup) return fail("end without group");
  // The group is closed before the values are parsed, so target() is the main canvas again.
  inGroup = false;
  Paint p;
  if (!need(c, 1) || !paint(c.args[1], p)) return false;
  std::vector<uint8_t> mask(group.pixels.size());
  // Only the shape survives: the colours used in the group are dropped and the paint given to
  // "end" replaces them.
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = group.pixels[i] != 0;
  return paintShape(c, mask, p);
}

bool Scene::paintShape(const Command& c, const std::vector<uint8_t>& body, Paint p) {
  auto opt = [&](const char* key, double dflt) {
    auto it = c.opts.find(key);
    return it == c.opts.end() ? dflt : std::strtod(it->second.c_str(), nullptr);
  };
  int oc = -1, sc = -1;
  if (c.opts.count("outline") && !colour(c.opts.at("outline"), oc)) return false;
  if (c.opts.count("shadow") && !colour(c.opts.at("shadow"), sc)) return false;
  // The shadow is cast from this outer shape, so it includes the outline's width. dilate limits
  // the width to 0..16.
  std::vector<uint8_t> outer = oc >= 0 ? dilate(body, static_cast<int>(opt("outlinewidth", 1))) : body;
  if (sc >= 0)
    canvas.paintMask(outer, Paint{sc, sc}, static_cast<int>(opt("shadowdx", 2)),
                     static_cast<int>(opt("shadowdy", 2)));
  if (oc >= 0) canvas.paintMask(outer, Paint{oc, oc});
  // Painted last, so that only the rim of the outline and the offset part of the shadow stay
  // visible. With a colour mask in force, the body covers outline pixels only if the outline's
  // colour is writable.
  canvas.paintMask(body, p);
  return true;
}

}  // namespace

// Returns 2 for wrong usage, 1 for a failure and 0 on success. The size is checked before the PNG
// is written, so a picture that is too large leaves the output file untouched, though its sizes
// are still printed.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mkpictures FONT.txt SCENE.pic OUT.png\n");
    return 2;
  }
  Font font;
  std::string error;
  if (!font.load(argv[1], error)) {
    std::fprintf(stderr, "mkpictures: %s\n", error.c_str());
    return 1;
  }
  Scene scene(font);
  if (!scene.run(argv[2])) {
    std::fprintf(stderr, "mkpictures: %s\n", scene.error.c_str());
    return 1;
  }
  size_t lineSize = pcxSize(scene.canvas.pixels, Canvas::kWidth, Canvas::kHeight, true);
  size_t streamSize = pcxSize(scene.canvas.pixels, Canvas::kWidth, Canvas::kHeight, false);
  std::printf("%s: PCX %zu bytes (%zu with runs across lines), slot %ld\n", argv[3], lineSize, streamSize,
              scene.slot);
  // Checked with runs kept inside their lines, the larger of the two sizes,
  // so the picture fits whichever way the encoder works.
  if (scene.slot > 0 && lineSize > static_cast<size_t>(scene.slot)) {
    std::fprintf(stderr, "mkpictures: %s does not fit its slot: %zu bytes, %zu too many\n", argv[2], lineSize,
                 lineSize - static_cast<size_t>(scene.slot));
    return 1;
  }
  if (!writePng(argv[3], scene.canvas, error)) {
    std::fprintf(stderr, "mkpictures: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
