// Windows stacked by the painter's method.
//
// zelWindowPane remembers the screen area under a window as one or two planar
// bitmaps (one allocation stays at or below 64512 bytes). zelWindow adds the
// bevelled frame, the title bar, the close box (top left) and the size box
// (bottom right), the window stack and the event step.
//
// Pages: every change is made on HIDDENPAGEOFFS. With two pages
// (VISIBLEPAGEOFFS != HIDDENPAGEOFFS) an operation that drew on the hidden
// page flips and repeats the change, so both pages hold the same picture.
// Backgrounds are always saved from HIDDENPAGEOFFS.
//
// Derived windows that override draw(unsigned int) should add
// `using zelWindow::draw;` so the every-page draw() stays visible.
#pragma once

#include <cstdint>

class zelWindowPane {
 public:
  // Corners as given; the second is exclusive: (10, 10, 110, 100) covers
  // 100 x 90 pixels. myOffset is left to the derived class.
  zelWindowPane(unsigned int x1, unsigned int y1, unsigned int x2, unsigned int y2);
  ~zelWindowPane();
  zelWindowPane(const zelWindowPane&) = delete;
  zelWindowPane& operator=(const zelWindowPane&) = delete;

  // Moves the pane to (x1, y1) and captures the area from page ioffset,
  // replacing what was saved before. Out of memory: exit status 1.
  void save(unsigned int x1, unsigned int y1, unsigned int ioffset);
  // save(x, y, HIDDENPAGEOFFS).
  void save();
  // Puts the saved pieces back on page ioffset at the current x, y (the
  // second piece at y + height / 2). Nothing saved: exit status 1.
  void restore(unsigned int ioffset);
  // Puts the area back on every page (two pages: hidden, flip, hidden).
  void restore();

  // Releases both pieces; the pane is empty afterwards.
  void release();

  uint16_t x;
  uint16_t y;
  uint16_t width;
  uint16_t bWidth;  // (width + 3) / 4
  uint16_t height;
  uint16_t myOffset;  // page the area was last saved from
  uint8_t* myGraphicData;
  uint8_t* myGraphicData2;
};

class zelWindow : public zelWindowPane {
 public:
  enum flags : uint16_t {
    isSizeable = 1,
    isDraggable = 2,
    isCloseable = 4,
    isTemporary = 8,
  };

  // Colours 63 (bar), 15 (text), 0 (interior), empty title, flags 7,
  // myOffset = VISIBLEPAGEOFFS. The window is not open.
  zelWindow(int x1, int y1, int x2, int y2);

  // ---- virtual operations, in the DOS library's slot order (a reader
  // compares the classes with it side by side; in C++ the order changes
  // nothing) ----
  // The whole window on one page; does not hide the pointer.
  virtual void draw(unsigned int offset);
  // draw(HIDDENPAGEOFFS); with two pages, flip and again.
  virtual void draw();
  // Drag, size or close through the frame; returns a command number (0).
  virtual uint16_t interpretMouseClick();
  // Ignores the key; returns 0.
  virtual uint16_t interpretKeyStroke(char myChar);
  // Hit tests, 1 or 0.
  virtual int16_t isSelected();       // left button over the whole window
  virtual int16_t isDragSelected();   // left button on the title bar, draggable
  virtual int16_t isSizeSelected();   // L-shaped band of the size box, sizeable
  virtual int16_t isCloseSelected();  // L-shaped band of the close box, closeable

  // Deleting a window through this base (a closed temporary window, by the
  // event step) runs the derived class's destructor too.
  virtual ~zelWindow();

  // ---- the stack ----
  // Puts a window that is not open on top, draws it and makes it active.
  void open();
  // Takes an open window off the stack and the screen; the one below becomes
  // the top and active window. A temporary window is left in KILLPOINTER.
  void close();
  // Brings the window to the top and redraws the stack (a window that is not
  // open is inserted on top). Nothing happens when it already is the top or
  // no window is open.
  void shuffleToTop();
  // The topmost window under the pressed left button becomes top and active;
  // none: ACTIVEWINDOW is null and the top's title bar shows inactive.
  static void selectToTop();
  // Draws every open window again, bottom to top, saving each background.
  static void drawAll();

  // The title bar (columns x + 2 to x + width - 3, CHARHEIGHT rows from y + 2)
  // and the title in it, cut at the right frame when it is wider.
  void showActivated(unsigned int offset);
  void showActivated();
  void showDeActivated(unsigned int offset);  // colours - 5, modulo 256
  void showDeActivated();

  // ---- interaction ----
  // Modal while the left button is held.
  void drag();
  void size();
  // One event step: deletes KILLPOINTER, hands a press or one key to the
  // active window and returns its command number.
  static uint16_t advance();

  // Copies text into title, cut to 79 characters.
  void setTitle(const char* text);

  uint16_t myNumber;  // for the application; the window system never reads it
  uint16_t myFlags;   // bits of `flags`
  uint8_t titleBarColor;
  uint8_t textColor;
  uint8_t boxColor;
  char title[80];
  zelWindow* nextWindow;  // the window above; null for the top
  zelWindow* prevWindow;  // the window below; null for the bottom

  // The stack; a reset of the kit (kvx::onKitReset) empties it.
  static zelWindow* TOPWINDOW;
  static zelWindow* BOTTOMWINDOW;
  static zelWindow* ACTIVEWINDOW;
  static zelWindow* KILLPOINTER;  // a closed temporary window awaiting deletion
};

// Bounded copy of a title into a window's 80-byte field (cut to 79
// characters, always terminated). Null text gives the empty title.
void ZELCOPYTITLE(char (&title)[80], const char* text);
