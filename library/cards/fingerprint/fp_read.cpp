/*
 * Reads the fingerprint form of the base message (text, photo and an optional fingerprint) from a
 * reader over PC/SC, the network, HID or a byte stream. Each transport's reader assembles one
 * answer frame in a FrameBuffer and checks it. ReadFPBaseMsg then copies the parts out with
 * CopyFPBaseMsg, takes fingerprint presence from the frame's length field, and beeps through
 * PhotoReadBeep. DecideFPIdCardType reads into the device's shared cache and marks it, so the next
 * ReadFPBaseMsg hands that cached read out once without touching the reader.
 */
#include "library/cards/fingerprint/fp_read.h"

#include <cstring>

#include "library/cards/debug_log.h"
#include "library/cards/idcard/base_msg_codes.h"
#include "library/cards/idcard/base_msg_read.h"
#include "library/cards/idcard/card_search.h"
#include "library/cards/idcard/record_layouts.h"
#include "library/device/device_state.h"
#include "library/device/frame_layout.h"
#include "library/device/hid_transport.h"
#include "library/device/net_transport.h"
#include "library/device/sam_exchange.h"

namespace vantel {
namespace {

using namespace base_msg;

// The request BuildFrame frames for the network and HID and StreamWrite sends on the byte stream;
// it has no PC/SC text, because the PC/SC read builds its own packet text.
constexpr SamRequest kReadFPBaseMsg{{0x30, 0x10, 0x23}, 3, nullptr};
constexpr int kNetWrongLength = 7;
// Per-packet failure codes: packet 3 short gives 6 + 3 = 9.
constexpr int kFirstPacketShort = 6;  // packets 0..4: 6..10
// Packet 5 of a frame without fingerprint fails with this code instead of 12 + 0.
constexpr int kShortFrameLastPacket = 11;
// Packet 7 short gives 12 + (7 - 5) = 14.
constexpr int kFingerprintPacketShort = 12;  // packets 5..8: 12..15
constexpr unsigned kPacketSize = 250;

struct FrameBuffer {
  std::uint8_t bytes[4096] = {};
  // Defaults to a whole frame; only the byte stream lowers it to what its answer actually carried,
  // which CopyFPBaseMsg is then given.
  std::size_t carried = kFPBaseMsgFrameSize;
};

// A head whose LEN is neither frame size ends the read before any further bytes are gathered or
// checked.
bool KnownLength(unsigned length) {
  return length == kFPFrameLength || length == kFPFrameLengthWithout;
}

// PC/SC: five packets of 250, then one of 47 without fingerprint, or four more of 250 and
// the last 71 with it.
int ReadOverPcsc(FrameBuffer* frame) {
  // The character at index 11 is overwritten with the packet digit 0 to 9 before each exchange.
  char text[] = "FF983010010000";
  unsigned fingerprintLength = 0;
  for (int packet = 0; packet < 10; ++packet) {
    text[11] = static_cast<char>('0' + packet);
    std::uint8_t answer[256] = {};
    const auto length = static_cast<unsigned>(PcscExchange(text, answer));
    unsigned want = kPacketSize;
    // Example: packet 2 gives 6 + 2 = 8, packet 6 gives 12 + 1 = 13.
    int shortCode = packet < 5 ? kFirstPacketShort + packet : kFingerprintPacketShort + packet - 5;
    // A zero fingerprint length read from packet 0 makes packet 5 the last one, carrying only what
    // the short frame has past 5 × 250 bytes.
    if (packet == 5 && fingerprintLength == 0) {
      want = kFPBaseMsgShortFrameSize - 5 * kPacketSize;
      shortCode = kShortFrameLastPacket;
    } else if (packet == 9) {
      // The last packet of a full frame carries what is left past 9 × 250 bytes.
      want = kFPBaseMsgFrameSize - 9 * kPacketSize;
    }
    // Packet 0 may be longer than 250 (only 250 bytes are kept); every later packet must be
    // exactly its size. A bad packet 9 gives kNoUsableAnswer, not a packet code.
    if (packet == 0 ? length < want : length != want) return packet == 9 ? kNoUsableAnswer : shortCode;
    std::memcpy(frame->bytes + packet * kPacketSize, answer, want);
    // Frame bytes 14 and 15, big-endian, are the fingerprint length: 0x04, 0x00 gives 1024; zero
    // means no fingerprint.
    if (packet == 0) fingerprintLength = frame->bytes[14] << 8 | frame->bytes[15];
    // Stops the loop after the short frame's last packet so packets 6 to 9 are never requested.
    if (packet == 5 && fingerprintLength == 0) break;
  }
  return FPFrameIsGood(frame->bytes) ? 0 : kNoUsableAnswer;
}

// Network: one answer frame, head and exactly LEN bytes, within the answer wait.
int ReadOverNet(FrameBuffer* frame) {
  std::uint8_t request[16];
  const int requestLength = BuildFrame(kReadFPBaseMsg, request);
  // Only a failed check byte leads to another attempt; a failed send, no answer or an unknown
  // length ends the read at once.
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (WriteNetDevice(reinterpret_cast<const char*>(request), requestLength) != 0)
      return kNetSendFailed;
    // Cleared so an earlier attempt's bytes cannot survive past a shorter answer.
    std::memset(frame->bytes, 0, sizeof frame->bytes);
    if (ReadNetAnswerFrame(reinterpret_cast<char*>(frame->bytes), sizeof frame->bytes) <= 0)
      return kNetNothingReceived;
    if (!KnownLength(FPFrameLength(frame->bytes))) return kNetWrongLength;
    if (FPFrameIsGood(frame->bytes)) return 0;
  }
  return kNoUsableAnswer;
}

// HID: the head among 20 reports, then the rest of the frame as it comes, all-zero reports
// included.
int HidTry(FrameBuffer* frame) {
  constexpr int kHeadSearchReports = 20;
  DeviceState& device = Device();
  std::memset(device.OutputReport, 0, sizeof device.OutputReport);
  // The frame goes in from byte 1, matching input reports, whose payload is read from byte 1.
  BuildFrame(kReadFPBaseMsg, device.OutputReport + 1);
  HIDWriteReport();
  std::memset(frame->bytes, 0, sizeof frame->bytes);
  bool headFound = false;
  // The search ends at the head, after 20 reports, or when the call's shared answer wait has run
  // out.
  for (int read = 0; read < kHeadSearchReports && !headFound && !CallWaitOver(); ++read) {
    HIDGetReport();
    headFound = HasSamPreamble(device.InputReport + 1);
  }
  if (!headFound) {
    HIDOweWholeAnswer();
    return kNoUsableAnswer;
  }
  std::memcpy(frame->bytes, device.InputReport + 1, HIDInputPayload());
  // LEN from the head fixes how many bytes are gathered: the header plus LEN.
  const unsigned length = FPFrameLength(frame->bytes);
  if (!KnownLength(length)) return kNoUsableAnswer;
  // An answer not all of whose reports came is no answer: the bytes that never came would
  // read as zeros, which the check byte does not see.
  if (HIDGatherLongAnswer(frame->bytes, kSamHeaderSize + length, sizeof frame->bytes) <
      kSamHeaderSize + length)
    return kNoUsableAnswer;
  // Zeroes everything past the frame so that extra gathered bytes reach neither the check nor
  // CopyFPBaseMsg.
  std::memset(frame->bytes + kSamHeaderSize + length, 0,
              sizeof frame->bytes - kSamHeaderSize - length);
  // A bad check gives -1, the one result ReadOverHid's loop tries again on; any non-negative
  // result ends that loop.
  return FPFrameIsGood(frame->bytes) ? 0 : -1;
}

int ReadOverHid(FrameBuffer* frame) {
  DeviceState& device = Device();
  // One answer wait for the whole read: every try's head search and reports.
  const CallAnswerWait wait(kStreamAnswerWaitMs);
  // Set for the whole read so that all-zero reports count as frame data; it is reset before
  // returning.
  device.hid.gAcceptEmptyReport = 1;
  int result = kNoUsableAnswer;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    result = HidTry(frame);
    if (result >= 0) break;
  }
  device.hid.gAcceptEmptyReport = 0;
  // A last try that still failed comes out as kNoUsableAnswer whatever negative value it gave.
  return result < 0 ? kNoUsableAnswer : result;
}

// Serial port or USB: no check and no retry; only what the answer carried is taken.
int ReadOverStream(FrameBuffer* frame) {
  const CallAnswerWait wait(kStreamAnswerWaitMs);
  if (!StreamWrite(kReadFPBaseMsg)) return kNotWritten;
  StreamAnswer answer;
  StreamRead(&answer, kStreamAnswerWaitMs);
  if (answer.readResult != 0) return kNoUsableAnswer;
  if (answer.length < kMinSerialLength) return kShortSerialAnswer;
  // The head is rebuilt: the preamble, then LEN big-endian at bytes 5 and 6, so an answer of
  // 0x0500 bytes gives 05 00.
  std::memcpy(frame->bytes, kSamPreamble, kPreambleSize);
  frame->bytes[5] = static_cast<std::uint8_t>(answer.length >> 8);
  frame->bytes[6] = static_cast<std::uint8_t>(answer.length);
  // The body is capped at one full frame, and carried records the header plus the bytes copied.
  const std::size_t length =
      answer.length < kFPBaseMsgFrameSize ? answer.length : kFPBaseMsgFrameSize;
  std::memcpy(frame->bytes + kSamHeaderSize, answer.body, length);
  frame->carried = kSamHeaderSize + length;
  return 0;
}

// With `openFirst` the byte stream's port is closed again; the other transports stay open.
int ReadFrame(int port, const PortUse& use, FrameBuffer* frame) {
  // Transports are tried in this order; only the byte stream is closed again through use.Close.
  if (UsesPcsc(port)) return ReadOverPcsc(frame);
  if (UsesNet(port)) return ReadOverNet(frame);
  if (UsesHid(port)) return ReadOverHid(frame);
  if (!IsStreamPort(port)) return kNotAStreamPort;
  return use.Close(ReadOverStream(frame));
}

// The cache is handed out once: its flag is cleared before copying, so the following call reads
// the card again. Null destinations or length pointers are skipped.
bool HandOutCachedMessage(const FPBaseMsgOut& out) {
  CachedFPBaseMsg& cache = Device().gCachedFPBaseMsg;
  if (!cache.gFPBaseMsgCached) return false;
  cache.gFPBaseMsgCached = false;
  auto hand = [](const std::uint8_t* from, unsigned length, unsigned char* to, unsigned* toLength) {
    if (toLength) *toLength = length;
    if (to) std::memcpy(to, from, length);
  };
  hand(cache.g_pucFPCHMsg, cache.textLength, out.text, out.textLength);
  hand(cache.photo, cache.photoLength, out.photo, out.photoLength);
  hand(cache.fingerprint, cache.fingerprintLength, out.fingerprint, out.fingerprintLength);
  return true;
}

}  // namespace

int ReadFPBaseMsg(int port, const FPBaseMsgOut& out, int openFirst) {
  DebugLogf("ZRT_ReadBaseMsgFingerPrint iPortID=%d, iIfOpen=%d", port, openFirst);
  // A read cached by DecideFPIdCardType returns success without opening the port.
  if (HandOutCachedMessage(out)) return kReaderSuccess;
  const PortUse use(port, openFirst);
  if (!use.Open()) return kOpenFailed;
  FrameBuffer frame;
  const int failure = ReadFrame(port, use, &frame);
  if (failure != 0) return failure;
  // The frame has a fingerprint only when its LEN equals the full frame length.
  const bool withFingerprint = FPFrameLength(frame.bytes) == kFPFrameLength;
  const unsigned photo = CopyFPBaseMsg(frame.bytes, frame.carried, out);
  const bool onStream = !UsesPcsc(port) && !UsesNet(port) && !UsesHid(port);
  // Over PC/SC a frame without fingerprint beeps whatever its photo length.
  const bool pcscShort = UsesPcsc(port) && !withFingerprint;
  // The photo length CopyFPBaseMsg returned decides the beep, except a PC/SC frame without
  // fingerprint, which always passes the full photo size.
  PhotoReadBeep(pcscShort ? kBaseMsgPhotoSize : photo, onStream && Device().gComBase64 != 0);
  // The result is the frame's SW3 byte.
  return frame.bytes[kBaseMsgSw3At];
}

int ReadFPBaseMsgToFile(int port, const char* textFile, unsigned* textLength, const char* photoFile,
                        unsigned* photoLength, const char* fingerprintFile,
                        unsigned* fingerprintLength, int openFirst) {
  // Local buffers take the three parts before any file is written.
  unsigned char text[256] = {};
  unsigned char photo[1024] = {};
  unsigned char fingerprint[kFingerprintSize] = {};
  unsigned lengths[3] = {};
  const int result = ReadFPBaseMsg(
      port, FPBaseMsgOut{text, &lengths[0], photo, &lengths[1], fingerprint, &lengths[2]},
      openFirst);
  if (result != kReaderSuccess) return result;
  const char* const files[] = {textFile, photoFile, fingerprintFile};
  const unsigned char* const parts[] = {text, photo, fingerprint};
  unsigned* const outLengths[] = {textLength, photoLength, fingerprintLength};
  for (int i = 0; i < 3; ++i) {
    // The first failed write returns 0: later files are not written and their lengths are not set,
    // while earlier files stay written.
    if (!WriteWholeFile(files[i], parts[i], lengths[i])) return 0;
    if (outLengths[i]) *outLengths[i] = lengths[i];
  }
  return kReaderSuccess;
}

int DecideFPIdCardType() {
  CachedFPBaseMsg& cache = Device().gCachedFPBaseMsg;
  // The cache is reset first, so a failed read leaves nothing to hand out.
  cache = CachedFPBaseMsg{};
  const int result =
      ReadFPBaseMsg(Device().gPort,
                    FPBaseMsgOut{cache.g_pucFPCHMsg, &cache.textLength, cache.photo,
                                 &cache.photoLength, cache.fingerprint, &cache.fingerprintLength},
                    0);
  // The read's result is kept in the settings table, success or not.
  Settings().table[kReadBaseFPMsgRet] = result;
  DebugLogf("ZRT_ReadBaseFPMsg 的返回值：g_readBaseFPMsgRet=%2x ", result);
  if (result != kReaderSuccess) return result;
  // Marked only after success, so the next ReadFPBaseMsg hands this read out instead of reading.
  cache.gFPBaseMsgCached = true;
  DebugLogf("卡类型标志位：g_pucFPCHMsg[248]=%2x ", cache.g_pucFPCHMsg[kCardKindAt]);
  // The card kind is decided from the cached text, whose byte at kCardKindAt the log line shows.
  return DecideCardKind(cache.g_pucFPCHMsg);
}

int IsFingerPrintDevice() {
  char samId[128] = {};
  GetSamIdText(samId);
  // The fifth character of the SAM id text is compared with '2': above it gives 1, otherwise -2,
  // also when GetSamIdText left the buffer zeroed.
  return samId[4] > '2' ? 1 : -2;
}

}  // namespace vantel
