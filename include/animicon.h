// Animated icons: a ring of frames, each an icon, with one frame current.
//
// The frames form a circular doubly linked ring: firstFrame->prevFrame is
// lastFrame and lastFrame->nextFrame is firstFrame; one frame links to itself
// both ways. The animated icon owns its nodes (new) and their pictures.
//
// Frame series: addAll("light", ...) loads light.zel, light2.zel ...
// light9.zel, light:.zel, light;.zel and so on until the first name that does
// not load. A base name of 8 characters has its eighth character replaced by
// the counter instead.
#pragma once

#include <cstdint>

#include "icon.h"

class zelLib;

class animiconNode {
 public:
  animiconNode* nextFrame = nullptr;
  animiconNode* prevFrame = nullptr;
  icon picture;

  animiconNode() = default;
  animiconNode(const animiconNode&) = delete;
  animiconNode& operator=(const animiconNode&) = delete;
};

class animicon {
 public:
  // Frames a ring holds at most (numberOfFrames is 8 bits).
  static constexpr int maxFrames = 255;

  animiconNode* firstFrame = nullptr;
  animiconNode* lastFrame = nullptr;
  animiconNode* thisFrame = nullptr;
  uint8_t numberOfFrames = 0;

  animicon() = default;
  animicon(const char* filename, icon::flagType flags, zelLib* myZelLib);
  ~animicon();
  animicon(const animicon&) = delete;
  animicon& operator=(const animicon&) = delete;

  // Appends one frame loaded from the icon resource `filename` (a plain file
  // when myZelLib is null). Returns the new frame's picture; null when the
  // load failed (the frame stays in the ring) or the ring is full (no frame).
  uint8_t* add(const char* filename, icon::flagType flags, zelLib* myZelLib);
  // Appends a chain of ready-made frames (new'd nodes linked by nextFrame and
  // ended by null; the ring takes them over). Returns the last frame's
  // picture, or null for an empty chain.
  uint8_t* add(animiconNode* thisNode);
  // Loads the series of base name `filename` (at most 8 characters).
  void addAll(const char* filename, icon::flagType flags, zelLib* myZelLib);
  // Removes the last frame; a current frame that is removed passes to the
  // first frame.
  void removeTail();

  void advance();
  void advance(int16_t numFrames);
  // Draws the current frame with colour 0 written, then advances.
  void show(int16_t x, int16_t y, uint16_t pagebase);
  // Draws the current frame with colour 0 transparent; the frame stays.
  void draw(int16_t x, int16_t y, uint16_t pagebase);
  // Erases the rectangle of the frame before the current one (the frame the
  // last show drew) by copying it from page fromOffset to page toOffset.
  void hide(int16_t x, int16_t y, uint16_t toOffset, uint16_t fromOffset);
  // The current frame scaled to newWidth x newWidth (masked), then advances.
  void showZoomed(int16_t x, int16_t y, uint16_t offset, int16_t newWidth);
  void drawZoomed(int16_t x, int16_t y, uint16_t offset, int16_t newWidth);
};

// A second cursor over some animated icon's frames; it owns nothing, and the
// animated icon must outlive it. Made with no frame (thisFrame null).
class animslave {
 public:
  animiconNode* thisFrame = nullptr;

  animslave() = default;
  explicit animslave(animiconNode* frame) : thisFrame(frame) {}

  virtual void advance();
  virtual void advance(int16_t numFrames);
  virtual ~animslave() = default;
  // Both draw with colour 0 transparent; show then advances.
  void draw(int16_t x, int16_t y, uint16_t pagebase);
  void show(int16_t x, int16_t y, uint16_t pagebase);
  void showZoomed(int16_t x, int16_t y, uint16_t offset, int16_t newWidth);
  void drawZoomed(int16_t x, int16_t y, uint16_t offset, int16_t newWidth);
};
