// The headless host: runs the program on a script in virtual time. The
// machine's clock is the only clock (nothing reads the wall clock), so two
// runs of the same script and files give identical bytes.
#pragma once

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
  // Status when the script ends before the program does.
  static constexpr int kScriptEndedStatus = 124;

  explicit ReplayHost(std::vector<replay::Command> commands);

  void openDisplay() override { displayOpen_ = true; }
  void closeDisplay() override { displayOpen_ = false; }
  void takeInput(uint64_t nowUs, std::vector<InputEvent>& out) override;
  uint64_t pace(uint64_t nowUs) override;
  uint64_t idle(uint64_t nowUs, uint64_t maxUs) override;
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
  void runCommand(const replay::Command& c, std::vector<InputEvent>& out);

  std::vector<replay::Command> commands_;
  size_t next_ = 0;
  uint64_t now_ = 0;
  uint64_t waitUntil_ = 0;
  uint64_t endAt_ = 0;
  bool ended_ = false;
  int mouseX_ = 0, mouseY_ = 0, buttons_ = 0;
  bool recording_ = false;
  bool displayOpen_ = false;
  int frames_ = 0;
};

}  // namespace kvx
