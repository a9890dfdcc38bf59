// A window that carries a list of gadgets: it draws them inside its frame
// and turns a press on one of them into a command number for the event step.
#pragma once

#include <cstdint>

#include "gadgets.h"
#include "zelwin.h"

class zelPanel : public zelWindow, public gadgetList {
 public:
  // The window defaults without isSizeable: draggable and closeable (6).
  zelPanel(int x1, int y1, int x2, int y2);

  // Frame, interior and inactive title bar, then every gadget relative to
  // the panel's top-left corner.
  void draw(unsigned int offset) override;
  using zelWindow::draw;
  // The frame first (drag, size, close), then the gadget list's status.
  uint16_t interpretMouseClick() override;
  // An active panel consumes every key.
  uint16_t interpretKeyStroke(char myChar) override;
  // The gadget list's status, reached through either base.
  int16_t status() override;
};
