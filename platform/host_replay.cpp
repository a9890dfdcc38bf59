/*
 * Plays a parsed script to the program as keys, mouse, pictures and recordings, on a clock that
 * only sleepUs moves. pump drives it: queued key presses go first, then a running wait, then
 * further commands through runCommand, until input arrives or virtual time must pass. end and
 * finish close an open recording before the program leaves.
 */
#include "host_replay.h"

#include <cstdio>

#include "audio.h"
#include "png_write.h"

namespace kvx {

ReplayHost::ReplayHost(std::vector<replay::Command> commands) : commands_(std::move(commands)) {}

void ReplayHost::sleepUs(uint64_t us) {
  now_ += us;
#if KVX_HAVE_AUDIO
  audioOnVirtualTime(now_);
#endif
}

void ReplayHost::finish() {
#if KVX_HAVE_AUDIO
  if (recording_) audioRecordStop();
#endif
  recording_ = false;
}

void ReplayHost::end(int status) {
  finish();
  // exitProgram may return when a test replaces it; the flag then keeps pump from running further
  // commands.
  ended_ = true;
  exitProgram(status);
}

bool ReplayHost::runCommand(const replay::Command& c) {
  using replay::Command;
  switch (c.kind) {
    case Command::keys:
      // The codes of one press stay together as one entry, and returning false lets pump try to
      // deliver it in the same call.
      keys_.push_back(c.codes);
      keyWaitSince_ = now_;
      return false;  // delivered below
    case Command::move:
      mouseX_ = c.x;
      mouseY_ = c.y;
      setMouseState(mouseX_, mouseY_, buttons_);
      return true;
    case Command::press:
      buttons_ |= c.button;
      setMouseState(mouseX_, mouseY_, buttons_);
      return true;
    case Command::release:
      buttons_ &= ~c.button;
      setMouseState(mouseX_, mouseY_, buttons_);
      return true;
    case Command::wait:
      waitUntil_ = now_ + static_cast<uint64_t>(c.ms) * 1000;
      return false;
    case Command::shot:
    case Command::vram:
      if (!(c.kind == Command::shot ? writeShotPng(c.path.c_str()) : writeVramPng(c.path.c_str(), 0))) {
        std::fprintf(stderr, "kvx-replay: line %d: cannot write %s\n", c.line, c.path.c_str());
        end(2);
      }
      return false;
    case Command::quit:
      end(0);  // as closing the window
      return false;
    case Command::record:
#if KVX_HAVE_AUDIO
      if (recording_) audioRecordStop();
      recording_ = audioRecordStart(c.path.c_str());
      if (!recording_) {
        std::fprintf(stderr, "kvx-replay: line %d: cannot record to %s\n", c.line, c.path.c_str());
        end(2);
      }
#else
      std::fprintf(stderr, "kvx-replay: line %d: this build has no audio capture\n", c.line);
#endif
      return false;
    case Command::stopRecord:
      finish();
      return false;
  }
  return false;
}

bool ReplayHost::pump() {
  if (ended_) return false;
  for (;;) {
    if (!keys_.empty()) {
      const std::vector<uint8_t>& k = keys_.front();
      // All codes of a press go in or none, so a press is never split by a nearly full buffer.
      if (keyboardRoom() >= static_cast<int>(k.size())) {
        for (uint8_t code : k) keyboardPush(code);
        keys_.pop_front();
        keyWaitSince_ = now_;
        return true;
      }
      if (now_ - keyWaitSince_ < kKeyRoomWaitUs) return false;
      keys_.pop_front();  // the buffer stayed full: dropped
      keyWaitSince_ = now_;
      continue;
    }
    if (now_ < waitUntil_) return false;
    if (next_ >= commands_.size()) {
      // Zero means the grace period has not begun. If the commands run out at 5,000,000, the
      // program is ended at the first poll from 7,000,000 on.
      if (!endAt_) endAt_ = now_ + kGraceUs;
      if (now_ < endAt_) return false;
      std::fprintf(stderr, "kvx-replay: the script ended while the program was still running\n");
      end(kScriptEndedStatus);
      return false;
    }
    const replay::Command& c = commands_[next_++];
    // False without ended_ goes round again, so a shot and the command after it run at the same
    // virtual time, while a wait is caught by the waitUntil_ test.
    if (runCommand(c)) return true;
    if (ended_) return false;
  }
}

}  // namespace kvx
