#include "platform/clock.h"

#include <windows.h>

namespace platform {

void SleepMs(std::uint32_t milliseconds) { Sleep(milliseconds); }

// From the performance counter, not GetTickCount: finer than the tick count's 10-16 ms step,
// and under wine it does not stand still while the wine server waits for a processor (the
// answer waits, measured with it, then held their callers seconds too long).
std::uint32_t TickCountMs() {
  static const LONGLONG perSecond = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const LONGLONG ms = now.QuadPart / perSecond * 1000 + now.QuadPart % perSecond * 1000 / perSecond;
  return static_cast<std::uint32_t>(ms);
}

LocalTime LocalTimeNow() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

}  // namespace platform
