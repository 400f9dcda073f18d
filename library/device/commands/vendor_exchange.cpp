/*
 * Carries a vendor command over whichever port gPort names. VendorPathNow picks PC/SC, network,
 * HID or byte stream, and each path has its own exchange. HID exchanges put the frame after report
 * id 0 in OutputReport and transact. The network path writes the frame and reads its answer into
 * InputReport. The stream path writes and then reads within one call answer wait. All of them
 * share the single Device() state and its report buffers.
 */
#include "library/device/commands/vendor_exchange.h"

#include <algorithm>
#include <cstring>

#include "library/device/device_state.h"
#include "library/device/frame_layout.h"
#include "library/device/hid_transport.h"
#include "library/device/net_transport.h"
#include "library/device/pcsc_transport.h"
#include "library/device/port_api.h"

namespace vantel {
namespace {

// What one output report carries after its report id when the reader has not said.
constexpr int kReaderReportPayload = 64;
// The network answer uses only the first 256 bytes of InputReport.
constexpr int kNetAnswerSize = 256;

// Starts a HID exchange: both reports cleared, report id 0.
void ClearReports() {
  DeviceState& device = Device();
  std::memset(device.OutputReport, 0, sizeof device.OutputReport);
  std::memset(device.InputReport, 0, sizeof device.InputReport);
}

}  // namespace

bool PcscConnected() {
  const DeviceState& device = Device();
  return device.gPort == kPcscPort && device.pcsc.gPcscCard != -1;
}

VendorPath VendorPathNow(bool hasPcscText, bool hasNetworkForm) {
  const int port = Device().gPort;
  // PC/SC is chosen only when the caller has the command as text and a card is connected. The
  // network path is chosen only when the caller has a network form, so other callers on those
  // ports fall through to HID or stream.
  if (hasPcscText && PcscConnected()) return VendorPath::kPcsc;
  if (hasNetworkForm && port == kNetPort) return VendorPath::kNetwork;
  if (port == kHidPort) return VendorPath::kHid;
  return VendorPath::kStream;
}

bool IsComOrUsbPort(int port) { return IsComPort(port) || IsUsbPort(port); }

int PcscVendorExchange(const char* text, std::uint8_t* answer) {
  std::memset(answer, 0, kPcscAnswerSize);
  const int textLength = static_cast<int>(std::strlen(text));
  std::uint8_t command[kPcscAnswerSize] = {};
  // Two hex characters make one byte, capped at the command buffer. A 10-character text sends 5
  // bytes, and usable / 2 drops an odd last character.
  const int usable = std::min<int>(textLength, 2 * sizeof command);
  ParseHexText(text, command, usable);
  // On entry this holds the answer buffer's capacity; the transmit replaces it with the count
  // received.
  unsigned received = kPcscAnswerSize;
  PCSCTransmit(Device().pcsc.gPcscCard, static_cast<unsigned>(usable / 2), command, &received,
               answer);
  return static_cast<int>(received);
}

bool PcscAnswerOk(const char* text) {
  std::uint8_t answer[kPcscAnswerSize];
  PcscVendorExchange(text, answer);
  // 90 00 is the success status word. An answer left as cleared reads as failure.
  return answer[0] == 0x90 && answer[1] == 0x00;
}

int HidFrameRoom() {
  const int reportLength = Device().hid.outputReportLength;
  // outputReportLength includes the report id, so a 65-byte report leaves 64. A length of 0 or 1
  // means the reader did not say, and the room falls back to 64. The room never exceeds the 255
  // bytes of OutputReport after its id.
  const int room = reportLength > 1 ? reportLength - 1 : kReaderReportPayload;
  return std::min<int>(room, sizeof Device().OutputReport - 1);
}

bool HidFrameExchange(const std::uint8_t* frame, int length) {
  if (length < 0 || length > HidFrameRoom()) return false;
  ClearReports();
  std::memcpy(Device().OutputReport + 1, frame, static_cast<std::size_t>(length));
  HIDTransact();
  return true;
}

bool HidVendorExchange(const std::uint8_t* payload, int length) {
  // The frame adds 4 bytes around the payload: 55, AA, LEN and the check. LEN is length + 1
  // because it counts the check byte.
  if (length < 0 || length + 4 > HidFrameRoom()) return false;
  std::uint8_t frame[sizeof Device().OutputReport] = {0x55, 0xAA, static_cast<std::uint8_t>(length + 1)};
  std::memcpy(frame + 3, payload, static_cast<std::size_t>(length));
  std::uint8_t check = 0;
  for (int i = 0; i < length + 3; ++i) check ^= frame[i];
  frame[length + 3] = check;
  return HidFrameExchange(frame, length + 4);
}

bool HidAnswerFramed() {
  const std::uint8_t* in = Device().InputReport;
  // Only checks that byte 0 is report id 0 followed by 55 AA; LEN and the check are not looked at.
  return in[0] == 0 && in[1] == 0x55 && in[2] == 0xAA;
}

int NetFrameExchange(const std::uint8_t* frame, int length) {
  std::uint8_t* in = Device().InputReport;
  std::memset(in, 0, kNetAnswerSize);
  // A nonzero write result means nothing usable was sent, and no read is attempted.
  if (WriteNetDevice(reinterpret_cast<const char*>(frame), length) != 0) return kNetNotSent;
  const int received = ReadNetDevice(reinterpret_cast<char*>(in), kNetAnswerSize);
  // A read of zero or fewer bytes is reported as kNetNothingReceived, never as a length.
  return received > 0 ? received : kNetNothingReceived;
}

bool StreamWriteVendor(const std::uint8_t* payload, int length) {
  DeviceState& device = Device();
  // A full frame is length + 4 bytes, so any other count counts as a failed write.
  return WriteVendorFrame(device.gReadHandle, device.gWriteHandle, device.gTransportKind, payload,
                          length) == length + 4;
}

void StreamReadVendor(StreamAnswer* answer, AnswerReader reader) {
  DeviceState& device = Device();
  // The body's size is passed in as capacity, and the reader replaces it with the bytes read.
  answer->length = sizeof answer->body;
  // The base64-wrapped SAM reader is used only when the caller asks for it by flag and gComBase64
  // is 1.
  const bool wrapped = reader == AnswerReader::kByBase64Flag && device.gComBase64 == 1;
  answer->readResult =
      wrapped ? ReadSamFrame(device.gReadHandle, device.gWriteHandle, device.gTransportKind,
                             answer->body, &answer->length)
              : ReadVendorFrame(device.gReadHandle, device.gWriteHandle, device.gTransportKind,
                                answer->body, &answer->length);
  // A failed read reports length 0, so callers never use the bytes of a partial answer.
  if (!answer->Read()) answer->length = 0;
}

bool StreamVendorExchange(const std::uint8_t* payload, int length, StreamAnswer* answer,
                          AnswerReader reader) {
  // Waiting out an owed answer and reading this one share the call's one answer wait.
  const CallAnswerWait wait(kDefaultAnswerWaitMs);
  // When the write fails the answer is left untouched and no read happens.
  if (!StreamWriteVendor(payload, length)) return false;
  StreamReadVendor(answer, reader);
  return true;
}

}  // namespace vantel
