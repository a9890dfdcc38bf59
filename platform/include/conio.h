// The console keyboard of the runtime: a buffer of 15 key codes as on the PC.
// Extended keys arrive as 0 followed by the scan code (Up 72, Down 80,
// Left 75, Right 77, Page Up 73, Page Down 81, Home 71, End 79, Insert 82,
// Delete 83, F1-F10 59-68, F11 133, F12 134). Codes arrive at the machine's
// interrupt moments; a read that waits for one is such a moment.
#pragma once

#include <cstdint>

namespace kvx {

// Scan codes that follow a 0 code for the extended keys.
enum Scan : uint8_t {
  scanF1 = 59,  // F1..F10 are 59..68
  scanHome = 71,
  scanUp = 72,
  scanPgUp = 73,
  scanLeft = 75,
  scanRight = 77,
  scanEnd = 79,
  scanDown = 80,
  scanPgDn = 81,
  scanIns = 82,
  scanDel = 83,
  scanF11 = 133,
  scanF12 = 134,
};

// Plain codes of the control keys.
enum KeyCode : uint8_t { codeBackspace = 8, codeTab = 9, codeEnter = 13, codeEsc = 27, codeSpace = 32 };

}  // namespace kvx

// Reads one key code, waiting until one is there.
int getch();
// Non-zero when a key code is waiting (or one was pushed back).
int kbhit();
// Pushes one code back: the next getch returns it and kbhit is true.
// One code at most; returns the code, or -1 (EOF) when one is already pushed back.
int ungetch(int code);
