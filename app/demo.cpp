// The kit demonstration: the program both hosts run until the magazine exists.
#include "host.h"
#include "xkit.h"
#include "conio.h"

int kvx::kvxMain(int, char**) {
  X_SET_MODE(0, 320);
  X_RECT_FILL(10, 10, 100, 60, 0, 4);
  X_BGPRINTF(10, 80, 0, 15, 0, "KVX kit demo");
  while (getch() != 27) {
  }
  X_TEXT_MODE();
  return 0;
}
