/*
 * Lets nested scopes of one call share one answer deadline, kept in the device state with a depth
 * counter.
 */
#include "library/device/answer_deadline.h"

#include "library/device/device_state.h"

namespace vantel {

CallAnswerWait::CallAnswerWait(std::uint32_t defaultMs) {
  CallWait& wait = Device().callWait;
  // Only the outermost scope sets the deadline; nested scopes only raise the depth.
  if (wait.depth++ == 0) {
    const std::int32_t callerWait = Settings().gComTimeout;
    wait.deadline = AnswerDeadline(callerWait > 0 ? static_cast<std::uint32_t>(callerWait) : defaultMs);
  }
}

CallAnswerWait::~CallAnswerWait() { --Device().callWait.depth; }

std::uint32_t CallMsLeft(std::uint32_t fallbackMs) {
  const CallWait& wait = Device().callWait;
  return wait.depth > 0 ? wait.deadline.MsLeft() : fallbackMs;
}

// False outside any call's wait, so reads made outside a call never stop early.
bool CallWaitOver() { return Device().callWait.depth > 0 && Device().callWait.deadline.MsLeft() == 0; }

}  // namespace vantel
