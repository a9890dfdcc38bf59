// The emulated VGA and the kit's operations, tested on video memory and the
// visible window.
#include <gtest/gtest.h>

#include "kvxtest.h"
#include "vga.h"
#include "xkit.h"

TEST(KitSupport, FreshKitClearsMemoryAndSetsFont) {
  X_PUT_PIX(5, 5, 0, 9);
  kvxtest::freshKit(640);
  EXPECT_EQ(X_GET_PIX(5, 5, 0), 0);
  EXPECT_EQ(SCRNLOGICALPIXELWIDTH, 640);
  EXPECT_EQ(CHARWIDTH, 8);
  EXPECT_EQ(CHARHEIGHT, 8);
}
