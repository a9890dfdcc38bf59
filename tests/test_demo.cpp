// The GUI demonstration driven through the headless host: windows dragged,
// gadgets clicked, a slider dragged and an input line edited, checked on the
// video memory the host writes out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kvxtest.h"
#include "xkit.h"

namespace {

struct DemoRun {
  int status = -1;
  std::string dir;
};

DemoRun runDemo(const std::string& script) {
  DemoRun r;
  r.dir = kvxtest::makeTempDir("demo");
  std::ofstream(r.dir + "/run.kvr") << script;
  r.status = kvxtest::run(KVX_BINARY_DIR "/kvx-demo-replay", {"run.kvr"}, r.dir, "out.txt", "out.txt");
  return r;
}

// The text as the kit draws it, rendered into a fresh screen.
std::vector<uint8_t> rendered(const char* text, uint8_t fg, uint8_t bg, int width) {
  kvxtest::freshKit(640);
  X_RECT_FILL(0, 0, width, 8, 0, bg);
  X_BGPRINTF(0, 0, 0, fg, bg, text);
  return kvxtest::area(0, 0, width, 8);
}

std::vector<uint8_t> region(const kvxtest::Png& p, int x, int y, int w, int h) {
  std::vector<uint8_t> out;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.push_back(p.at(x + i, y + j));
  return out;
}

// Geometry of the demonstration's second page.
constexpr int kPanelX = 180, kPanelY = 20;
constexpr int kLampX = kPanelX + 44, kLampY = kPanelY + 28;
constexpr int kSliderX = kPanelX + 4, kSliderY = kPanelY + 48;
constexpr int kInputX = kPanelX + 4, kInputY = kPanelY + 66;
constexpr int kStatusX = kPanelX + 4, kStatusY = kPanelY + 84;

TEST(Demo, GadgetsAnswerTheMouseAndKeyboard) {
  const std::string script =
      "wait 100\nkey Esc\nwait 200\n"
      "click " +
      std::to_string(kLampX + 6) + " " + std::to_string(kLampY + 6) +
      "\nwait 100\n"
      "move " +
      std::to_string(kSliderX + 10) + " " + std::to_string(kSliderY + 4) +
      "\npress left\nwait 50\n"
      "move " +
      std::to_string(kSliderX + 66) + " " + std::to_string(kSliderY + 4) +
      "\nwait 100\nrelease left\nwait 100\n"
      "click " +
      std::to_string(kInputX + 6) + " " + std::to_string(kInputY + 2) +
      "\nwait 100\n"
      "type Zed\nkey Enter\nwait 100\n"
      "click " +
      std::to_string(kPanelX + 8) + " " + std::to_string(kPanelY + 16) +
      "\nwait 200\n"
      "vram gadgets.png\n"
      "click " +
      std::to_string(kPanelX + 88) + " " + std::to_string(kPanelY + 16) + "\nwait 200\n";
  const DemoRun r = runDemo(script);
  EXPECT_EQ(r.status, 0) << "Quit ends the demonstration";
  const kvxtest::Png p = kvxtest::readPng(r.dir + "/gadgets.png");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.at(kLampX + 6, kLampY + 6), 14) << "the lamp switched on";
  // Pressed at column x + 66: position 65 of 95.
  EXPECT_EQ(p.at(kSliderX + 2 + 64, kSliderY + 4), 25) << "indicator";
  EXPECT_EQ(p.at(kSliderX + 2 + 70, kSliderY + 4), 0) << "groove";
  EXPECT_EQ(region(p, kInputX, kInputY, 120, 8), rendered("Type hereZed", 15, 0, 120)) << "the edited line";
  EXPECT_EQ(region(p, kStatusX, kStatusY, 128, 8), rendered("Hello to you!   ", 14, 1, 128))
      << "the label's answer";
}

TEST(Demo, WindowsDragAndClose) {
  // The small window is closed with its close box, then the long-text
  // window (10, 10)-(170, 120) is dragged by its title bar by (+30, +50).
  const std::string script =
      "wait 100\nkey Esc\nwait 200\n"
      "click 121 101\nwait 200\n"
      "move 60 14\npress left\nwait 50\nmove 75 40\nwait 50\nmove 90 64\nwait 100\nrelease left\nwait 100\n"
      "vram windows.png\n"
      "click " +
      std::to_string(kPanelX + 88) + " " + std::to_string(kPanelY + 16) +
      "\nwait 100\n"
      "click " +
      std::to_string(kPanelX + 88) + " " + std::to_string(kPanelY + 16) + "\nwait 200\n";
  const DemoRun r = runDemo(script);
  EXPECT_EQ(r.status, 0);
  const kvxtest::Png p = kvxtest::readPng(r.dir + "/windows.png");
  ASSERT_TRUE(p.ok);
  // Title bar of the moved window (colour 2 while active, 253 after it lost the top).
  const uint8_t bar = p.at(40 + 40, 60 + 3);
  EXPECT_TRUE(bar == 2 || bar == 253) << int(bar);
  EXPECT_EQ(p.at(40, 60), 15) << "its top-left frame corner";
  // The old place shows the background again where nothing else lies.
  EXPECT_EQ(p.at(12, 12), 1);
  // The closed window (120, 100)-(220, 170) left the background behind.
  EXPECT_EQ(p.at(215, 165), 1);
}

}  // namespace
