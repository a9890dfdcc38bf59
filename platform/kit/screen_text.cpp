/*
 * Keeps a list of printed character cells in step with later drawing, and turns what is left of it
 * into UTF-8 pieces placed in the visible window. A new run first drops the cells beneath it and
 * is then appended, so the list stays in drawing order. Vga::touch passes written rectangles to
 * cover, so a run has to be recorded after its own pixels are touched, or that touch would drop it
 * again. visibleText only reads the list.
 */
#include "screen_text.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "cp437.h"

namespace kvx {

void ScreenText::clear() {
  // An empty list keeps its generation, so a reader comparing numbers sees no change.
  if (runs.empty()) return;
  runs.clear();
  ++generation;
}

void ScreenText::cover(uint16_t page, uint16_t lineBytes, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  if (runs.empty() || x2 < x1 || y2 < y1) return;
  const int64_t width = int64_t{lineBytes} * 4;
  bool changed = false;
  for (Run& r : runs) {
    // The rectangle in the run's page: another page lies a whole number of
    // bytes on, that is rows and 4-pixel columns.
    int64_t dx = 0, dy = 0;
    if (r.page != page && lineBytes != 0) {
      // With lineBytes 80, a write to page 16010 seen from a run on page 0 gives dy = 200 and dx =
      // 40. For a lower page both parts are negative and still add up to delta.
      const int64_t delta = int64_t{page} - r.page;
      dy = delta / lineBytes;
      dx = (delta % lineBytes) * 4;
    }
    const int64_t ry1 = y1 + dy, ry2 = y2 + dy;
    if (ry2 < r.y || ry1 >= r.y + r.height) continue;
    int64_t rx1 = x1 + dx, rx2 = x2 + dx;
    // Shifted by dx = 40, a full 320-pixel row would span 40..359 and miss columns 0..39.
    if (rx2 - rx1 + 1 >= width) {  // a whole row or more: every column
      rx1 = INT64_MIN / 2;
      rx2 = INT64_MAX / 2;
    }
    // One shared pixel column drops the whole cell.
    const auto covered = [&](const Cell& c) { return c.x <= rx2 && c.x + c.width - 1 >= rx1; };
    const auto end = std::remove_if(r.cells.begin(), r.cells.end(), covered);
    if (end != r.cells.end()) {
      r.cells.erase(end, r.cells.end());
      changed = true;
    }
  }
  if (!changed) return;
  runs.erase(std::remove_if(runs.begin(), runs.end(), [](const Run& r) { return r.cells.empty(); }),
             runs.end());
  ++generation;
}

void ScreenText::print(uint16_t page, uint16_t lineBytes, int y, int height, std::vector<Cell> cells) {
  if (cells.empty() || height <= 0) return;
  // Relies on the cells being ordered from left to right.
  const int x1 = cells.front().x;
  const int x2 = cells.back().x + cells.back().width - 1;
  cover(page, lineBytes, x1, y, x2, int64_t{y} + height - 1);
  runs.push_back(Run{page, y, height, std::move(cells)});
  ++generation;
}

std::vector<VisibleText> visibleText(const ScreenText& text, uint16_t visiblePage, uint16_t lineBytes,
                                     int startX, int startY) {
  std::vector<VisibleText> out;
  for (const ScreenText::Run& r : text.runs) {
    // The run's place in the visible page's pixels, then in the window's.
    int64_t dx = 0, dy = 0;
    if (r.page != visiblePage && lineBytes != 0) {
      const int64_t delta = int64_t{r.page} - visiblePage;
      dy = delta / lineBytes;
      dx = (delta % lineBytes) * 4;
    }
    const int64_t y = r.y + dy - startY;
    if (y + r.height <= 0 || y >= 200) continue;
    size_t i = 0;
    while (i < r.cells.size()) {
      // One unbroken piece: cells that follow each other without a gap.
      size_t j = i + 1;
      while (j < r.cells.size() && r.cells[j].x == r.cells[j - 1].x + r.cells[j - 1].width) ++j;
      size_t first = i, last = j;
      const auto blank = [](uint8_t code) { return code == 0 || code == ' ' || code == 255; };
      while (first < last && blank(r.cells[first].code)) ++first;
      while (last > first && blank(r.cells[last - 1].code)) --last;
      const bool blankOnly = first == last;
      if (blankOnly) {  // the piece's box, without text
        first = i;
        last = j;
      }
      const int64_t x1 = r.cells[first].x + dx - startX;
      const int64_t x2 = r.cells[last - 1].x + r.cells[last - 1].width + dx - startX;
      // A piece partly inside keeps its full box and text, so x can be negative.
      if (x2 > 0 && x1 < 320) {
        VisibleText t{static_cast<int>(x1), static_cast<int>(y), static_cast<int>(x2 - x1), r.height, {}};
        for (size_t k = first; k < last && !blankOnly; ++k)
          if (r.cells[k].code != 0) appendUtf8(t.text, cp437ToUnicode(r.cells[k].code));
        out.push_back(std::move(t));
      }
      i = j;
    }
  }
  return out;
}

}  // namespace kvx
