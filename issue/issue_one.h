// Issue 1: what the magazine shows for an issue without a description, and
// what a described issue falls back to entry by entry. The magazine, the
// description's reader and the issue builder all take it from here.
#pragma once

#include <cstdint>
#include <iterator>

#include "issue_description.h"

namespace kvx::issueOne {

inline constexpr const char* kTitle = "KVX Magazine";

// The menu's rows, top to bottom; the first label carries the marker.
struct MenuRow {
  const char* text;
  char commandChar;
  int16_t returnValue;
};
inline constexpr MenuRow kMenu[] = {
    {"\x10Instructions", '!', 1}, {" Editorial", '!', 2},       {" KVX Vs. RUR", '!', 3},
    {" H/P fun", '!', 4},         {" Battle Bugs", '!', 6},     {" Blackthorne", '!', 7},
    {" Double Dragon V", '!', 8}, {" UVOS Disks", '!', 17},     {" Jazzy Jackrabbit", '!', 9},
    {" Puppeteer", '!', 10},      {" Death Superman", '!', 11}, {" How to be Elite", '!', 12},
    {" Top 10", '!', 13},         {" Credits", '!', 14},        {" Quit", 'Q', 16},
};
static_assert(std::size(kMenu) <= kMenuRowsMax);

// Articles by command number; the first is the text shown at start-up.
struct Article {
  int16_t command;
  const char* title;  // exactly 25 characters
  const char* resource;
  bool setsReadingMode;
};
inline constexpr Article kArticles[] = {
    {1, "Instructions  [Quorbeast]", "instruc.txt", true},
    {2, "Editorial        [Morvyn]", "kvxnews.txt", true},
    {3, "KVX Vs. RUR      [Pelkin]", "sla.txt", true},
    {4, "H/P fun       [Quorbeast]", "hp.txt", true},
    {6, "Battle Bugs         [Ulm]", "bb.art", true},
    {7, "Blackthorne      [Morvyn]", "bt.art", true},
    {8, "Double Dragon V  [Morvyn]", "dd.art", true},
    {17, "uVOS Disks          [Ulm]", "uv.art", true},
    {9, "Jazzy Jackrabbit    [Ulm]", "jj.art", true},
    {10, "Puppeteer           [Ulm]", "pup.art", true},
    {11, "Death Superman   [Morvyn]", "sm.art", true},
    {12, "How to be Elite    [Zomp]", "elite.txt", false},
    {13, "Top 10              [KVX]", "nexus.txt", false},
    {14, "Credits             [KVX]", "credits.txt", true},
};

// Speaker mode's captions under the two intro pictures.
struct Caption {
  int16_t x;
  int16_t y;
  const char* text;
};
inline constexpr Caption kFirstCaptions[] = {{80, 181, "This is your Brain."}};
inline constexpr Caption kSecondCaptions[] = {{80, 181, "This is your Brain"},
                                              {70, 191, "after Listening to KVX"}};

// The song files, song N at N - 1, beside the archive.
inline constexpr const char* kSongs[kIssueSongs] = {"funkychs.mod", "quorbeas.mod"};

// The pictures' offsets from the end of the picture file, by IssuePicture.
inline constexpr int32_t kPictures[kIssuePictures] = {147890, 97374, 41332, 160290};

}  // namespace kvx::issueOne
