#pragma once
// Spans on the wrapping millisecond tick count.
#include <cstdint>

namespace lumarin {

// The milliseconds from `now` until `deadline_ms`; 0 once passed.
inline std::uint32_t MsUntil(std::uint32_t deadline_ms, std::uint32_t now) {
  const auto left = static_cast<std::int32_t>(deadline_ms - now);
  return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

// The milliseconds from `then` to `now`; 0 for a time after `now`: the accept thread stamps a
// connection it admits after the completion thread read its clock, and unsigned, that age
// would wrap to some 49 days, and a connection just accepted would be closed as overdue.
inline std::uint32_t MsSince(std::uint32_t then, std::uint32_t now) { return MsUntil(now, then); }

}  // namespace lumarin
