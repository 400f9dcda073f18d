/*
 * Reads the base message (text and photo) from a reader over PC/SC, the network, HID or a byte
 * stream. Each reader assembles one answer frame, which BaseMsgFrameIsGood must accept.
 * ReadBaseMsg then copies the parts out with CopyBaseMsg and beeps for a full photo. A read cached
 * in the device state is handed out once in place of a new read. PhotoReadBeep and WriteWholeFile
 * are exported for the fingerprint read as well.
 */
#include "library/cards/idcard/base_msg_read.h"

#include <cstdio>
#include <cstring>

#include "library/cards/debug_log.h"
#include "library/cards/idcard/base_msg_codes.h"
#include "library/cards/idcard/base_msg_frame.h"
#include "library/device/commands/device_settings.h"
#include "library/device/device_state.h"
#include "library/device/frame_layout.h"
#include "library/device/hid_transport.h"
#include "library/device/net_transport.h"
#include "library/device/sam_exchange.h"
#include "platform/clock.h"

namespace vantel {
namespace {

using namespace base_msg;

// The request BuildFrame frames for HID and the network and StreamWrite sends on the byte stream.
constexpr SamRequest kReadBaseMsg{{0x30, 0x01, 0x32}, 3, nullptr};
// Returned by the network read when every attempt's check byte failed.
constexpr int kNetBadChecks = 6;
// Packet 0 short gives 6; packet 5 short gives 6 + 5 = 11.
constexpr int kFirstPacketShort = 6;  // packets 1..5: 7..11
constexpr std::uint32_t kBeepPauseMs = 100;

// One answer frame from the preamble on, joined from whatever the transport delivers.
struct FrameBuffer {
  std::uint8_t bytes[4096] = {};
};

// PC/SC: six packets, 250 bytes each but the last of 45.
int ReadOverPcsc(FrameBuffer* frame) {
  constexpr unsigned kPacketSize = 250;
  constexpr unsigned kLastPacketSize = 45;
  // Six packets make 5 × 250 + 45 = 1295 bytes of frame.
  constexpr int kPackets = 6;
  char text[] = "FF983001010000";
  for (int packet = 0; packet < kPackets; ++packet) {
    text[11] = static_cast<char>('0' + packet);
    std::uint8_t answer[256] = {};
    const auto length = static_cast<unsigned>(PcscExchange(text, answer));
    // The first packet may be longer than 250, and only 250 of its bytes are kept; every later
    // packet must be exactly its size.
    const bool fits = packet == 0 ? length >= kPacketSize
                                  : length == (packet == kPackets - 1 ? kLastPacketSize : kPacketSize);
    if (!fits) return kFirstPacketShort + packet;
    std::memcpy(frame->bytes + packet * kPacketSize, answer,
                packet == kPackets - 1 ? kLastPacketSize : kPacketSize);
  }
  return BaseMsgFrameIsGood(frame->bytes) ? 0 : kNoUsableAnswer;
}

// HID: the head report is looked for among 20 reports; it and those after it make the frame.
int ReadOverHid(FrameBuffer* frame, int* tryNumber) {
  constexpr int kHeadSearchReports = 20;
  DeviceState& device = Device();
  // One answer wait for the whole read: the head search and every report after it.
  const CallAnswerWait wait(kStreamAnswerWaitMs);
  for (*tryNumber = 0; *tryNumber < kTries; ++*tryNumber) {
    std::memset(device.OutputReport, 0, sizeof device.OutputReport);
    BuildFrame(kReadBaseMsg, device.OutputReport + 1);
    HIDWriteReport();
    std::memset(frame->bytes, 0, sizeof frame->bytes);
    bool headFound = false;
    for (int read = 0; read < kHeadSearchReports && !headFound && !CallWaitOver(); ++read) {
      HIDGetReport();
      // A report whose byte 10 says the card read failed ends the read at once, with no further
      // try.
      if (device.InputReport[10] == kSwCardReadFailed) return kNoUsableAnswer;
      headFound = HasSamPreamble(device.InputReport + 1);
    }
    if (!headFound) {
      HIDOweWholeAnswer();
      return kNoUsableAnswer;
    }
    // The head report's payload is placed at the start of the frame; the gathered reports follow
    // it.
    std::memcpy(frame->bytes, device.InputReport + 1, HIDInputPayload());
    // The reports after the head are taken as they come: an all-zero one is photo data. An
    // answer not all of whose reports came is no answer, whatever its check byte says.
    if (HIDGatherLongAnswer(frame->bytes, kBaseMsgFrameSize, sizeof frame->bytes) < kBaseMsgFrameSize)
      return kNoUsableAnswer;
    // A bad check sends the request again, up to kTries times.
    if (BaseMsgFrameIsGood(frame->bytes)) return 0;
  }
  return kNoUsableAnswer;
}

// Network: the answer frame lands in the receive buffer InputReport.
int ReadOverNet(FrameBuffer* frame) {
  std::uint8_t request[16];
  const int requestLength = BuildFrame(kReadBaseMsg, request);
  // The answer is received straight into the device's InputReport and copied into the frame only
  // once its check passes.
  std::uint8_t* received = Device().InputReport;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (WriteNetDevice(reinterpret_cast<const char*>(request), requestLength) != 0)
      return kNetSendFailed;
    // The whole receive buffer is cleared so an earlier attempt's bytes cannot pass the check.
    std::memset(received, 0, sizeof Device().InputReport);
    if (ReadNetAnswerFrame(reinterpret_cast<char*>(received), static_cast<int>(kBaseMsgFrameSize)) <= 0)
      return kNetNothingReceived;
    // A card read failure in SW3 is final; retrying would not change it.
    if (received[kBaseMsgSw3At] == kSwCardReadFailed) return kNoUsableAnswer;
    if (BaseMsgFrameIsGood(received)) {
      std::memcpy(frame->bytes, received, kBaseMsgFrameSize);
      return 0;
    }
  }
  return kNetBadChecks;
}

// Serial port or USB: the body from SW1 on, with LEN, becomes the frame.
int ReadOverStream(FrameBuffer* frame) {
  const CallAnswerWait wait(kStreamAnswerWaitMs);
  // Only a failed check leads to another attempt; a failed write, a read error or a short answer
  // ends the read.
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (!StreamWrite(kReadBaseMsg)) return kNotWritten;
    StreamAnswer answer;
    StreamRead(&answer, kStreamAnswerWaitMs);
    if (answer.readResult != 0) return kNoUsableAnswer;
    if (answer.length < kMinSerialLength) return kShortSerialAnswer;
    std::memcpy(frame->bytes, kSamPreamble, kPreambleSize);
    frame->bytes[5] = static_cast<std::uint8_t>(answer.length >> 8);
    frame->bytes[6] = static_cast<std::uint8_t>(answer.length);
    // The body is copied at a fixed size, the frame size less the header.
    std::memcpy(frame->bytes + kSamHeaderSize, answer.body, kBaseMsgFrameSize - kSamHeaderSize);
    if (BaseMsgFrameIsGood(frame->bytes)) return 0;
  }
  return kNoUsableAnswer;
}

// The read on the transport the port names: 0 with the frame, else the failure code.
int ReadFrame(int port, const PortUse& use, FrameBuffer* frame) {
  if (UsesPcsc(port)) return ReadOverPcsc(frame);
  if (UsesNet(port)) return ReadOverNet(frame);
  if (UsesHid(port)) {
    int tryNumber = 0;
    const int result = ReadOverHid(frame, &tryNumber);
    // Logged on success only, with SW3, the try count and the big-endian 16-bit values at frame
    // bytes 10–11 and 12–13.
    if (result == 0)
      DebugLogf("ZRT_ReadBaseMsg BaseMsgBuffer[9]=%02x,readcount=%d, *puiCHMsgLen=%d,*puiPHMsgLen=%d",
                frame->bytes[kBaseMsgSw3At], tryNumber, frame->bytes[10] << 8 | frame->bytes[11],
                frame->bytes[12] << 8 | frame->bytes[13]);
    return result;
  }
  if (!IsStreamPort(port)) return kNotAStreamPort;
  // The byte stream's result goes through use.Close, which closes the port when openFirst opened
  // it.
  return use.Close(ReadOverStream(frame));
}

// The cache flag is cleared before copying, so a cached read is handed out exactly once; null
// pointers are skipped.
bool HandOutCachedMessage(const BaseMsgOut& out) {
  CachedBaseMsg& cache = Device().gCachedBaseMsg;
  if (!cache.gBaseMsgCached) return false;
  cache.gBaseMsgCached = false;
  if (out.textLength) *out.textLength = cache.textLength;
  if (out.text) std::memcpy(out.text, cache.g_pucCHMsg, cache.textLength);
  if (out.photoLength) *out.photoLength = cache.photoLength;
  if (out.photo) std::memcpy(out.photo, cache.photo, cache.photoLength);
  return true;
}

}  // namespace

// Beeps twice, 100 ms apart, only for a photo of exactly the full size, with the device not muted
// and the answer not wrapped.
void PhotoReadBeep(unsigned photoLength, bool wrappedAnswer) {
  if (photoLength != kBaseMsgPhotoSize || Device().gMute != 0 || wrappedAnswer) return;
  BeepLed(1, 1, 100);
  platform::SleepMs(kBeepPauseMs);
  BeepLed(1, 1, 100);
}

bool WriteWholeFile(const char* path, const unsigned char* data, unsigned length) {
  if (!path) return false;
  // "wb+" truncates an existing file, so a failed write can still leave it emptied.
  std::FILE* file = std::fopen(path, "wb+");
  if (!file) return false;
  const bool whole = std::fwrite(data, 1, length, file) == length;
  // The file is closed even after a short write; the result is true only when every byte was
  // written and the close succeeded.
  return std::fclose(file) == 0 && whole;
}

int ReadBaseMsg(int port, unsigned char* text, unsigned* textLength, unsigned char* photo,
                unsigned* photoLength, int openFirst) {
  DebugLogf("ZRT_ReadBaseMsg iPortID=%d, iIfOpen=%d", port, openFirst);
  const BaseMsgOut out{text, textLength, photo, photoLength};
  // A cached read returns success without opening the port or reading.
  if (HandOutCachedMessage(out)) return kReaderSuccess;
  const PortUse use(port, openFirst);
  if (!use.Open()) return kOpenFailed;
  FrameBuffer frame;
  const int failure = ReadFrame(port, use, &frame);
  if (failure != 0) return failure;
  const bool onStream = !UsesPcsc(port) && !UsesNet(port) && !UsesHid(port);
  // CopyBaseMsg's return is the photo length the beep is judged by; wrapped byte-stream answers
  // with gComBase64 set stay silent.
  PhotoReadBeep(CopyBaseMsg(frame.bytes, out), onStream && Device().gComBase64 != 0);
  // The result is the frame's SW3 byte, not a transport code.
  return frame.bytes[kBaseMsgSw3At];
}

int ReadBaseMsgToFile(int port, const char* textFile, unsigned* textLength, const char* photoFile,
                      unsigned* photoLength, int openFirst) {
  // Buffers sized for the largest text and photo.
  unsigned char text[kBaseMsgTextSize] = {};
  unsigned char photo[kBaseMsgPhotoSize] = {};
  unsigned readText = 0;
  unsigned readPhoto = 0;
  const int result = ReadBaseMsg(port, text, &readText, photo, &readPhoto, openFirst);
  if (result != kReaderSuccess) return result;
  // A failed text write returns 0 before any length is set and before the photo file is written.
  if (!WriteWholeFile(textFile, text, readText)) return 0;
  if (textLength) *textLength = readText;
  if (!WriteWholeFile(photoFile, photo, readPhoto)) return 0;
  if (photoLength) *photoLength = readPhoto;
  return kReaderSuccess;
}

}  // namespace vantel
