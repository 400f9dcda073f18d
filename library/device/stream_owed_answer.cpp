#include "library/device/stream_owed_answer.h"

#include <algorithm>

#include "library/device/answer_deadline.h"
#include "library/device/device_state.h"
#include "library/device/owed_answer.h"
#include "platform/clock.h"
#include "platform/device_handle.h"
#include "platform/serial_port.h"

namespace vantel {
namespace {

constexpr std::uint32_t kDriverReadCode = 0x22202C;
constexpr std::uint32_t kPollMs = 10;
// However much a reader sends unasked, no more is dropped than this before a command.
constexpr std::size_t kMostDropped = 65536;

// Up to `capacity` bytes the reader sent, waiting up to `limitMs` on the pipes and the
// driver; 0 for none.
std::size_t ReadSome(platform::DeviceHandle& handle, int kind, std::uint8_t* buffer,
                     std::size_t capacity, std::uint32_t limitMs) {
  std::size_t done = 0;
  switch (kind) {
    case kTransportSerial: {
      auto* port = dynamic_cast<platform::SerialPort*>(&handle);
      std::uint32_t queued = 0;
      if (!port || !port->QueuedCount(&queued) || queued == 0) return 0;
      return port->Read(buffer, std::min<std::size_t>(queued, capacity), &done) ? done : 0;
    }
    case kTransportUsbPipes:
      return handle.ReadWithin(buffer, capacity, limitMs, &done) ? done : 0;
    case kTransportUsbDriver:
      return handle.Control(kDriverReadCode, nullptr, 0, buffer, capacity, limitMs, &done) ? done : 0;
    default:
      return 0;
  }
}

}  // namespace

bool SettleStreamAnswers(platform::DeviceHandle* readHandle, int kind) {
  if (!readHandle) return true;
  std::uint8_t buffer[4096];
  const int port = Device().gPort;
  while (AnswerOwedBy(port)) {
    const std::uint32_t limit =
        std::min(CallMsLeft(StreamReadWaitMs(SamAnswerWait())), OwedWindowMsLeft());
    if (limit == 0) return false;
    const std::size_t got = ReadSome(*readHandle, kind, buffer, sizeof buffer, std::min(limit, kPollMs));
    // Bytes after the owed answer's end are no command's: nothing has been asked since.
    if (got > 0) TakeOwedBytes(buffer, got);
    // A driver may fail a read at once when nothing is on the way: no busy loop either.
    else if (kind != kTransportUsbPipes) platform::SleepMs(std::min(limit, kPollMs));
  }
  for (std::size_t dropped = 0; dropped < kMostDropped;) {
    const std::size_t got = ReadSome(*readHandle, kind, buffer, sizeof buffer, 0);
    if (got == 0) break;
    dropped += got;
  }
  return true;
}

void OweStreamAnswer(const std::uint8_t* consumed, std::size_t length) {
  OweWholeAnswer(Device().gPort);
  if (length > 0) TakeOwedBytes(consumed, length);
}

std::uint32_t StreamReadWaitMs(std::int32_t waitMs) {
  const std::uint32_t wait = waitMs > 0 ? static_cast<std::uint32_t>(waitMs) : 0;
  return std::min(wait, CallMsLeft(wait));
}

}  // namespace vantel
