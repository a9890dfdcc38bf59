// The text on screen as the kit drew it: every run of characters that the
// text calls printed, where it lies, minus what later drawing covered. Hosts
// that offer the screen to other readers (the web host's accessible mirror)
// read it; the program never sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

struct ScreenText {
  // One character cell of a run: its column and width in pixels, its code.
  struct Cell {
    int x = 0;
    int width = 0;
    uint8_t code = 0;
  };
  // A printed run on the page at `page`, rows y .. y + height - 1.
  struct Run {
    uint16_t page = 0;
    int y = 0;
    int height = 0;
    std::vector<Cell> cells;
  };

  std::vector<Run> runs;    // in drawing order
  uint32_t generation = 0;  // bumped on every change

  void clear();
  // Drops the cells that pixels (x1, y1)..(x2, y2) of the page at `page`
  // (both corners inside) cover, and runs left empty. `lineBytes` relates
  // two pages: a page is an address, the same pixels lie lineBytes a row on.
  void cover(uint16_t page, uint16_t lineBytes, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
  // A run just printed: it covers what lay under it, then lies on top.
  void print(uint16_t page, uint16_t lineBytes, int y, int height, std::vector<Cell> cells);
};

// A piece of text as a reader sees it in the visible 320 x 200 window: its
// box in visible pixels and its characters in UTF-8 (code page 437 turned
// into Unicode). A run that covering drawing has split gives a piece for
// each unbroken part; blanks at either end are left out (a piece of blanks
// only keeps its box and has no text: a blank line of running text), and so
// is anything outside the window.
struct VisibleText {
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;
};

// The pieces of `text` on the page at `visiblePage` seen from the start
// address (startX, startY), in drawing order.
std::vector<VisibleText> visibleText(const ScreenText& text, uint16_t visiblePage, uint16_t lineBytes,
                                     int startX, int startY);

}  // namespace kvx
