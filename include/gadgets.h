// Gadgets: the controls placed in a panel, and the list that holds them.
//
// A gadget is an animated icon whose current frame is what is drawn and
// hit-tested. The list (gadgetList) keeps gadgets in the order they were
// added; its status() is the first command number a gadget gives in this
// event step (command(): buttons and labels give one, other kinds none), or
// 0. Nodes and gadgets are made once by the program and never released by
// the list.
#pragma once

#include <cstdint>

#include "animicon.h"
#include "icon.h"

class zelLib;

class gadget : public animicon {
 public:
  enum flagType : uint16_t { normal = 0, touchPad = 1 };

  // The frames are the series of base name `filename` (icon form aflags).
  gadget(char icommandChar, const char* filename, icon::flagType aflags, zelLib* myZelLib, flagType iflags,
         int16_t ix, int16_t iy);
  // An empty animated icon that takes over the frame chain ithisFrame.
  gadget(char icommandChar, animiconNode* ithisFrame, flagType iflags, int16_t ix, int16_t iy);
  gadget();

  // ---- virtual operations, in the DOS library's slot order (a reader
  // compares the classes with it side by side; in C++ the order changes
  // nothing), then this library's command() ----
  // 0 not chosen, 1 chosen (left button on a visible picture pixel, or the
  // command key while the pointer is outside), 2 right button held over it.
  virtual uint8_t isSelected();
  // Sets x, y and draws the current frame with colour 0 transparent.
  virtual void draw(int16_t ix, int16_t iy, uint16_t offset);
  // Redraws where it was last drawn, in the class's own way.
  virtual void draw(uint16_t offset);
  virtual int16_t activate() = 0;
  virtual int16_t status() = 0;
  virtual ~gadget();
  // What the list takes from this gadget in an event step: the command
  // number, or 0. By default status() is called for its effect (a switch
  // toggles, a slider follows, an input line edits) and no command is given,
  // so a new kind's state is never taken for a command; button overrides it.
  virtual int16_t command();

  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t relX = 0;
  uint16_t relY = 0;
  char commandChar = 0;
  flagType flags = normal;

 protected:
  // The command-key half of the hit test, for the pointer outside the box:
  // reads a waiting key; 1 when it is commandChar, else it is pushed back.
  // A gadget whose commandChar is 0 has no command key and reads nothing.
  uint8_t commandKeyPressed();
  // Whether the left button counts: held (touchPad) or clicked (normal).
  bool leftButtonCounts();
};

class gadgetNode {
 public:
  gadgetNode(gadget* newGadget, gadgetNode* newNextGadget);

  gadgetNode* nextGadget;
  gadgetNode* prevGadget;
  gadget* thisGadget;
};

class gadgetList {
 public:
  gadgetList() = default;
  virtual ~gadgetList() = default;

  // Appends the chain that starts at theNewGadget (ended by a null next).
  void add(gadgetNode* theNewGadget);
  // Every gadget at (ix + relX, iy + relY).
  void draw(int16_t ix, int16_t iy, uint16_t offset);
  // Every gadget where it was last drawn.
  void draw(uint16_t offset);
  // First non-zero command() in list order; the gadgets after it are not
  // queried in this step. Resets the click memory when no button is down.
  virtual int16_t status();

  gadgetNode* firstGadget = nullptr;
  gadgetNode* lastGadget = nullptr;
};

class button : public gadget {
 public:
  button(int16_t ix, int16_t iy, char icommandChar, int16_t ireturnValue, const char* filename,
         icon::flagType aflags, zelLib* myZelLib, flagType iflags);

  int16_t activate() override;  // nothing; 0
  // 0, returnValue, or returnValue | 0x1000 for the right button.
  int16_t status() override;
  ~button() override;
  int16_t command() override;  // status(): buttons and labels give commands

  int16_t returnValue;
};

// A button that shows a line of text and is hit-tested on the text's box.
// The text belongs to the caller and must outlive the label.
class label : public button {
 public:
  label(int16_t ix, int16_t iy, char icommandChar, int16_t ireturnValue, const char* text, uint8_t ifgColor,
        uint8_t ibgColor, flagType iflags);

  uint8_t isSelected() override;
  void draw(int16_t ix, int16_t iy, uint16_t offset) override;
  using gadget::draw;
  ~label() override;

  const char* myText;
  uint8_t fgColor;
  uint8_t bgColor;
};

// Steps through its frames, one per state, each time it is chosen.
class pSwitch : public gadget {
 public:
  pSwitch(int16_t ix, int16_t iy, char icommandChar, const char* filename, icon::flagType aflags,
          zelLib* myZelLib, flagType iflags);

  int16_t activate() override;  // next state, redrawn; the new position
  int16_t status() override;    // activates when selected; the position
  ~pSwitch() override;

  int16_t position = 0;
};

// A horizontal bar whose indicator follows the pointer while the left button
// is held on it, mapped to minimumValue..maximumValue.
class slider : public gadget {
 public:
  slider(int16_t ix, int16_t iy, int16_t iwidth, int16_t iheight, int16_t iminimumValue,
         int16_t imaximumValue, uint8_t ibarColor, uint8_t iborderColor, uint8_t iindicatorColor);

  void draw(int16_t ix, int16_t iy, uint16_t offset) override;
  using gadget::draw;
  int16_t activate() override;  // follows the pointer; the value
  int16_t status() override;    // activate()
  ~slider() override;

  // The value at the current position, rounded as x87 extended precision
  // rounds, on every platform.
  int16_t value() const;

  int16_t position;
  int16_t width;
  int16_t height;
  int16_t minimumValue;
  int16_t maximumValue;
  uint8_t barColor;
  uint8_t borderColor;
  uint8_t indicatorColor;
};

// A one-line text field; a left press on it runs a modal editing pass.
class inputLine : public gadget {
 public:
  enum maskType : uint16_t { letters = 1, numbers = 2, alphanumeric = 3, symbols = 4, all = 7 };

  // Limits: an edited text holds at most 75 characters; contents keeps room
  // for the cursor mark and the terminator.
  static constexpr int maxLength = 75;

  // initialContents is copied, cut to 78 characters.
  inputLine(int16_t ix, int16_t iy, int16_t iwidth, uint8_t ibackgroundColor, uint8_t iforegroundColor,
            const char* initialContents, maskType imyMask);

  uint8_t isSelected() override;  // 1 while the left button is held on the field
  void draw(int16_t ix, int16_t iy, uint16_t offset) override;
  using gadget::draw;
  int16_t activate() override;  // one editing pass; 0
  int16_t status() override;    // activates when selected; 0
  ~inputLine() override;

  // Whether the mask accepts key code k.
  static bool accepts(maskType mask, int k);

  maskType myMask;
  uint8_t bgColor;
  uint8_t fgColor;
  int16_t width;
  int16_t position = 0;
  char contents[80];
};
