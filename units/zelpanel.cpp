/*
 * Combines a window with a gadget list, passing a click to the window before returning the
 * gadgets' status.
 */
#include "zelpanel.h"

zelPanel::zelPanel(int x1, int y1, int x2, int y2) : zelWindow(x1, y1, x2, y2), gadgetList() {
  myFlags = static_cast<uint16_t>(myFlags & ~isSizeable);
}

void zelPanel::draw(unsigned int offset) {
  // The window fills its box, so it must be drawn before the gadgets.
  zelWindow::draw(offset);
  gadgetList::draw(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(offset));
}

uint16_t zelPanel::interpretMouseClick() {
  zelWindow::interpretMouseClick();
  return static_cast<uint16_t>(status());
}

uint16_t zelPanel::interpretKeyStroke(char) { return 0; }

int16_t zelPanel::status() { return gadgetList::status(); }
