// Test support for the kit and everything drawn through it.
//
//   kvxtest::TestHost& h = kvxtest::freshKit(640);        // mode 0, 640 wide, new host
//   kvxtest::TestHost& h = kvxtest::freshKit(640, true);  // ... and the mouse connected
//
// freshKit puts the whole kit back as a fresh process has it (kvx::kit().reset():
// keyboard, mouse and pointer, clock, fonts, the random generator at 1, no DOS
// folder, the sound kits silent, and what the libraries on the kit registered
// with kvx::onKitReset: the GUI library's click memory and window stack),
// installs a new TestHost (the previous one is
// discarded), then X_SET_MODE(0, width): memory 0, default DAC, 8 x 8 font,
// offsets and start address 0. With `mouse`, X_MOUSE_INIT() follows (the
// pointer is connected but not shown or defined).
//
// TestHost: a host on the machine's clock with a queue of steps; each of the
// machine's interrupt moments takes exactly one step (X_POLL, the event
// step's start, each turn of a drag or size loop, a waiting getch, a retrace,
// a millisecond of reads), so a modal loop that polls until the button is
// released can be driven from a test:
//
//   h.mouse(50, 20, 1);           // step: pointer at (50, 20), left button down
//   h.mouse(80, 40, 1);           // step: moved while held
//   h.mouse(80, 40, 0);           // step: released
//   h.key(13);                    // step: one key code
//   h.extended(72);               // step: 0 then scan code 72 (Up), in one step
//   h.text("abc");                // steps: one code per character
//   h.idle(3);                    // three steps that bring nothing
//   h.burst("abc");               // one step: three key presses handed over at once
//   h.burstClick(10, 20);         // one step: move, press and release at once
//
// Mouse steps reach the globals only while the mouse is connected (as on the
// PC), and a button change only after the one before it was read. When the
// queue has run dry, after `dryLimit` (default 100000) further moments the
// test program ends with a message, so a loop that waits for input that never
// comes fails instead of hanging. h.nowUs() is the machine's clock.
// h.pending() tells how many steps remain; h.frames() how many frames were
// presented, h.lastFrame() the last one (320 x 200 ARGB).
//
// Reading the screen:
//   kvxtest::visibleWindow()    320 x 200 indices at the current start address
//   kvxtest::visiblePixel(x, y) one index of the visible window
//   kvxtest::area(x, y, w, h)   indices of a rectangle of the logical screen (page 0)
//   kvxtest::hexArea(x, y, w, h) the same as text rows of hex digits (0-f, '+'
//                               above 15) for readable failure messages
//   kvxtest::writeShot(path)    RGB PNG of what the viewer sees (pointer included)
//   kvxtest::writeVram(path)    indexed PNG of the whole logical screen of page 0
//
// Reading PNGs the replay host wrote (shot: RGB, vram: palette indices):
//   kvxtest::Png p = kvxtest::readPng(path);  // p.ok, p.width, p.height,
//   p.channels (1 indices, 3 RGB), p.pixels row by row, p.at(x, y, c)
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host.h"
#include "png_read.h"

namespace kvxtest {

class TestHost final : public kvx::Host {
 public:
  // ---- Steps (one per interrupt moment) ----
  void key(int code);
  void extended(int scan);
  void text(const std::string& s);
  void mouse(int x, int y, int buttons);
  void idle(int steps = 1);
  // One step that hands over all of these at once, as a host that read a
  // burst of input does: a key press per character, or a press and release.
  void burst(const std::string& s);
  void burstClick(int x, int y);

  size_t pending() const { return steps_.size(); }
  int frames() const { return frames_; }
  const std::vector<uint32_t>& lastFrame() const { return lastFrame_; }
  bool displayOpen() const { return open_; }
  int displayOpens() const { return opens_; }
  uint64_t dryLimit = 100000;

  uint64_t nowUs() const;

  // ---- kvx::Host ----
  void openDisplay() override;
  void closeDisplay() override;
  void takeInput(uint64_t nowUs, std::vector<kvx::InputEvent>& out) override;
  uint64_t pace(uint64_t nowUs) override { return nowUs; }
  uint64_t idle(uint64_t nowUs, uint64_t maxUs) override { return nowUs + maxUs; }
  void present(const uint32_t* argb) override;

 private:
  struct Step {
    enum Kind { keys, pointer, nothing, burstText, click } kind;
    int a = 0, b = 0, c = 0;
    int count = 0;  // key codes in a keys step (1 or 2)
    std::string chars = {};
  };
  std::deque<Step> steps_;
  uint64_t dryPumps_ = 0;
  int frames_ = 0;
  int opens_ = 0;
  bool open_ = false;
  std::vector<uint32_t> lastFrame_;
};

TestHost& freshKit(int width = 640, bool mouse = false);
TestHost& testHost();  // the host freshKit installed last

std::vector<uint8_t> visibleWindow();
uint8_t visiblePixel(int x, int y);
std::vector<uint8_t> area(int x, int y, int w, int h, uint16_t page = 0);
std::string hexArea(int x, int y, int w, int h, uint16_t page = 0);
bool writeShot(const std::string& path);
bool writeVram(const std::string& path);

// Files for tests: a temporary directory removed with the object, and whole
// files as bytes.
using Bytes = std::vector<uint8_t>;
// A new folder of that prefix in the system's temporary folder (empty when
// none can be made), as mkdtemp makes one, also on Windows.
std::string makeTempDir(const char* prefix);
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  bool owned_ = false;
};
void writeBytes(const std::string& path, const Bytes& bytes);
Bytes readBytes(const std::string& path);
// The same as a string of bytes ("" when the file cannot be read).
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// Sets the environment variable as the program reads it (null: removes it).
void setEnv(const char* name, const char* value);

// Runs the program (a path; on Windows the ".exe" may be left off) with
// `args`, without a shell, in the folder `dir` (empty: the current one), its
// standard output into the file `out` and its errors into `err` (relative
// to `dir`; empty: discarded; the same name: both into that file). Returns
// its exit status, -1 when it could not be started or was killed.
int run(const std::string& program, const std::vector<std::string>& args, const std::string& dir = "",
        const std::string& out = "", const std::string& err = "");

struct Png : kvx::PngPicture {
  bool ok = false;
};
Png readPng(const std::string& path);

// The examples of the documentation: every block fenced as ```FENCE in the
// .md files of `folder`, with the file it stands in.
struct DocBlock {
  std::string doc;  // the file's path
  std::string text;
};
std::vector<DocBlock> docBlocks(const std::string& folder, const std::string& fence);

}  // namespace kvxtest
