/*
 * Default behaviours for devices with neither limited reads nor driver controls: ReadWithin
 * ignores its limit and reads as Read does, and Control refuses.
 */
#include "platform/device_handle.h"

namespace platform {

bool DeviceHandle::ReadWithin(std::uint8_t* buffer, std::size_t capacity, std::uint32_t,
                              std::size_t* done) {
  return Read(buffer, capacity, done);
}

bool DeviceHandle::Control(std::uint32_t, const std::uint8_t*, std::size_t, std::uint8_t*,
                           std::size_t, std::uint32_t, std::size_t* done) {
  // Clearing the count means a caller that reads `done` after a refusal sees no bytes moved.
  if (done) *done = 0;
  return false;
}

}  // namespace platform
