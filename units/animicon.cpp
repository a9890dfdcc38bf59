// Animated icons: the frame ring, frame series and the two cursors.
#include "animicon.h"

#include <cstring>
#include <new>
#include <string>

namespace {
// Counts the whole base string. "walk" gives walk.zel, walk2.zel, walk3.zel, while the eight
// characters of "explosio" give explosio.zel, then explosi2.zel.
constexpr size_t kBaseNameChars = 8;
}

animicon::animicon(const char* filename, icon::flagType flags, zelLib* myZelLib) {
  addAll(filename, flags, myZelLib);
}

// The nodes form a ring, so a null test alone would not end the walk. Whether a node is the last
// one is settled before it is deleted.
animicon::~animicon() {
  if (firstFrame) {
    animiconNode* node = firstFrame;
    for (;;) {
      animiconNode* next = node->nextFrame;
      const bool wasLast = node == lastFrame;
      delete node;
      if (wasLast || !next) break;
      node = next;
    }
  }
  firstFrame = lastFrame = thisFrame = nullptr;
  numberOfFrames = 0;
}

// Links the new node in before loading its picture. A failed load therefore also returns null but
// leaves an empty frame at the tail, which addAll takes out again; a full ring or a failed
// allocation returns null with the ring unchanged.
uint8_t* animicon::add(const char* filename, icon::flagType flags, zelLib* myZelLib) {
  if (numberOfFrames >= maxFrames) return nullptr;
  animiconNode* node = new (std::nothrow) animiconNode;
  if (!node) return nullptr;
  ++numberOfFrames;
  if (!firstFrame) {
    firstFrame = lastFrame = thisFrame = node;
    node->nextFrame = node->prevFrame = node;
  } else {
    lastFrame->nextFrame = node;
    node->prevFrame = lastFrame;
    lastFrame = node;
    node->nextFrame = firstFrame;
  }
  node->picture.load(filename, flags, myZelLib);
  firstFrame->prevFrame = lastFrame;
  return node->picture.unrolledPic;
}

// Takes over a chain of nodes that must end in a null nextFrame, not a closed ring. The ring owns
// the nodes from then on, and those beyond maxFrames are deleted, so the caller must not use or
// free them.
uint8_t* animicon::add(animiconNode* thisNode) {
  if (!thisNode) return lastFrame ? lastFrame->picture.unrolledPic : nullptr;
  animiconNode* node = thisNode;
  while (node) {
    animiconNode* rest = node->nextFrame;
    if (numberOfFrames >= maxFrames) {
      // The ring is full: the rest of the chain cannot be counted; release it.
      while (node) {
        animiconNode* next = node->nextFrame;
        delete node;
        node = next;
      }
      break;
    }
    ++numberOfFrames;
    if (!firstFrame) {
      firstFrame = lastFrame = thisFrame = node;
      node->prevFrame = node;
    } else {
      lastFrame->nextFrame = node;
      node->prevFrame = lastFrame;
      lastFrame = node;
    }
    firstFrame->prevFrame = lastFrame;
    node = rest;
  }
  // Closes the ring. Until here the tail still carries its old chain link, which after an overflow
  // points at a released node.
  lastFrame->nextFrame = firstFrame;
  return lastFrame->picture.unrolledPic;
}

// Loads numbered files until one fails, so a gap in the numbering ends the series. The unnumbered
// file is the first frame, which is why the counter starts at '2'.
void animicon::addAll(const char* filename, icon::flagType flags, zelLib* myZelLib) {
  if (!filename) return;
  const std::string base(filename);
  std::string name = base + ".zel";
  unsigned char counter = '2';
  while (add(name.c_str(), flags, myZelLib)) {
    // The counter runs on past '9' (':', ';', ...); the series ends before
    // it would wrap to the terminator or the ring is full.
    if (counter == 0 || numberOfFrames >= maxFrames) return;
    std::string next = base;
    if (next.size() < kBaseNameChars)
      next += static_cast<char>(counter);
    else
      next.back() = static_cast<char>(counter);  // the counter takes the last place
    name = next + ".zel";
    ++counter;
  }
  // The frame whose load failed (if one was added) leaves the ring again.
  if (lastFrame && !lastFrame->picture.unrolledPic) removeTail();
}

void animicon::removeTail() {
  if (!firstFrame) return;
  if (firstFrame == lastFrame) {
    delete firstFrame;
    firstFrame = lastFrame = thisFrame = nullptr;
    --numberOfFrames;
    return;
  }
  animiconNode* old = lastFrame;
  // The ring has at least two frames here, so the new tail is a different node and both closing
  // links can be set before the old one is deleted.
  lastFrame = old->prevFrame;
  lastFrame->nextFrame = firstFrame;
  firstFrame->prevFrame = lastFrame;
  if (thisFrame == old) thisFrame = firstFrame;  // the frame that followed it
  delete old;
  --numberOfFrames;
}

void animicon::advance() {
  if (thisFrame) thisFrame = thisFrame->nextFrame;
}

// A count of zero or less leaves the current frame where it is.
void animicon::advance(int16_t numFrames) {
  for (int16_t i = 0; i < numFrames; ++i) advance();
}

// Draws first and steps afterwards, so repeated calls play the series; draw leaves the current
// frame alone.
void animicon::show(int16_t x, int16_t y, uint16_t pagebase) {
  if (!thisFrame) return;
  thisFrame->picture.show(x, y, pagebase);
  advance();
}

void animicon::draw(int16_t x, int16_t y, uint16_t pagebase) {
  if (thisFrame) thisFrame->picture.showMasked(x, y, pagebase);
}

void animicon::hide(int16_t x, int16_t y, uint16_t toOffset, uint16_t fromOffset) {
  // show has already stepped on, so the frame now on screen is the previous one, and its size sets
  // the area to restore.
  if (thisFrame) thisFrame->prevFrame->picture.hide(x, y, toOffset, fromOffset);
}

void animicon::showZoomed(int16_t x, int16_t y, uint16_t offset, int16_t newWidth) {
  if (!thisFrame) return;
  thisFrame->picture.showZoomed(x, y, offset, newWidth);
  advance();
}

void animicon::drawZoomed(int16_t x, int16_t y, uint16_t offset, int16_t newWidth) {
  if (thisFrame) thisFrame->picture.showZoomed(x, y, offset, newWidth);
}

// ---- animslave ---------------------------------------------------------------

void animslave::advance() {
  // The animslave methods here create and delete no frames; they only follow nextFrame from their
  // own thisFrame, so the nodes must outlive its use.
  if (thisFrame) thisFrame = thisFrame->nextFrame;
}

void animslave::advance(int16_t numFrames) {
  for (int16_t i = 0; i < numFrames; ++i) advance();
}

void animslave::draw(int16_t x, int16_t y, uint16_t pagebase) {
  if (thisFrame) thisFrame->picture.showMasked(x, y, pagebase);
}

void animslave::show(int16_t x, int16_t y, uint16_t pagebase) {
  if (!thisFrame) return;
  // Masked, unlike animicon::show, so colour 0 leaves the background visible.
  thisFrame->picture.showMasked(x, y, pagebase);
  advance();
}

void animslave::showZoomed(int16_t x, int16_t y, uint16_t offset, int16_t newWidth) {
  if (!thisFrame) return;
  thisFrame->picture.showZoomed(x, y, offset, newWidth);
  advance();
}

void animslave::drawZoomed(int16_t x, int16_t y, uint16_t offset, int16_t newWidth) {
  if (thisFrame) thisFrame->picture.showZoomed(x, y, offset, newWidth);
}
