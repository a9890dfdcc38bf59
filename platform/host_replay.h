// The headless host: runs the program on a script in virtual time.
// A yielding poll advances the clock by 1 ms, frames are due every 1/70 s,
// and nothing reads the wall clock, so two runs give identical bytes.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "host_replay_script.h"

namespace kvx {

class ReplayHost final : public Host {
 public:
  // After the last command the program has this much virtual time to end.
  static constexpr uint64_t kGraceUs = 2000000;
  // A key press waits this long for room in the keyboard buffer, then is
  // dropped as a full PC buffer dropped it.
  static constexpr uint64_t kKeyRoomWaitUs = 1000000;
  // Status when the script ends before the program does.
  static constexpr int kScriptEndedStatus = 124;

  explicit ReplayHost(std::vector<replay::Command> commands);

  void openDisplay() override { displayOpen_ = true; }
  void closeDisplay() override { displayOpen_ = false; }
  bool pump() override;
  uint64_t nowUs() override { return now_; }
  void sleepUs(uint64_t us) override;
  void present(const uint32_t*) override { ++frames_; }

  // Ends what the script started (a recording); called once the program returns.
  void finish();
  // How the host ends the program (quit, script ended, a failed shot);
  // hostExit unless a test replaces it.
  std::function<void(int)> exitProgram = [](int status) { hostExit(status); };

  int frames() const { return frames_; }
  bool displayOpen() const { return displayOpen_; }

 private:
  void end(int status);
  bool runCommand(const replay::Command& c);  // true: input arrived

  std::vector<replay::Command> commands_;
  size_t next_ = 0;
  uint64_t now_ = 0;
  uint64_t waitUntil_ = 0;
  uint64_t endAt_ = 0;
  bool ended_ = false;
  std::deque<std::vector<uint8_t>> keys_;  // key presses not yet in the buffer
  uint64_t keyWaitSince_ = 0;
  int mouseX_ = 0, mouseY_ = 0, buttons_ = 0;
  bool recording_ = false;
  bool displayOpen_ = false;
  int frames_ = 0;
};

}  // namespace kvx
