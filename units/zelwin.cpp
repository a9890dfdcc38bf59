// Window panes, the window stack, dragging and sizing, and the event step.
#include "zelwin.h"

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

// The largest piece one allocation may hold; larger areas go in two pieces.
constexpr uint32_t kMaxPiece = 0xFC00;

uint16_t columnsFor(uint16_t width) {
  const uint16_t r = width % 4;
  const uint16_t pad = r ? static_cast<uint16_t>(4 - r) : 0;
  return static_cast<uint16_t>((width + pad) / 4);
}

uint8_t* allocPiece(uint16_t columns, uint16_t rows) {
  const uint32_t bytes = 4u * columns * rows + 4u;
  uint8_t* piece = new (std::nothrow) uint8_t[bytes];
  if (!piece) {
    std::fprintf(stderr,
                 "%s: out of memory keeping the screen under a window (%u bytes): close other programs and "
                 "start again\n",
                 kvx::programName(), bytes);
    kvx::hostExit(1);
  }
  return piece;
}

// A piece header holds single bytes: larger areas are captured (and put back)
// cut to 255 columns of 4 pixels and 255 rows per piece, never past the buffer.
uint8_t headerByte(uint16_t v) { return static_cast<uint8_t>(v > 255 ? 255 : v); }

bool twoPages() { return VISIBLEPAGEOFFS != HIDDENPAGEOFFS; }

void flip() { X_PAGE_FLIP(PHYSICALSTARTPIXELX, PHYSICALSTARTY); }

}  // namespace

// ---- zelWindowPane -------------------------------------------------------------

zelWindowPane::zelWindowPane(unsigned int x1, unsigned int y1, unsigned int x2, unsigned int y2)
    : x(static_cast<uint16_t>(x1)),
      y(static_cast<uint16_t>(y1)),
      width(static_cast<uint16_t>(x2 - x1)),
      bWidth(columnsFor(static_cast<uint16_t>(x2 - x1))),
      height(static_cast<uint16_t>(y2 - y1)),
      myOffset(0),
      myGraphicData(nullptr),
      myGraphicData2(nullptr) {}

zelWindowPane::~zelWindowPane() { release(); }

void zelWindowPane::release() {
  delete[] myGraphicData;
  myGraphicData = nullptr;
  delete[] myGraphicData2;
  myGraphicData2 = nullptr;
}

void zelWindowPane::save(unsigned int x1, unsigned int y1, unsigned int ioffset) {
  release();
  x = static_cast<uint16_t>(x1);
  y = static_cast<uint16_t>(y1);
  myOffset = static_cast<uint16_t>(ioffset);
  const uint32_t s = 4u * bWidth * height + 4u;
  if (s <= kMaxPiece) {
    myGraphicData = allocPiece(bWidth, height);
    X_GET_PBM(x, y, headerByte(bWidth), headerByte(height), myOffset, myGraphicData);
  } else {
    const uint16_t half = height / 2;
    const uint16_t rest = static_cast<uint16_t>(height - half);
    myGraphicData = allocPiece(bWidth, half);
    myGraphicData2 = allocPiece(bWidth, rest);
    X_GET_PBM(x, y, headerByte(bWidth), headerByte(half), myOffset, myGraphicData);
    X_GET_PBM(x, y + half, headerByte(bWidth), headerByte(rest), myOffset, myGraphicData2);
  }
}

void zelWindowPane::save() { save(x, y, HIDDENPAGEOFFS); }

void zelWindowPane::restore(unsigned int ioffset) {
  if (!myGraphicData) {
    std::fprintf(stderr, "%s: a window was put back before the screen under it was kept\n",
                 kvx::programName());
    kvx::hostExit(1);
  }
  const uint16_t page = static_cast<uint16_t>(ioffset);
  X_PUT_PBM(x, y, page, myGraphicData);
  if (myGraphicData2) X_PUT_PBM(x, y + height / 2, page, myGraphicData2);
}

void zelWindowPane::restore() {
  if (!twoPages()) {
    restore(VISIBLEPAGEOFFS);
    return;
  }
  restore(HIDDENPAGEOFFS);
  flip();
  restore(HIDDENPAGEOFFS);
}

// ---- zelWindow ----------------------------------------------------------------------

zelWindow* zelWindow::TOPWINDOW = nullptr;
zelWindow* zelWindow::BOTTOMWINDOW = nullptr;
zelWindow* zelWindow::ACTIVEWINDOW = nullptr;
zelWindow* zelWindow::KILLPOINTER = nullptr;

namespace {
// A reset of the kit forgets the stack with the screen it was drawn on. It
// deletes nothing: the windows belong to whoever made them.
const bool kForgottenWithTheKit = (kvx::onKitReset([] {
                                     zelWindow::TOPWINDOW = zelWindow::BOTTOMWINDOW = nullptr;
                                     zelWindow::ACTIVEWINDOW = zelWindow::KILLPOINTER = nullptr;
                                   }),
                                   true);
}  // namespace

void ZELCOPYTITLE(char (&title)[80], const char* text) {
  size_t n = 0;
  if (text)
    while (n < sizeof title - 1 && text[n]) ++n;
  if (n) std::memmove(title, text, n);
  title[n] = 0;
}

zelWindow::zelWindow(int x1, int y1, int x2, int y2)
    : zelWindowPane(static_cast<unsigned int>(x1), static_cast<unsigned int>(y1),
                    static_cast<unsigned int>(x2), static_cast<unsigned int>(y2)),
      myNumber(0),
      myFlags(isSizeable | isDraggable | isCloseable),
      titleBarColor(63),
      textColor(15),
      boxColor(0),
      title{},
      nextWindow(nullptr),
      prevWindow(nullptr) {
  myOffset = VISIBLEPAGEOFFS;
}

zelWindow::~zelWindow() {
  // A window deleted by other means must not be deleted again by the event step.
  if (KILLPOINTER == this) KILLPOINTER = nullptr;
}

void zelWindow::setTitle(const char* text) { ZELCOPYTITLE(title, text); }

void zelWindow::draw(unsigned int offset) {
  const uint16_t page = static_cast<uint16_t>(offset);
  const int x0 = x, y0 = y, w = width, h = height;
  X_RECT_FILL(x0, y0, x0 + w, y0 + h, page, 10);
  X_RECT_FILL(x0 + 2, y0 + 2, x0 + w - 2, y0 + h - 2, page, boxColor);
  X_LINE(x0, y0, x0 + w - 1, y0, 15, page);
  X_LINE(x0, y0, x0, y0 + h - 1, 15, page);
  X_LINE(x0, y0 + h - 1, x0 + w - 1, y0 + h - 1, 5, page);
  X_LINE(x0 + w - 1, y0, x0 + w - 1, y0 + h - 1, 5, page);
  // Notches marking off the size box (bottom right) and the close box (top left).
  X_LINE(x0 + w - 2, y0 + h - 4, x0 + w - 1, y0 + h - 4, 0, page);
  X_LINE(x0 + w - 4, y0 + h - 2, x0 + w - 4, y0 + h - 1, 0, page);
  X_LINE(x0 + 3, y0, x0 + 3, y0 + 2, 0, page);
  X_LINE(x0, y0 + 3, x0 + 2, y0 + 3, 0, page);
  showDeActivated(offset);
}

void zelWindow::draw() {
  draw(HIDDENPAGEOFFS);
  if (twoPages()) {
    flip();
    draw(HIDDENPAGEOFFS);
  }
}

namespace {
void titleBar(zelWindow& w, uint16_t page, uint8_t bar, uint8_t text) {
  w.title[sizeof w.title - 1] = 0;  // the title is text, whatever was written into it
  X_RECT_FILL(w.x + 2, w.y + 2, w.x + w.width - 2, w.y + 2 + CHARHEIGHT, page, bar);
  // Cut at the right frame: a longer title must not reach outside the window,
  // where the window saved nothing and could not wipe it away again.
  X_PRINT_TEXT_LEFT_OF(w.x + 2, w.y + 2, page, text, bar, w.title, w.x + w.width - 2);
}
}  // namespace

void zelWindow::showActivated(unsigned int offset) {
  titleBar(*this, static_cast<uint16_t>(offset), titleBarColor, textColor);
}

void zelWindow::showDeActivated(unsigned int offset) {
  titleBar(*this, static_cast<uint16_t>(offset), static_cast<uint8_t>(titleBarColor - 5),
           static_cast<uint8_t>(textColor - 5));
}

void zelWindow::showActivated() {
  showActivated(HIDDENPAGEOFFS);
  if (twoPages()) {
    flip();
    showActivated(HIDDENPAGEOFFS);
  }
}

void zelWindow::showDeActivated() {
  showDeActivated(HIDDENPAGEOFFS);
  if (twoPages()) {
    flip();
    showDeActivated(HIDDENPAGEOFFS);
  }
}

void zelWindow::open() {
  MOUSE.hide();
  if (!BOTTOMWINDOW) {
    BOTTOMWINDOW = this;
    prevWindow = nullptr;
    nextWindow = nullptr;
  }
  if (TOPWINDOW) {
    TOPWINDOW->showDeActivated();
    TOPWINDOW->nextWindow = this;
    prevWindow = TOPWINDOW;
    nextWindow = nullptr;
  }
  TOPWINDOW = this;
  save();
  draw();
  showActivated();
  ACTIVEWINDOW = this;
  MOUSE.show();
}

void zelWindow::close() {
  MOUSE.hide();
  if (TOPWINDOW != this) shuffleToTop();
  TOPWINDOW = prevWindow;
  if (BOTTOMWINDOW == this) BOTTOMWINDOW = nullptr;
  if (TOPWINDOW) TOPWINDOW->nextWindow = nullptr;
  restore();
  release();
  ACTIVEWINDOW = TOPWINDOW;
  if (TOPWINDOW) TOPWINDOW->showActivated();
  if (myFlags & isTemporary) KILLPOINTER = this;
  MOUSE.show();
}

namespace {
// Peels every window off the hidden page, top down.
void peelOff() {
  for (zelWindow* w = zelWindow::TOPWINDOW; w; w = w->prevWindow) w->restore(HIDDENPAGEOFFS);
}

// Draws every window but `skip` bottom up, saving each background first when
// asked; tells whether `skip` was in the stack.
bool redrawOthers(const zelWindow* skip, bool saving) {
  bool met = false;
  for (zelWindow* w = zelWindow::BOTTOMWINDOW; w; w = w->nextWindow) {
    if (w == skip) {
      met = true;
      continue;
    }
    if (saving) w->save();
    w->draw(HIDDENPAGEOFFS);
  }
  return met;
}
}  // namespace

void zelWindow::shuffleToTop() {
  MOUSE.hide();
  if (!TOPWINDOW || TOPWINDOW == this) {
    MOUSE.show();
    return;
  }
  peelOff();
  const bool pages = twoPages();
  const bool met = redrawOthers(this, !pages);
  if (pages) {
    draw(HIDDENPAGEOFFS);
    flip();
    peelOff();
    redrawOthers(this, true);
  }
  if (met) {
    if (prevWindow)
      prevWindow->nextWindow = nextWindow;
    else
      BOTTOMWINDOW = nextWindow;
    if (nextWindow) nextWindow->prevWindow = prevWindow;
  }
  if (!BOTTOMWINDOW) {
    BOTTOMWINDOW = this;
    prevWindow = nullptr;
    nextWindow = nullptr;
  }
  // TOPWINDOW is another open window here (the top itself returned above).
  TOPWINDOW->nextWindow = this;
  prevWindow = TOPWINDOW;
  nextWindow = nullptr;
  TOPWINDOW = this;
  save();
  draw(HIDDENPAGEOFFS);
  showActivated();
  ACTIVEWINDOW = this;
  MOUSE.show();
}

void zelWindow::selectToTop() {
  zelWindow* hit = nullptr;
  for (zelWindow* w = TOPWINDOW; w; w = w->prevWindow)
    if (w->isSelected()) {
      hit = w;
      break;
    }
  ACTIVEWINDOW = hit;
  MOUSE.hide();
  if (hit) {
    hit->shuffleToTop();
    hit->showActivated();
  } else if (TOPWINDOW) {
    TOPWINDOW->showDeActivated();
  }
  MOUSE.show();
}

void zelWindow::drawAll() {
  if (!BOTTOMWINDOW) return;
  for (zelWindow* w = BOTTOMWINDOW; w; w = w->nextWindow) {
    w->save();
    w->draw(HIDDENPAGEOFFS);
  }
  if (twoPages()) {
    flip();
    for (zelWindow* w = BOTTOMWINDOW; w; w = w->nextWindow) w->draw(HIDDENPAGEOFFS);
  }
}

// ---- hit tests and clicks -----------------------------------------------------

int16_t zelWindow::isSelected() {
  return (MOUSE.isInBox(x, y, x + width, y + height) && MOUSE.isPressed(zelMouse::leftButton)) ? 1 : 0;
}

int16_t zelWindow::isDragSelected() {
  if (!(myFlags & isDraggable)) return 0;
  return (MOUSE.isInBox(x + 2, y + 2, x + width - 2, y + 2 + CHARHEIGHT) &&
          MOUSE.isPressed(zelMouse::leftButton))
             ? 1
             : 0;
}

int16_t zelWindow::isSizeSelected() {
  if (!(myFlags & isSizeable)) return 0;
  const int r = x + width, b = y + height;
  return (MOUSE.isInBox(r - 5, b - 5, r, b) && !MOUSE.isInBox(r - 5, b - 5, r - 3, b - 3)) ? 1 : 0;
}

int16_t zelWindow::isCloseSelected() {
  if (!(myFlags & isCloseable)) return 0;
  return (MOUSE.isInBox(x, y, x + 5, y + 5) && !MOUSE.isInBox(x + 2, y + 2, x + 5, y + 5)) ? 1 : 0;
}

uint16_t zelWindow::interpretMouseClick() {
  if (isDragSelected())
    drag();
  else if (isSizeSelected())
    size();
  else if (isCloseSelected())
    close();
  return 0;
}

uint16_t zelWindow::interpretKeyStroke(char /*myChar*/) { return 0; }

// ---- drag and size ----------------------------------------------------------------

namespace {
// One sample of the pointer per step: the movement measured is the movement
// taken up, so the window keeps its place under the pointer.
struct Tracker {
  uint16_t oldX = MOUSE.x();
  uint16_t oldY = MOUSE.y();
  int16_t dx = 0, dy = 0;
  bool moved() {
    const uint16_t nx = MOUSE.x();
    const uint16_t ny = MOUSE.y();
    dx = static_cast<int16_t>(nx - oldX);
    dy = static_cast<int16_t>(ny - oldY);
    oldX = nx;
    oldY = ny;
    return dx != 0 || dy != 0;
  }
};

// Drag clamp: at 0 on the low side, the last column of the window on the
// last column of the logical screen on the high side.
uint16_t dragClamp(uint16_t pos, int16_t delta, uint16_t extent, uint16_t limit) {
  const int16_t s = static_cast<int16_t>(pos + delta);
  if (s <= 0) return 0;
  if (static_cast<uint16_t>(s + extent) >= limit) return static_cast<uint16_t>(limit - extent);
  return static_cast<uint16_t>(s);
}

// Size clamp: at the minimum; a movement past the limit leaves the far edge
// one short of it, one that ends on it keeps it there.
uint16_t sizeClamp(uint16_t pos, uint16_t extent, int16_t delta, int minimum, uint16_t limit) {
  const int16_t s = static_cast<int16_t>(extent + delta);
  if (s < minimum) return static_cast<uint16_t>(minimum);
  if (static_cast<uint16_t>(pos + extent + delta) > limit) return static_cast<uint16_t>(limit - pos - 1);
  return static_cast<uint16_t>(extent + delta);
}
}  // namespace

namespace {
// Where a window lies and how big it is.
struct Frame {
  uint16_t x, y, width, bWidth, height;
};
Frame frameOf(const zelWindow& w) { return Frame{w.x, w.y, w.width, w.bWidth, w.height}; }
void setFrame(zelWindow& w, const Frame& f) {
  w.x = f.x;
  w.y = f.y;
  w.width = f.width;
  w.bWidth = f.bWidth;
  w.height = f.height;
}

// One step of a drag or a size: the window has been restored from the hidden
// page and given its new frame; it is saved and drawn there. With two pages
// it is drawn on the hidden page first, the pages flip, and the new hidden
// page is restored from the old frame before the window is saved and drawn.
void showAtNewFrame(zelWindow& w, const Frame& old) {
  if (twoPages()) {
    w.draw(HIDDENPAGEOFFS);
    w.showActivated(HIDDENPAGEOFFS);
    flip();
    const Frame now = frameOf(w);
    setFrame(w, old);
    w.restore(HIDDENPAGEOFFS);
    setFrame(w, now);
  }
  w.save(w.x, w.y, HIDDENPAGEOFFS);
  w.draw(HIDDENPAGEOFFS);
  w.showActivated(HIDDENPAGEOFFS);
}
}  // namespace

void zelWindow::drag() {
  Tracker t;
  MOUSE.hide();
  while (X_POLL(), MOUSE.isPressed(zelMouse::leftButton)) {
    if (!t.moved()) continue;
    const Frame old = frameOf(*this);
    restore(HIDDENPAGEOFFS);
    x = dragClamp(x, t.dx, width, SCRNLOGICALPIXELWIDTH);
    y = dragClamp(y, t.dy, height, SCRNLOGICALHEIGHT);
    showAtNewFrame(*this, old);
  }
  MOUSE.show();
}

void zelWindow::size() {
  Tracker t;
  MOUSE.hide();
  while (X_POLL(), MOUSE.isPressed(zelMouse::leftButton)) {
    if (!t.moved()) continue;
    restore(HIDDENPAGEOFFS);
    const Frame old = frameOf(*this);
    const int minWidth = static_cast<int>(strnlen(title, sizeof title)) * CHARWIDTH + 4;
    width = sizeClamp(x, width, t.dx, minWidth, SCRNLOGICALPIXELWIDTH);
    bWidth = columnsFor(width);
    height = sizeClamp(y, height, t.dy, CHARHEIGHT + 4, SCRNLOGICALHEIGHT);
    showAtNewFrame(*this, old);
  }
  MOUSE.show();
}

// ---- the event step -----------------------------------------------------------------

uint16_t zelWindow::advance() {
  // The step's one interrupt moment: the whole step sees the pointer, the
  // buttons and the keys as they are now.
  X_POLL();
  if (KILLPOINTER) {
    zelWindow* doomed = KILLPOINTER;
    KILLPOINTER = nullptr;
    delete doomed;
  }
  const bool pressed = MOUSE.isPressed(zelMouse::eitherButton) != 0;
  if (pressed) {
    selectToTop();
    if (ACTIVEWINDOW) return ACTIVEWINDOW->interpretMouseClick();
  }
  if (ACTIVEWINDOW && kbhit()) {
    const int key = getch();
    return ACTIVEWINDOW->interpretKeyStroke(static_cast<char>(key));
  }
  if (!pressed) MOUSE.isClicked(zelMouse::reset);
  return 0;
}
