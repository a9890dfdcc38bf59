// The text scroller: display lines found from the start of the text (and
// remembered in a line index), wrapped at spaces, drawn as fixed-width lines
// in the window.
#include "zelscrol.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "conio.h"
#include "program.h"
#include "xkit.h"
#include "zelmouse.h"

namespace {
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kEsc = 27;

// Scan codes of the extended keys the scroller acts on.
constexpr int kUp = 72;
constexpr int kDown = 80;
constexpr int kPageUp = 73;
constexpr int kPageDown = 81;
}  // namespace

zelScroller::zelScroller(unsigned int x1, unsigned int y1, unsigned int x2, unsigned int y2, char* text,
                         int pos)
    : zelWindow(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2)),
      position(static_cast<int16_t>(pos)),
      myText(text) {}

zelScroller::~zelScroller() { delete[] myText; }

void zelScroller::newText(char* theNewText) {
  if (theNewText != myText) delete[] myText;  // handing back its own text keeps it
  myText = theNewText;                        // a new version: the index is rebuilt at the next lookup
  position = 0;
}

void zelScroller::newText(unsigned char* theNewText) { newText(reinterpret_cast<char*>(theNewText)); }

int zelScroller::charsInALine() const {
  if (CHARWIDTH == 0) return 0;  // a proportional font: no fixed line width, no text
  return (static_cast<int>(width) - 5) / CHARWIDTH;
}

int zelScroller::linesInABox() const {
  if (CHARHEIGHT == 0) return 0;
  return (static_cast<int>(height) - CHARHEIGHT - 5) / CHARHEIGHT;
}

namespace {
// The start of the display line after the one at thisLine (which is not
// NUL), with n characters per line; the NUL when the text ends within it.
const char* nextLine(const char* thisLine, int n) {
  int k = 0;
  while (k <= n && thisLine[k] && thisLine[k] != kCR) ++k;
  if (k <= n && thisLine[k] == kCR) {
    thisLine += k + 1;
    if (*thisLine == kLF) ++thisLine;
    return thisLine;
  }
  if (k <= n) return thisLine + k;  // the text ends within this line
  int space = n;
  while (space >= 0 && thisLine[space] != ' ') --space;
  // A window too narrow for one character still moves on by one.
  return thisLine + (space >= 0 ? space + 1 : (n > 0 ? n : 1));
}
}  // namespace

const char* zelScroller::getLine(unsigned int lineNumber) const {
  if (!myText) return nullptr;
  const int n = charsInALine() < 0 ? 0 : charsInALine();
  if (indexedVersion != myText.version() || indexedChars != n) {
    lineStarts.assign(1, myText);
    indexedVersion = myText.version();
    indexedChars = n;
  }
  // Walk on from the last start found, only as far as this line or the end.
  while (lineStarts.size() <= lineNumber && *lineStarts.back())
    lineStarts.push_back(nextLine(lineStarts.back(), n));
  return lineNumber < lineStarts.size() ? lineStarts[lineNumber] : lineStarts.back();
}

int16_t zelScroller::lineLength(unsigned int lineNumber) const {
  const char* p = getLine(lineNumber);
  if (!p) return 0;
  int n = charsInALine();
  if (n < 0) n = 0;
  for (int k = 0; k <= n; ++k)
    if (p[k] == 0 || p[k] == kCR) return static_cast<int16_t>(k);
  for (int k = n; k >= 0; --k)
    if (p[k] == ' ') return static_cast<int16_t>(k);
  return static_cast<int16_t>(n);
}

void zelScroller::drawLine(int lineNumber, int ix, int iy, unsigned int offset) {
  const int n = charsInALine();
  if (n < 1) return;
  char* buffer = new (std::nothrow) char[static_cast<size_t>(n) + 1];
  if (!buffer) {
    std::fprintf(stderr,
                 "%s: out of memory for a line of text (%d bytes): close other programs and start again\n",
                 kvx::programName(), n + 1);
    kvx::hostExit(-1);
  }
  const unsigned int line = static_cast<unsigned int>(lineNumber);
  int len = lineLength(line);
  if (len > n) len = n;
  if (len > 0) std::memcpy(buffer, getLine(line), static_cast<size_t>(len));
  if (len < 0) len = 0;
  std::memset(buffer + len, ' ', static_cast<size_t>(n - len));
  buffer[n] = 0;
  X_BGPRINTF(ix, iy, static_cast<uint16_t>(offset), textColor, boxColor, "%s", buffer);
  delete[] buffer;
}

void zelScroller::drawText(int lineNumber, int ix, int iy, unsigned int offset) {
  x = static_cast<uint16_t>(ix);
  y = static_cast<uint16_t>(iy);
  const int lines = linesInABox();
  for (int i = 0; i < lines; ++i)
    drawLine(lineNumber + i, ix + 3, iy + CHARHEIGHT + i * CHARHEIGHT + 3, offset);
}

void zelScroller::drawText(int lineNumber, unsigned int offset) { drawText(lineNumber, x, y, offset); }

void zelScroller::drawText(unsigned int offset) { drawText(position, x, y, offset); }

void zelScroller::lineMove(direction pageDirection, unsigned int offset) {
  position = static_cast<int16_t>(position + (pageDirection == down ? 1 : -1));
  if (position < 0) position = 0;
  drawText(offset);
}

void zelScroller::pageMove(direction lineDirection, unsigned int offset) {
  if (CHARHEIGHT != 0) {
    // 16-bit unsigned divisions: down leaves room for the title bar, up does not.
    if (lineDirection == down)
      position = static_cast<int16_t>(position + static_cast<uint16_t>(height - 15) / CHARHEIGHT);
    else
      position = static_cast<int16_t>(position - static_cast<uint16_t>(height - 5) / CHARHEIGHT);
  }
  if (position < 0) position = 0;
  drawText(offset);
}

void zelScroller::draw(unsigned int offset) {
  zelWindow::draw(offset);
  drawText(offset);
}

uint16_t zelScroller::interpretKeyStroke(char myChar) {
  if (myChar != 0) return 0;
  switch (getch()) {
    case kUp:
      lineMove(up, myOffset);
      break;
    case kDown:
      lineMove(down, myOffset);
      break;
    case kPageUp:
      pageMove(up, myOffset);
      break;
    case kPageDown:
      pageMove(down, myOffset);
      break;
    default:
      break;
  }
  return 0;
}

uint16_t zelScroller::interpretMouseClick() {
  const int r = x + width, b = y + height;
  if (MOUSE.isInBox(x + 2, y, r - 2, y + 2)) lineMove(up, myOffset);
  if (MOUSE.isInBox(x + 2, b - 2, r - 2, b - 1)) lineMove(down, myOffset);
  zelWindow::interpretMouseClick();
  return 0;
}

void zelScroller::activate(int ix, int iy, unsigned int ioffset) {
  myOffset = static_cast<uint16_t>(ioffset);
  x = static_cast<uint16_t>(ix);
  y = static_cast<uint16_t>(iy);
  open();
  for (;;) {
    const int key = getch();
    interpretKeyStroke(static_cast<char>(key));
    if (key == kEsc) break;
  }
}

void zelScroller::activate(int x1, int y1, int x2, int y2, unsigned int offset, char* theNewText) {
  width = static_cast<uint16_t>(x2 - x1);
  height = static_cast<uint16_t>(y2 - y1);
  bWidth = static_cast<uint16_t>((width + 3) / 4);
  newText(theNewText);
  activate(x, y, offset);
}
