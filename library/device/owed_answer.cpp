#include "library/device/owed_answer.h"

#include <algorithm>
#include <cstring>

#include "library/device/device_state.h"
#include "library/device/frame_layout.h"
#include "platform/clock.h"

namespace vantel {
namespace {

constexpr std::uint8_t kEncChipPreambleByte = 0x55;
constexpr std::size_t kEncChipPreambleSize = 8;
constexpr std::uint8_t kEncChipMarkerByte = 0xA6;
constexpr std::size_t kEncChipHeadSize = 11;  // preamble, marker, LEN of two bytes
constexpr std::size_t kEncChipFrameOverhead = 12;
// No chip answer is longer than the reports a receive buffer holds.
constexpr std::size_t kLongestEncChipFrame = 4096;

OwedAnswer& Owed() { return Device().owedAnswer; }

void Owe(int port, bool headCame, std::size_t bytesLeft) {
  OwedAnswer& owed = Owed();
  const std::uint32_t lastRequest = owed.lastRequest;
  owed = OwedAnswer{};
  owed.owed = true;
  owed.port = port;
  owed.since = lastRequest;
  owed.lastRequest = lastRequest;
  owed.headCame = headCame;
  owed.bytesLeft = bytesLeft;
}

void Settle() {
  const std::uint32_t lastRequest = Owed().lastRequest;
  Owed() = OwedAnswer{};
  Owed().lastRequest = lastRequest;
}

bool IsEncChipHead(const std::uint8_t* head, std::size_t have) {
  for (std::size_t i = 0; i < std::min(have, kEncChipPreambleSize); ++i)
    if (head[i] != kEncChipPreambleByte) return false;
  return have <= kEncChipPreambleSize || head[kEncChipPreambleSize] == kEncChipMarkerByte;
}

// Whether `have` bytes of `head` may still begin a frame.
bool MayBeHead(const std::uint8_t* head, std::size_t have) {
  const std::size_t preamble = std::min(have, kPreambleSize);
  return HasPrefix(head, kSamPreamble, preamble) || HasPrefix(head, kBase64Preamble, preamble) ||
         (head[0] == 0x55 && (have < 2 || head[1] == 0xAA));
}

}  // namespace

void NoteRequest() { Owed().lastRequest = platform::TickCountMs(); }

// An answer still owed from before is the one still to come first: a command that sent
// nothing for want of it owes nothing of its own.
void OweWholeAnswer(int port) {
  if (!AnswerOwedBy(port)) Owe(port, false, 0);
}

void OweFrameBytes(int port, std::size_t bytesLeft) {
  if (bytesLeft == 0) return ForgetOwedAnswer();
  Owe(port, true, bytesLeft);
}

void ForgetOwedAnswer() { Settle(); }

std::uint32_t OwedWindowMsLeft() {
  const OwedAnswer& owed = Owed();
  if (!owed.owed) return 0;
  const auto left = static_cast<std::int32_t>(owed.since + kDefaultAnswerWaitMs - platform::TickCountMs());
  return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

bool AnswerOwedBy(int port) {
  if (!Owed().owed) return false;
  if (OwedWindowMsLeft() == 0) {
    Settle();
    return false;
  }
  return Owed().port == port;
}

std::size_t AnswerFrameSize(const std::uint8_t* head, std::size_t have) {
  if (have >= 2 && HasVendorMarker(head)) {
    if (have < kVendorHeaderSize) return 0;
    return kVendorHeaderSize + (head[2] == kLongVendorLength ? 0 : head[2]);
  }
  if (have >= kSamHeaderSize && HasSamPreamble(head))
    return kSamHeaderSize + std::min(SamLength(head), kLongestSamAnswerLength);
  if (have >= kSamHeaderSize && HasPrefix(head, kBase64Preamble, kPreambleSize))
    return kSamHeaderSize + SamLength(head);
  if (have >= kEncChipHeadSize && IsEncChipHead(head, have)) {
    const std::size_t length = head[9] | std::size_t{head[10]} << 8;
    return std::min(kEncChipFrameOverhead + length, kLongestEncChipFrame);
  }
  return 0;
}

std::size_t TakeOwedBytes(const std::uint8_t* data, std::size_t length) {
  OwedAnswer& owed = Owed();
  std::size_t taken = 0;
  while (owed.owed && taken < length) {
    if (owed.headCame) {
      const std::size_t piece = std::min(owed.bytesLeft, length - taken);
      owed.bytesLeft -= piece;
      taken += piece;
      if (owed.bytesLeft == 0) Settle();
      continue;
    }
    owed.head[owed.headHave++] = data[taken++];
    // Bytes that cannot begin a frame are noise before it: the head is looked for after them.
    while (owed.headHave > 0 && !MayBeHead(owed.head, owed.headHave)) {
      std::memmove(owed.head, owed.head + 1, --owed.headHave);
    }
    const bool vendor = owed.headHave >= 2 && HasVendorMarker(owed.head);
    if (owed.headHave < (vendor ? kVendorHeaderSize : kSamHeaderSize)) continue;
    const std::size_t size = AnswerFrameSize(owed.head, owed.headHave);
    owed.headCame = true;
    owed.bytesLeft = size > owed.headHave ? size - owed.headHave : 0;
    // A long vendor answer states no length: what came with its head is all of it.
    if (vendor && owed.head[2] == kLongVendorLength) taken = length;
    if (owed.bytesLeft == 0) Settle();
  }
  return taken;
}

void TakeOwedReport(const std::uint8_t* payload, std::size_t payloadLength) {
  OwedAnswer& owed = Owed();
  if (!owed.owed) return;
  if (owed.headCame) {
    owed.bytesLeft -= std::min(owed.bytesLeft, payloadLength);
  } else {
    const std::size_t size = AnswerFrameSize(payload, payloadLength);
    if (size == 0) return;  // no answer starts here
    owed.headCame = true;
    owed.bytesLeft = size - std::min(size, payloadLength);
  }
  if (owed.bytesLeft == 0) Settle();
}

}  // namespace vantel
