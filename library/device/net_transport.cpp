#include "library/device/net_transport.h"

#include <cstdint>
#include <memory>

#include "library/device/answer_deadline.h"
#include "library/device/device_state.h"
#include "library/device/frame_layout.h"
#include "library/device/library_setup.h"
#include "library/device/sam_exchange.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/module_paths.h"
#include "platform/tcp_socket.h"

namespace vantel {
namespace {

constexpr std::size_t kIpBufferSize = 32;
constexpr std::uint32_t kPauseBeforeConnectMs = 100;
constexpr int kSingleReceiveLimit = 1024;
constexpr int kSendFailed = -2;
constexpr int kNotConnected = -1;
constexpr int kReceiveFailed = -2;

void ForgetSocket() {
  DeviceState& device = Device();
  delete device.gNetSocket;
  device.gNetSocket = nullptr;
}

// The socket library counts its starts: each stop must answer a start of ours, or the
// host program's own sockets would stop working.
void StartSockets() {
  if (!Device().gSocketLibraryStarted) Device().gSocketLibraryStarted = platform::StartSocketLibrary();
}

void StopSockets() {
  if (Device().gSocketLibraryStarted) platform::StopSocketLibrary();
  Device().gSocketLibraryStarted = false;
}

int Fail(const char* text, int result) {
  platform::ShowMessageBox(text, "Error");
  StopSockets();
  return result;
}

// A reader that stops answering must not hold the caller for ever: a connect and an
// answer wait as long as a frame answer does.
std::uint32_t AnswerWaitMs() { return CallerAnswerWaitMs(kDefaultAnswerWaitMs); }

// The connection may still bring an answer a command gave up on: it is ended, and the next
// command connects anew.
void GiveUpOnConnection() {
  DeviceState& device = Device();
  if (device.gNetSocket) device.gNetSocket->Shutdown();
  device.gNetConnectionOwes = true;
}

// A new connection in place of one that owes an answer, without the open's message boxes.
bool Reconnect() {
  DeviceState& device = Device();
  const NetReaderAddress address =
      ReadNetReaderAddress(LibraryFolder() + platform::kPathSeparator + "kestor.ini");
  ForgetSocket();
  std::unique_ptr<platform::TcpSocket> socket = platform::TcpSocket::Create();
  if (!socket) return false;
  const bool connected =
      socket->Connect(address.ip, static_cast<std::uint16_t>(address.port), AnswerWaitMs());
  device.gNetSocket = socket.release();
  device.gNetConnectionOwes = !connected;
  return connected;
}

// Drops what the reader sent that no command asked for: bytes after an answer, an answer sent
// twice. None of it may pass for the next command's answer.
void DropHeldBytes(platform::TcpSocket& socket) {
  constexpr std::size_t kMostDropped = 65536;
  std::uint8_t scratch[1024];
  for (std::size_t dropped = 0; dropped < kMostDropped;) {
    const int got = socket.Receive(scratch, sizeof scratch, 0);
    if (got <= 0) return;
    dropped += static_cast<std::size_t>(got);
  }
}

// Receives exactly `length` bytes before the deadline.
bool ReceiveExactly(platform::TcpSocket& socket, std::uint8_t* buffer, std::size_t length,
                    const AnswerDeadline& deadline) {
  std::size_t arrived = 0;
  while (arrived < length) {
    const int got = socket.Receive(buffer + arrived, length - arrived, deadline.MsLeft());
    if (got <= 0) return false;
    arrived += static_cast<std::size_t>(got);
  }
  return true;
}

// The frame's whole size from its first bytes (3 of a vendor frame, else 7); 0 when the
// head must first be completed to 7 bytes.
std::size_t FrameSize(const std::uint8_t* head, std::size_t headSize) {
  if (HasVendorMarker(head)) return kVendorHeaderSize + head[2];
  return headSize < kSamHeaderSize ? 0 : kSamHeaderSize + SamLength(head);
}

// Whether the first `headSize` bytes may begin an answer: a vendor frame or the SAM preamble.
bool MayBeAnswerHead(const std::uint8_t* head, std::size_t headSize) {
  return HasVendorMarker(head) ||
         HasPrefix(head, kSamPreamble, headSize < kPreambleSize ? headSize : kPreambleSize);
}

}  // namespace

NetReaderAddress ReadNetReaderAddress(const std::string& iniPath) {
  return NetReaderAddress{
      platform::ReadIniString(iniPath, "Socket", "Ip", kDefaultNetReaderIp, kIpBufferSize),
      platform::ReadIniInt(iniPath, "Socket", "Port", kDefaultNetReaderPort)};
}

int OpenNetReader() {
  const NetReaderAddress address =
      ReadNetReaderAddress(LibraryFolder() + platform::kPathSeparator + "kestor.ini");
  platform::SleepMs(kPauseBeforeConnectMs);
  StartSockets();
  ForgetSocket();
  std::unique_ptr<platform::TcpSocket> socket = platform::TcpSocket::Create();
  if (!socket) return Fail("socket failed", kNetSocketNotCreated);
  const bool connected =
      socket->Connect(address.ip, static_cast<std::uint16_t>(address.port), AnswerWaitMs());
  // A socket that did not connect stays, as the reader's state says; sends on it fail.
  Device().gNetSocket = socket.release();
  Device().gNetConnectionOwes = false;
  if (!connected) return Fail("connect failed", kNetConnectFailed);
  return kNetReaderConnected;
}

void CloseNetReader() {
  if (Device().gNetSocket) Device().gNetSocket->Shutdown();
  Device().gNetConnectionOwes = false;
  ForgetSocket();
  StopSockets();
}

int WriteNetDevice(const char* data, int length) {
  if (Device().gNetSocket && Device().gNetConnectionOwes && !Reconnect()) return kNotConnected;
  platform::TcpSocket* socket = Device().gNetSocket;
  if (!socket || !socket->HasPeer()) return kNotConnected;
  DropHeldBytes(*socket);
  const int sent = socket->Send(reinterpret_cast<const std::uint8_t*>(data),
                                static_cast<std::size_t>(length < 0 ? 0 : length));
  return sent < 0 ? kSendFailed : 0;
}

int ReadNetDevice(char* buffer, int size) {
  platform::TcpSocket* socket = Device().gNetSocket;
  if (!socket || size <= 0) return kReceiveFailed;
  const AnswerDeadline deadline(AnswerWaitMs());
  auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
  if (size <= kSingleReceiveLimit) {
    const int got = socket->Receive(bytes, static_cast<std::size_t>(size), deadline.MsLeft());
    if (got > 0) return got;
    GiveUpOnConnection();
    return kReceiveFailed;
  }
  int arrived = 0;
  while (arrived < size) {
    const int room = size - arrived;
    const int got = socket->Receive(
        bytes + arrived, static_cast<std::size_t>(room < kSingleReceiveLimit ? room : kSingleReceiveLimit),
        deadline.MsLeft());
    if (got <= 0) {
      GiveUpOnConnection();
      return kReceiveFailed;
    }
    arrived += got;
  }
  return arrived;
}

namespace {

// ReadNetAnswerFrame; the connection is not yet given up on when it fails.
int ReceiveAnswerFrame(platform::TcpSocket& socket, std::uint8_t* frame, int size) {
  const AnswerDeadline deadline(AnswerWaitMs());
  std::size_t arrived = kVendorHeaderSize;
  if (!ReceiveExactly(socket, frame, arrived, deadline)) return kReceiveFailed;
  // A head that begins no answer says nothing of where the answer ends.
  if (!MayBeAnswerHead(frame, arrived)) return kReceiveFailed;
  if (HasVendorMarker(frame) && frame[2] == kLongVendorLength) {
    const int got = socket.Receive(frame + arrived, static_cast<std::size_t>(size) - arrived,
                                   deadline.MsLeft());
    return got > 0 ? static_cast<int>(arrived) + got : kReceiveFailed;
  }
  std::size_t total = FrameSize(frame, arrived);
  if (total == 0) {
    if (!ReceiveExactly(socket, frame + arrived, kSamHeaderSize - arrived, deadline))
      return kReceiveFailed;
    arrived = kSamHeaderSize;
    if (!HasSamPreamble(frame)) return kReceiveFailed;
    total = FrameSize(frame, arrived);
  }
  if (total > static_cast<std::size_t>(size)) return kReceiveFailed;
  if (!ReceiveExactly(socket, frame + arrived, total - arrived, deadline)) return kReceiveFailed;
  return static_cast<int>(total);
}

}  // namespace

int ReadNetAnswerFrame(char* buffer, int size) {
  platform::TcpSocket* socket = Device().gNetSocket;
  if (!socket || size < static_cast<int>(kSamHeaderSize)) return kReceiveFailed;
  const int received = ReceiveAnswerFrame(*socket, reinterpret_cast<std::uint8_t*>(buffer), size);
  // Whatever stopped the frame being taken, what is left of it, or of a late answer, must not
  // reach a later command.
  if (received < 0) GiveUpOnConnection();
  return received;
}

}  // namespace vantel
