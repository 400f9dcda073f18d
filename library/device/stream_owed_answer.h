#pragma once
// An answer owed on a byte stream (COM port, USB driver, bulk pipes): the next command waits
// it out and drops it before it sends, together with whatever else the reader sent unasked.
#include <cstddef>
#include <cstdint>

namespace platform {
class DeviceHandle;
}

namespace vantel {

// Waits out the answer the reader owes, within the call's answer wait, then drops what the
// reader holds: false when the owed answer did not come in time, and nothing may be sent.
bool SettleStreamAnswers(platform::DeviceHandle* readHandle, int kind);

// A read that gave up: `consumed` bytes of the answer (its head among them, or a part of it)
// were taken; the rest is owed. A read that took none owes the whole answer.
void OweStreamAnswer(const std::uint8_t* consumed, std::size_t length);

// The wait a frame read may take: `waitMs`, or less when the call's answer wait ends sooner.
std::uint32_t StreamReadWaitMs(std::int32_t waitMs);

}  // namespace vantel
