/*
 * Plays a parsed script into the program, with time that moves as far as the machine asks and no
 * real waiting. takeInput runs the commands that are due and turns them into events; idle jumps
 * ahead to the moment the next one is due. The two meet in waitUntil_ and endAt_, which takeInput
 * sets and idle reads.
 */
#include "host_replay.h"

#include <algorithm>
#include <cstdio>

#include "audio.h"
#include "png_write.h"
#include "startup.h"

namespace kvx {

ReplayHost::ReplayHost(std::vector<replay::Command> commands) : commands_(std::move(commands)) {}

uint64_t ReplayHost::pace(uint64_t nowUs) {
  now_ = nowUs;
  audioOnVirtualTime(now_);
  return now_;
}

// Nothing happens until the script's next command is due.
uint64_t ReplayHost::idle(uint64_t nowUs, uint64_t maxUs) {
  // From 1000 with maxUs 50000 and a wait due at 21000, this stops at 21000. A limit of 0 or one
  // already past fails its test and is ignored.
  uint64_t until = nowUs + maxUs;
  if (waitUntil_ > nowUs) until = std::min(until, waitUntil_);
  if (endAt_ > nowUs) until = std::min(until, endAt_);
  return pace(until);
}

void ReplayHost::finish() {
  if (recording_) audioRecordStop();
  recording_ = false;
}

void ReplayHost::end(int status) {
  finish();
  // Set before the call because a replaced exitProgram may return; takeInput's loop then stops
  // here instead of running more commands.
  ended_ = true;
  exitProgram(status);
}

void ReplayHost::runCommand(const replay::Command& c, std::vector<InputEvent>& out) {
  using replay::Command;
  switch (c.kind) {
    case Command::keys:
      out.push_back(c.codes.size() == 2 ? InputEvent::extendedKey(c.codes[1])
                                        : InputEvent::keyPress(c.codes[0]));
      return;
    case Command::move:
      mouseX_ = c.x;
      mouseY_ = c.y;
      out.push_back(InputEvent::pointerAt(mouseX_, mouseY_, buttons_));
      return;
    case Command::press:
      // The event carries all held buttons, not just the changed one: right (2) pressed while left
      // (1) is held gives 3, and releasing left leaves 2.
      buttons_ |= c.button;
      out.push_back(InputEvent::pointerAt(mouseX_, mouseY_, buttons_));
      return;
    case Command::release:
      buttons_ &= ~c.button;
      out.push_back(InputEvent::pointerAt(mouseX_, mouseY_, buttons_));
      return;
    case Command::wait:
      // Counts from the time of this poll, so a late poll moves the rest of the script later too.
      waitUntil_ = now_ + static_cast<uint64_t>(c.us);
      return;
    case Command::shot:
    case Command::vram:
      if (!(c.kind == Command::shot ? writeShotPng(c.path.c_str()) : writeVramPng(c.path.c_str(), 0))) {
        std::fprintf(stderr, "%s: line %d: cannot write %s\n", startup::names().name, c.line, c.path.c_str());
        end(2);
      }
      return;
    case Command::quit:
      end(0);  // as closing the window
      return;
    case Command::record:
      if (recording_) audioRecordStop();
      recording_ = audioRecordStart(c.path.c_str());
      if (!recording_) {
        std::fprintf(stderr, "%s: line %d: cannot record to %s\n", startup::names().name, c.line,
                     c.path.c_str());
        end(2);
      }
      return;
    case Command::stopRecord:
      finish();
      return;
  }
}

// Runs the script up to the machine's time: every command due by then.
void ReplayHost::takeInput(uint64_t nowUs, std::vector<InputEvent>& out) {
  now_ = nowUs;
  while (!ended_ && now_ >= waitUntil_) {
    if (next_ >= commands_.size()) {
      // Set once, at the first poll that finds no command left; later polls must not push the end
      // further away.
      if (!endAt_) endAt_ = now_ + kGraceUs;
      if (now_ < endAt_) return;
      std::fprintf(stderr, "%s: the script ended while the program was still running\n",
                   startup::names().name);
      end(kScriptEndedStatus);
      return;
    }
    runCommand(commands_[next_++], out);
  }
}

}  // namespace kvx
