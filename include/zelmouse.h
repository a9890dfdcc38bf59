// The GUI library's mouse: the standard pointer image, button masks by name,
// a one-shot click detector and a box test, over the kit's mouse globals.
//
// Every read of the mouse state goes through the kit (X_READ_MOUSE), which
// costs the program what the driver call cost; the globals themselves change
// only at the kit's interrupt moments (see xkit.h).
#pragma once

#include <cstdint>

// The standard pointer image: 14 rows, bit 0 leftmost, drawn in colour 15.
extern const uint8_t STANDARDMOUSE[14];

class zelMouse {
 public:
  // Masks over MOUSEBUTTONSTATUS (bit 0 left, bit 1 right); reset clears the
  // click memory of isClicked.
  enum buttonType : uint16_t {
    noButtons = 0,
    leftButton = 1,
    rightButton = 2,
    eitherButton = 3,
    reset = 255,
  };

  // Connects the kit to the mouse, sets the standard image, shows the pointer.
  void init();
  // Detaches from the mouse (once, at the end of the run).
  void remove();
  // One hidden flag in the kit: showing or hiding twice has no further effect.
  void show();
  void hide();
  void beStandardMouse();
  // Another 14-byte image in another colour.
  void setImage(const uint8_t* mouseDef, int color);
  void setImage(const char* mouseDef, int color);

  uint16_t x();
  uint16_t y();
  // Draws the pointer image once at (x, y) on the page at offset.
  void display(int x, int y, int topclip, int botclip, unsigned int offset);
  uint16_t buttonStatus();

  // Non-zero (the set of those buttons) while any of myButtons is down.
  uint8_t isPressed(buttonType myButtons);
  // A press reported once: the first call that sees it returns the buttons;
  // the next report needs a release seen by a call (or isClicked(reset)) or a
  // change in the combination. One memory shared by every caller and mask;
  // a reset of the kit (kvx::onKitReset) clears it too.
  uint8_t isClicked(buttonType myButtons);
  // 1 when x1 <= MOUSEX <= x2 and y1 <= MOUSEY <= y2 (both corners inside;
  // the bounds are taken as 16-bit unsigned, so a negative bound wraps).
  uint8_t isInBox(int x1, int y1, int x2, int y2);
};

// The one mouse object of the program.
extern zelMouse MOUSE;
