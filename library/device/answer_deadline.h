#pragma once
// The end of one answer wait: the reads that gather an answer share it, however many they
// take, so a reader that trickles its reports holds its caller no longer than a silent one.
#include <cstdint>

#include "platform/clock.h"

namespace vantel {

class AnswerDeadline {
 public:
  explicit AnswerDeadline(std::uint32_t waitMs) : end_(platform::TickCountMs() + waitMs) {}
  std::uint32_t MsLeft() const {
    const auto left = static_cast<std::int32_t>(end_ - platform::TickCountMs());
    return left > 0 ? static_cast<std::uint32_t>(left) : 0;
  }

 private:
  std::uint32_t end_;
};

}  // namespace vantel
