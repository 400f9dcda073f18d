/*
 * Puts a ReaderSim behind one library transport and restores the library's global state around it.
 * The constructor resets that state, then attaches the simulator by the chosen Via and records a
 * failure text when the attachment cannot be made. The destructor closes ports, detaches the PC/SC
 * simulator and resets the state again.
 */
#include "support/transport_rig.h"

#include "library/device/device_state.h"
#include "library/device/library_setup.h"
#include "library/device/port_api.h"
#include "support/pcsc_attachment.h"

namespace vantel_test {

std::string ViaName(Via via) {
  switch (via) {
    case Via::kSerial: return "Serial";
    case Via::kNetwork: return "Network";
    case Via::kHid: return "Hid";
    case Via::kUsbDriver: return "UsbDriver";
    case Via::kUsbPipes: return "UsbPipes";
    case Via::kPcsc: return "Pcsc";
  }
  // Reached only for a value outside the enum's named members.
  return "";
}

void ResetLibraryState() {
  vantel::DeviceState& device = vantel::Device();
  device.gPort = 0;
  device.gComBaud = 0;
  device.gComBase64 = 0;
  device.pcsc.gPcscCard = 0;
  device.hid.gHidOpen = 0;
  device.hid.lastSelectedPath.clear();
  device.owedAnswer = vantel::OwedAnswer{};
  device.gNetConnectionOwes = false;
  device.gMute = 0;
  device.gRepeat = 0;
  device.gCachedBaseMsg = vantel::CachedBaseMsg{};
  vantel::Settings() = vantel::ReaderSettings{};
}

TransportRig::TransportRig(Via via, int serialPort) : via_(via), serialPort_(serialPort) {
  ResetLibraryState();
  switch (via) {
    case Via::kSerial:
      serial_ = std::make_unique<SerialAttachment>(sim_, serialPort_);
      if (!serial_->IsAttached()) failure_ = "no serial line";
      break;
    case Via::kNetwork:
      tcp_ = std::make_unique<TcpAttachment>(sim_);
      if (tcp_->Port() == 0) failure_ = "no TCP listener";
      folder_.Write("kestor.ini", tcp_->IniText());
      vantel::SetUpLibraryIn(folder_.path().string());
      break;
    case Via::kHid:
      hid.AddReader(AnswerThrough(sim_));
      break;
    case Via::kUsbDriver:
      usb.AddDriverReader(sim_);
      break;
    case Via::kUsbPipes:
      usb.AddPipeReader(sim_);
      break;
    case Via::kPcsc:
      failure_ = AttachPcscSim(&sim_, &pcscApdusBefore_);
      break;
  }
}

TransportRig::~TransportRig() {
  // Both the port the library has open and the rig's own port are closed before the reset clears
  // gPort. Members are destroyed after this body in reverse order, so the serial and TCP threads
  // are joined before sim_ goes.
  vantel::ClosePort(vantel::Device().gPort);
  vantel::ClosePort(Port());
  if (via_ == Via::kPcsc) AttachPcscSim(nullptr, nullptr);
  ResetLibraryState();
}

std::vector<Bytes> TransportRig::PcscApdus() const {
  if (via_ != Via::kPcsc || !failure_.empty()) return {};
  std::vector<Bytes> all = PcscCardApdus();
  // Skips the APDUs recorded before this rig attached: with 5 before and 8 now, the last 3 are
  // returned.
  return std::vector<Bytes>(all.begin() + static_cast<std::ptrdiff_t>(pcscApdusBefore_), all.end());
}

int TransportRig::Port() const {
  switch (via_) {
    case Via::kSerial: return serialPort_;
    case Via::kNetwork: return vantel::kNetPort;
    case Via::kHid: return vantel::kHidPort;
    // The default covers both USB kinds and PC/SC.
    default: return vantel::kUsbPortFirst;
  }
}

}  // namespace vantel_test
