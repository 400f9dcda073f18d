/*
 * Card-command helpers over the vendor exchange. The HID path lays a 55 AA LEN payload check frame
 * into OutputReport after report id 0 and reads the answer's data length from InputReport. The
 * stream path sends the same frame through WriteVendorFrame, and its byte count is turned into a
 * command result.
 */
#include "library/device/card_exchange.h"

#include <algorithm>
#include <cstring>

#include "library/device/device_state.h"
#include "library/device/frames.h"
#include "library/device/hid_transport.h"

namespace vantel {

bool UsesHidReader() { return VendorPathNow(false, false) == VendorPath::kHid; }

void PrepareHidVendorReport(const std::uint8_t* payload, int length) {
  DeviceState& device = Device();
  std::memset(device.OutputReport, 0, sizeof device.OutputReport);
  std::memset(device.InputReport, 0, sizeof device.InputReport);
  std::uint8_t* frame = device.OutputReport + 1;
  frame[0] = 0x55;
  frame[1] = 0xAA;
  frame[2] = static_cast<std::uint8_t>(length + 1);
  std::memcpy(frame + 3, payload, static_cast<std::size_t>(length));
  std::uint8_t check = 0;
  // The check is the XOR of 55, AA, LEN and the payload, so the whole frame XORs to 0. For an
  // empty payload, LEN is 01 and the check is 55^AA^01 = FE.
  for (int i = 0; i < length + 3; ++i) check ^= frame[i];
  frame[length + 3] = check;
}

int HidReportDataRoom() {
  constexpr int kAnswerHead = 5;  // 55 AA LEN status FF
  return std::max(static_cast<int>(HIDInputPayload()) - kAnswerHead, 0);
}

int HidAnswerDataLength() {
  // InputReport[0] is the report id, so byte 3 is LEN, and LEN covers status, FF, the data and the
  // check. A LEN of 5 gives 2 data bytes; a LEN below 3 gives -1.
  const int length = Device().InputReport[3] - 3;
  return length >= 0 && length <= std::min(kHidAnswerDataSize, HidReportDataRoom()) ? length : -1;
}

int StreamVendorWriteCount(const std::uint8_t* payload, int length) {
  DeviceState& device = Device();
  return WriteVendorFrame(device.gReadHandle, device.gWriteHandle, device.gTransportKind, payload,
                          length);
}

int WriteCountResult(int count) { return count == 1 ? 0 : count; }

}  // namespace vantel
