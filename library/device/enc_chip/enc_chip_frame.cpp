/*
 * Builds and checks the encryption chip's frames. A request is built with the preamble, marker,
 * body, CRC-16 and end byte. An answer is validated from its first HID report, which gives the
 * marker, the echoed command and LEN. Further reports come through the caller's source until LEN +
 * 12 bytes are in, and a CRC over the body alone is then compared with the stored one.
 */
#include "library/device/enc_chip/enc_chip_frame.h"

#include <algorithm>
#include <cstring>

#include "library/device/crypto/chip_crc16.h"

namespace vantel {
namespace {

constexpr std::size_t kPreambleLength = 8;
constexpr std::size_t kBodyAt = kPreambleLength + 1;
// The LEN of an answer that holds only a status: 5 header bytes plus the status byte.
constexpr std::size_t kStatusOnlyLength = 6;
}  // namespace

std::size_t BuildEncChipFrame(std::uint8_t marker, std::uint8_t command, const std::uint8_t* args,
                              std::size_t argsLength, std::uint8_t* out) {
  // For example, 3 argument bytes give LEN 8 and a frame of 8 + 12 = 20 bytes.
  const std::size_t bodyLength = kEncChipBodyHeader + argsLength;
  std::memset(out, 0x55, kPreambleLength);
  out[kPreambleLength] = marker;
  std::uint8_t* body = out + kBodyAt;
  body[0] = static_cast<std::uint8_t>(bodyLength);
  body[1] = static_cast<std::uint8_t>(bodyLength >> 8);
  body[2] = 0;
  body[3] = 0;
  body[4] = command;
  if (argsLength > 0) std::memcpy(body + kEncChipBodyHeader, args, argsLength);
  const std::uint16_t crc = ChipCrc16(body, bodyLength);
  body[bodyLength] = static_cast<std::uint8_t>(crc);
  body[bodyLength + 1] = static_cast<std::uint8_t>(crc >> 8);
  body[bodyLength + 2] = 0x06;
  return bodyLength + kEncChipFrameOverhead;
}

EncChipCheck AssembleEncChipAnswer(const std::uint8_t* firstReport, const EncChipReportSource& next,
                                   std::uint8_t command, EncChipAnswer* answer, std::size_t payload) {
  // The report id, then the frame: marker at report byte 9, LEN at 10 and 11, CMD at 14.
  if (payload < kEncChipStatusAt || payload >= kEncChipReportRoom || firstReport[0] != 0 ||
      firstReport[1 + kPreambleLength] != kEncChipMarker ||
      firstReport[1 + kEncChipStatusAt - 1] != command) {
    return EncChipCheck::kNoValidAnswer;
  }
  // LEN is stored little-endian at report bytes 10 and 11, just after the marker.
  const std::size_t bodyLength = firstReport[1 + kBodyAt] | std::size_t{firstReport[2 + kBodyAt]} << 8;
  const std::size_t frameLength = bodyLength + kEncChipFrameOverhead;
  if (bodyLength < kStatusOnlyLength || frameLength > kMaxEncChipAnswer) return EncChipCheck::kNoValidAnswer;
  std::size_t have = std::min(payload, frameLength);
  std::memcpy(answer->frame, firstReport + 1, have);
  std::uint8_t report[kEncChipReportRoom];
  while (have < frameLength) {
    // The report is cleared first, so bytes a short report leaves unwritten read as zero.
    std::memset(report, 0, payload + 1);
    if (!next(report)) {
      // The shortfall is recorded so the caller can treat the rest of the frame as owed.
      answer->bytesMissing = frameLength - have;
      return EncChipCheck::kNoValidAnswer;
    }
    const std::size_t piece = std::min(payload, frameLength - have);
    std::memcpy(answer->frame + have, report + 1, piece);
    have += piece;
  }
  answer->bodyLength = bodyLength;
  const std::uint8_t* body = answer->frame + kBodyAt;
  const std::uint16_t stored = static_cast<std::uint16_t>(body[bodyLength] | body[bodyLength + 1] << 8);
  return ChipCrc16(body, bodyLength) == stored ? EncChipCheck::kGood : EncChipCheck::kCrcMismatch;
}

}  // namespace vantel
