#pragma once
// Waiting for another thread's work without timing assertions.
#include "platform/clock.h"

namespace vantel_test {

// Polls until `done` holds; false after `limitMs`, by default a minute (a hang, not a time
// limit). A shorter limit serves a caller that does something else when the work did not come.
template <typename Condition>
bool Eventually(Condition done, int limitMs = 60000) {
  for (int waited = 0; waited < limitMs; ++waited) {
    if (done()) return true;
    platform::SleepMs(1);
  }
  return done();
}

}  // namespace vantel_test
