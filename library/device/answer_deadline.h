#pragma once
// The end of one answer wait: the reads that gather an answer share it, however many they
// take, so a reader that trickles its reports holds its caller no longer than a silent one.
#include <cstdint>

#include "platform/clock.h"

namespace vantel {

class AnswerDeadline {
 public:
  explicit AnswerDeadline(std::uint32_t waitMs) : end_(platform::TickCountMs() + waitMs) {}
  // Signed: a deadline just passed reads as 0, never as a wait of nearly 50 days.
  std::uint32_t MsLeft() const {
    const auto left = static_cast<std::int32_t>(end_ - platform::TickCountMs());
    return left > 0 ? static_cast<std::uint32_t>(left) : 0;
  }

 private:
  std::uint32_t end_;
};

// One exported call's answer wait: the outermost scope of a call starts it (the caller's
// time-out when one is set, else `defaultMs`); scopes inside it share it. Every read of the
// call, whichever routine makes it, waits no longer than what is left of it.
class CallAnswerWait {
 public:
  explicit CallAnswerWait(std::uint32_t defaultMs);
  ~CallAnswerWait();
  CallAnswerWait(const CallAnswerWait&) = delete;
  CallAnswerWait& operator=(const CallAnswerWait&) = delete;
};

// What is left of the running call's answer wait; `fallbackMs` when no call started one.
std::uint32_t CallMsLeft(std::uint32_t fallbackMs);
// Whether a call's answer wait is running and has run out.
bool CallWaitOver();

}  // namespace vantel
