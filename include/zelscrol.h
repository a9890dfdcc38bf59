// The text scroller: a window that shows a NUL-terminated text wrapped at
// spaces to the window's width and scrolls it with the arrow and page keys
// and by clicks on its top and bottom frame.
//
// Text: a carriage return ends a line (a line feed right after it belongs to
// the line end); every other byte, a lone line feed too, is a character.
// With n = (width - 5) / CHARWIDTH, a longer line breaks at the last space
// among its first n + 1 characters (the space is not shown), else hard after
// n characters. (height - CHARHEIGHT - 5) / CHARHEIGHT lines are shown, each
// printed as exactly n characters so an old line is wiped.
#pragma once

#include <cstdint>
#include <vector>

#include "zelwin.h"

class zelScroller : public zelWindow {
 public:
  enum direction { up = 0, down = 1 };

  // The text field: reads as the char* it holds. Every assignment counts as
  // a new text, even of the address it holds already (a text freed and
  // allocated again may come back there), so the line index is built again
  // and never serves line starts of a text it was not built from.
  class textReference {
   public:
    explicit textReference(char* text) : myPointer(text) {}
    textReference(const textReference&) = delete;
    textReference& operator=(char* text) {
      myPointer = text;
      ++myVersion;
      return *this;
    }
    // Assigning the text to itself is how a caller says it edited the text
    // in place: the version changes all the same.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
    textReference& operator=(const textReference& other) { return *this = other.myPointer; }
    operator char*() const { return myPointer; }
    // Changes with every assignment.
    uint32_t version() const { return myVersion; }

   private:
    char* myPointer;
    uint32_t myVersion = 0;
  };

  // Takes over text (a new[] buffer, or null for no text).
  zelScroller(unsigned int x1, unsigned int y1, unsigned int x2, unsigned int y2, char* text, int pos);
  ~zelScroller() override;

  // Releases the current text, takes over theNewText, back to line 0. No redraw.
  void newText(unsigned char* theNewText);
  void newText(char* theNewText);

  // Start of display line lineNumber, or the terminating NUL when the text has
  // fewer lines (null when there is no text). Line starts are kept in an
  // index, extended as far as a lookup needs and rebuilt when a text is
  // assigned to myText (directly or by newText) or the line width in
  // characters changes; a text edited in place must be handed over again
  // (newText, or assigning myText to itself).
  const char* getLine(unsigned int lineNumber) const;
  // Characters of that display line that are shown.
  int16_t lineLength(unsigned int lineNumber) const;
  // Characters per display line, n; 0 or less: no line fits.
  int charsInALine() const;
  // Display lines in the box; 0 or less: none fits.
  int linesInABox() const;

  void drawLine(int lineNumber, int x, int y, unsigned int offset);
  void drawText(int lineNumber, int ix, int iy, unsigned int offset);
  void drawText(int lineNumber, unsigned int offset);
  void drawText(unsigned int offset);
  void lineMove(direction pageDirection, unsigned int offset);
  // Down moves (height - 15) / CHARHEIGHT lines, up (height - 5) / CHARHEIGHT.
  void pageMove(direction lineDirection, unsigned int offset);

  using zelWindow::draw;
  void draw(unsigned int offset) override;
  uint16_t interpretMouseClick() override;
  uint16_t interpretKeyStroke(char myChar) override;

  // Modal viewer: opens at (ix, iy) and hands keys to interpretKeyStroke
  // until Esc; the window stays open.
  void activate(int ix, int iy, unsigned int ioffset);
  // New size (x1, y1 only give it) and text, then activate(x, y, offset).
  void activate(int x1, int y1, int x2, int y2, unsigned int offset, char* theNewText);

  int16_t position;      // first display line shown, never negative
  textReference myText;  // owned

 private:
  // Display line starts found so far, for the text myText held at version
  // indexedVersion, with indexedChars characters per line (-1: no index):
  // lineStarts[0] is the text, each next entry the start after one line
  // break; the text ends at a start that is NUL.
  mutable std::vector<const char*> lineStarts;
  mutable uint32_t indexedVersion = 0;
  mutable int indexedChars = -1;
};
