/*
 * Draws and polls on-screen controls: picture and text buttons, switches, sliders and text fields.
 * Each draw stores the absolute x and y that later hit tests read, so a gadget has to be drawn
 * before it is polled. gadgetList::status calls command on its gadgets in list order and stops at
 * the first nonzero result. gadget::command discards what status returns, while button::command
 * passes it on, which lets a button end the poll.
 */
#include "gadgets.h"

#include <cstring>

#include "conio.h"
#include "extended.h"
#include "xkit.h"
#include "zelmouse.h"

// ---------------------------------------------------------------- gadget

gadget::gadget(char icommandChar, const char* filename, icon::flagType aflags, zelLib* myZelLib,
               flagType iflags, int16_t ix, int16_t iy)
    : animicon(filename, aflags, myZelLib) {
  commandChar = icommandChar;
  flags = iflags;
  relX = static_cast<uint16_t>(ix);
  relY = static_cast<uint16_t>(iy);
}

gadget::gadget(char icommandChar, animiconNode* ithisFrame, flagType iflags, int16_t ix, int16_t iy) {
  add(ithisFrame);
  commandChar = icommandChar;
  flags = iflags;
  relX = static_cast<uint16_t>(ix);
  relY = static_cast<uint16_t>(iy);
}

gadget::gadget() = default;

gadget::~gadget() = default;

int16_t gadget::command() {
  status();
  return 0;
}

// A touchPad gadget counts the left button for as long as it is held, so it can fire on poll after
// poll; the others wait for a click.
bool gadget::leftButtonCounts() {
  return flags == touchPad ? MOUSE.isPressed(zelMouse::leftButton) != 0
                           : MOUSE.isClicked(zelMouse::leftButton) != 0;
}

uint8_t gadget::commandKeyPressed() {
  // Command character 0 is no key: an extended key starts with a 0, and its
  // scan code must not be left behind for the next reader on its own.
  if (commandChar == 0 || !kbhit()) return 0;
  const int k = getch();
  if (static_cast<char>(k) == commandChar) return 1;
  // A key meant for another gadget goes back, or the first gadget polled would swallow it.
  ungetch(k);
  return 0;
}

// Returns 1 for the left button or the command key, 2 for the right button and 0 for neither. The
// key is read only when the pointer is outside the picture or there is no frame.
uint8_t gadget::isSelected() {
  icon* picture = thisFrame ? &thisFrame->picture : nullptr;
  if (picture && MOUSE.isInBox(x, y, x + picture->width, y + picture->height)) {
    const uint16_t mx = MOUSE.x();
    const uint16_t my = MOUSE.y();
    if (leftButtonCounts()) {
      const uint8_t onScreen = X_GET_PIX(mx, my, VISIBLEPAGEOFFS);
      const uint8_t inPicture = picture->getPixel(static_cast<int16_t>(mx - x), static_cast<int16_t>(my - y));
      // The picture's own pixel must be nonzero and match the visible page, so a click on colour
      // 0, or where another colour covers the picture, does not count. getPixel returns 0 for a
      // fast icon, so only normal ones can pass.
      if (inPicture == onScreen && onScreen != 0) return 1;
    }
    if (MOUSE.isPressed(zelMouse::rightButton)) return 2;
    return 0;
  }
  return commandKeyPressed();
}

void gadget::draw(int16_t ix, int16_t iy, uint16_t offset) {
  x = static_cast<uint16_t>(ix);
  y = static_cast<uint16_t>(iy);
  animicon::draw(static_cast<int16_t>(x), static_cast<int16_t>(y), offset);
}

void gadget::draw(uint16_t offset) { draw(static_cast<int16_t>(x), static_cast<int16_t>(y), offset); }

// ---------------------------------------------------------------- list

gadgetNode::gadgetNode(gadget* newGadget, gadgetNode* newNextGadget)
    : nextGadget(newNextGadget), prevGadget(nullptr), thisGadget(newGadget) {}

// Appends a single node or a whole chain linked through nextGadget, keeping its order; null adds
// nothing.
void gadgetList::add(gadgetNode* theNewGadget) {
  for (gadgetNode* node = theNewGadget; node;) {
    gadgetNode* next = node->nextGadget;  // read before the link below changes it
    if (!firstGadget) {
      firstGadget = lastGadget = node;
    } else {
      lastGadget->nextGadget = node;
      node->prevGadget = lastGadget;
      lastGadget = node;
    }
    node = next;
  }
  if (lastGadget) lastGadget->nextGadget = nullptr;
}

void gadgetList::draw(int16_t ix, int16_t iy, uint16_t offset) {
  for (gadgetNode* n = firstGadget; n; n = n->nextGadget) {
    gadget* g = n->thisGadget;
    g->draw(static_cast<int16_t>(ix + g->relX), static_cast<int16_t>(iy + g->relY), offset);
  }
}

void gadgetList::draw(uint16_t offset) {
  for (gadgetNode* n = firstGadget; n; n = n->nextGadget) n->thisGadget->draw(offset);
}

int16_t gadgetList::status() {
  int16_t result = 0;
  for (gadgetNode* n = firstGadget; n && result == 0; n = n->nextGadget) result = n->thisGadget->command();
  if (!MOUSE.isPressed(zelMouse::eitherButton)) MOUSE.isClicked(zelMouse::reset);
  return result;
}

// ---------------------------------------------------------------- button

button::button(int16_t ix, int16_t iy, char icommandChar, int16_t ireturnValue, const char* filename,
               icon::flagType aflags, zelLib* myZelLib, flagType iflags)
    : gadget(icommandChar, filename, aflags, myZelLib, iflags, ix, iy), returnValue(ireturnValue) {}

int16_t button::activate() { return 0; }

int16_t button::command() { return status(); }

int16_t button::status() {
  switch (isSelected()) {
    case 0:
      return 0;
    case 1:
      return returnValue;
    default:
      // Bit 0x1000 marks the right button: a returnValue of 5 gives 5 for the left button or the
      // key and 0x1005 for the right. The bit has to be clear in returnValue for the caller to
      // tell them apart.
      return static_cast<int16_t>(returnValue | 0x1000);
  }
}

button::~button() = default;

// ---------------------------------------------------------------- label

label::label(int16_t ix, int16_t iy, char icommandChar, int16_t ireturnValue, const char* text,
             uint8_t ifgColor, uint8_t ibgColor, flagType iflags)
    : button(ix, iy, icommandChar, ireturnValue, "", icon::normal, nullptr, iflags),
      myText(text),
      fgColor(ifgColor),
      bgColor(ibgColor) {}

// The hit box covers the whole character cells of the text, with no pixel test: five characters at
// a CHARWIDTH of 8 make it 40 pixels wide. Without text the width is 0.
uint8_t label::isSelected() {
  const int length = myText ? static_cast<int>(std::strlen(myText)) : 0;
  if (MOUSE.isInBox(x, y, x + length * CHARWIDTH, y + CHARHEIGHT)) {
    if (leftButtonCounts()) return 1;
    if (MOUSE.isPressed(zelMouse::rightButton)) return 2;
    return 0;
  }
  return commandKeyPressed();
}

void label::draw(int16_t ix, int16_t iy, uint16_t offset) {
  x = static_cast<uint16_t>(ix);
  y = static_cast<uint16_t>(iy);
  if (myText) X_BGPRINTF(x, y, offset, fgColor, bgColor, myText);
}

label::~label() = default;

// ---------------------------------------------------------------- push switch

pSwitch::pSwitch(int16_t ix, int16_t iy, char icommandChar, const char* filename, icon::flagType aflags,
                 zelLib* myZelLib, flagType iflags)
    : gadget(icommandChar, filename, aflags, myZelLib, iflags, ix, iy) {}

// Steps to the next frame and wraps after the last: with three frames position runs 0, 1, 2, 0. It
// is counted apart from advance, so the two must step together.
int16_t pSwitch::activate() {
  if (position == numberOfFrames - 1) {
    position = 0;
  } else {
    ++position;
  }
  advance();
  MOUSE.hide();
  draw(static_cast<int16_t>(x), static_cast<int16_t>(y), VISIBLEPAGEOFFS);
  // Both pages get the new frame, or showing the other page would bring the old one back; one draw
  // is enough when they are the same.
  if (HIDDENPAGEOFFS != VISIBLEPAGEOFFS)
    draw(static_cast<int16_t>(x), static_cast<int16_t>(y), HIDDENPAGEOFFS);
  MOUSE.show();
  return position;
}

int16_t pSwitch::status() {
  if (isSelected() != 0) activate();
  return position;
}

pSwitch::~pSwitch() = default;

// ---------------------------------------------------------------- slider

slider::slider(int16_t ix, int16_t iy, int16_t iwidth, int16_t iheight, int16_t iminimumValue,
               int16_t imaximumValue, uint8_t ibarColor, uint8_t iborderColor, uint8_t iindicatorColor)
    : gadget(),
      position(static_cast<int16_t>(iwidth / 2)),
      width(iwidth),
      height(iheight),
      minimumValue(iminimumValue),
      maximumValue(imaximumValue),
      barColor(ibarColor),
      borderColor(iborderColor),
      indicatorColor(iindicatorColor) {
  relX = static_cast<uint16_t>(ix);
  relY = static_cast<uint16_t>(iy);
}

void slider::draw(int16_t ix, int16_t iy, uint16_t offset) {
  x = static_cast<uint16_t>(ix);
  y = static_cast<uint16_t>(iy);
  const int x0 = ix, y0 = iy, w = width, h = height;
  const uint8_t light = static_cast<uint8_t>(borderColor + 5);
  const uint8_t dark = static_cast<uint8_t>(borderColor - 5);
  X_RECT_FILL(x0, y0, x0 + w, y0 + h, offset, borderColor);
  X_LINE(x0, y0, x0 + w, y0, light, offset);
  X_LINE(x0, y0, x0, y0 + h - 1, light, offset);
  X_LINE(x0, y0 + h - 1, x0 + w - 1, y0 + h - 1, dark, offset);
  X_LINE(x0 + w, y0, x0 + w, y0 + h - 1, dark, offset);
  X_RECT_FILL(x0 + 2, y0 + 2, x0 + w - 2, y0 + h - 2, offset, barColor);
  // The indicator ends at x0 + position + 3, which meets the bar's right edge, x0 + w - 2, when
  // position is at its limit of width - 5.
  X_RECT_FILL(x0 + 2, y0 + 2, x0 + position + 3, y0 + h - 2, offset, indicatorColor);
}

// Maps position onto the range from minimumValue to maximumValue. With width 69, a range of -100
// to 100 and position 34: 34 / 64 is 0.53125, times 200 is 106.25, plus -100 is 6.25, cut to 6.
int16_t slider::value() const {
  // Travel of 0 (a slider 5 pixels wide or less): the minimum, rather than
  // a division by zero.
  const int travel = width - 5;
  if (travel <= 0) return minimumValue;
  // Each step rounded as the x87 rounds it, then truncated toward zero and
  // cut to 16 bits.
  const extended::Value quotient = extended::divide(position, travel);
  const extended::Value scaled = extended::multiply(quotient, maximumValue - minimumValue);
  const extended::Value result = extended::add(scaled, extended::fromInteger(minimumValue));
  return static_cast<int16_t>(extended::truncate(result));
}

int16_t slider::activate() {
  const int x0 = x, y0 = y;
  if (MOUSE.isInBox(x0, y0, x0 + width, y0 + height) && MOUSE.isPressed(zelMouse::leftButton)) {
    MOUSE.hide();
    X_RECT_FILL(x0 + 2, y0 + 2, x0 + width - 2, y0 + height - 2, VISIBLEPAGEOFFS, barColor);
    X_RECT_FILL(x0 + 2, y0 + 2, x0 + position + 3, y0 + height - 2, VISIBLEPAGEOFFS, indicatorColor);
    // With x0 at 100 and width 69, a pointer at 117 gives 16, and one at 169 gives 68, which is
    // cut to 64.
    int p = static_cast<int>(MOUSE.x()) - x0 - 1;
    if (p < 0) p = 0;
    if (p > width - 5) p = width - 5;
    position = static_cast<int16_t>(p);
    MOUSE.show();
  }
  return value();
}

int16_t slider::status() { return activate(); }

slider::~slider() = default;

// ---------------------------------------------------------------- input line

inputLine::inputLine(int16_t ix, int16_t iy, int16_t iwidth, uint8_t ibackgroundColor,
                     uint8_t iforegroundColor, const char* initialContents, maskType imyMask)
    : gadget(), myMask(imyMask), bgColor(ibackgroundColor), fgColor(iforegroundColor), width(iwidth) {
  relX = static_cast<uint16_t>(ix);
  relY = static_cast<uint16_t>(iy);
  // Cut to 78 characters: room for the cursor mark and the terminator.
  std::memset(contents, 0, sizeof contents);
  // strncpy adds no terminator when it copies all 78 characters; the zeros from memset supply it.
  if (initialContents) std::strncpy(contents, initialContents, 78);
}

// Mask bits can be combined. The groups together cover codes 32 to 126, so Enter, Escape and
// Backspace are never taken as text.
bool inputLine::accepts(maskType mask, int k) {
  struct Group {
    uint16_t bit;
    int from, to;
  };
  static constexpr Group kGroups[] = {
      {letters, 'A', 'Z'}, {letters, 'a', 'z'}, {numbers, '0', '9'}, {symbols, 32, 47},
      {symbols, 58, 64},   {symbols, 91, 96},   {symbols, 123, 126},
  };
  for (const Group& g : kGroups)
    if ((mask & g.bit) && k >= g.from && k <= g.to) return true;
  return false;
}

uint8_t inputLine::isSelected() {
  return MOUSE.isInBox(x, y, x + width, y + CHARHEIGHT) && MOUSE.isPressed(zelMouse::leftButton) ? 1 : 0;
}

void inputLine::draw(int16_t ix, int16_t iy, uint16_t offset) {
  x = static_cast<uint16_t>(ix);
  y = static_cast<uint16_t>(iy);
  X_RECT_FILL(x, y, x + width, y + CHARHEIGHT, offset, bgColor);
  const int n = CHARWIDTH ? width / CHARWIDTH : 0;
  if (n <= 0) return;
  char shown[100] = {0};
  const int length = static_cast<int>(std::strlen(contents));
  // Stops at the terminator, so a position beyond the end of the text prints nothing.
  const int start = position < length ? position : length;
  std::strncpy(shown, contents + start, static_cast<size_t>(n < 99 ? n : 99));
  X_BGPRINTF(x, y, offset, fgColor, bgColor, shown);  // no arguments: printed literally
}

// Runs its own key loop and returns only after Enter or Escape, so the other gadgets wait. In the
// loop p is the index of the cursor mark, just after the typed text. Editing is done in place, so
// Escape keeps the changes as Enter does.
int16_t inputLine::activate() {
  const int n = CHARWIDTH ? width / CHARWIDTH : 0;
  int p = static_cast<int>(std::strlen(contents));
  contents[p] = '_';
  contents[p + 1] = 0;
  MOUSE.hide();
  for (;;) {
    // Scrolls so that the mark stays in view: with n = 10 and p = 14 the window starts at 5 and
    // shows characters 5 to 14.
    position = static_cast<int16_t>(p - n + 1 < 0 ? 0 : p - n + 1);
    draw(VISIBLEPAGEOFFS);
    int k = getch();
    if (k == 13) k = 27;
    if (k == 8) {
      contents[p] = 0;
      p = p - 1 < 0 ? 0 : p - 1;
      contents[p] = '_';
    }
    if (accepts(myMask, k) && p < maxLength) {
      contents[p] = static_cast<char>(k);
      ++p;
      contents[p] = '_';
      contents[p + 1] = 0;
    }
    if (k == 27) break;
  }
  // Takes the mark out again, or it would stay in the text as a typed character.
  contents[p] = 0;
  p = p - 1 < 0 ? 0 : p - 1;
  position = static_cast<int16_t>(p - n < 0 ? 0 : p - n);
  draw(VISIBLEPAGEOFFS);
  if (HIDDENPAGEOFFS != VISIBLEPAGEOFFS) draw(HIDDENPAGEOFFS);
  MOUSE.show();
  return 0;
}

int16_t inputLine::status() {
  if (isSelected() == 1) activate();
  return 0;
}

inputLine::~inputLine() = default;
