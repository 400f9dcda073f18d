#include "service/net/http_clients.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdint>

#include "service/shell/service_log.h"

namespace lumarin {
namespace {

// What is left of the wait until `until`, as the socket's waits take it.
std::uint32_t MsLeft(Client::Deadline until) {
  if (until == Client::kNoDeadline) return platform::kNoTimeLimit;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        until - std::chrono::steady_clock::now())
                        .count();
  return left <= 0 ? 0 : left >= platform::kNoTimeLimit ? platform::kNoTimeLimit - 1
                                                         : static_cast<std::uint32_t>(left);
}

int LinkRead(BIO* bio, char* buffer, int size) {
  const auto* link = static_cast<const HttpsClient::SocketLink*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const int received = link->socket->Receive(reinterpret_cast<std::uint8_t*>(buffer),
                                             static_cast<std::size_t>(size), MsLeft(link->until));
  if (received > 0 && link->place) link->place->Heard();
  return received;
}

int LinkWrite(BIO* bio, const char* data, int length) {
  const auto* link = static_cast<const HttpsClient::SocketLink*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  return SendWithinLimit(*link->socket, data, length, link->sendLimitMs, link->place);
}

long LinkControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int LinkCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// Made once, kept until the process ends: connection threads may still use it at exit.
BIO_METHOD* SocketLinkMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "connection");
    if (made && (BIO_meth_set_read(made, LinkRead) != 1 ||
                 BIO_meth_set_write(made, LinkWrite) != 1 ||
                 BIO_meth_set_ctrl(made, LinkControl) != 1 ||
                 BIO_meth_set_create(made, LinkCreate) != 1)) {
      BIO_meth_free(made);
      made = nullptr;
    }
    return made;
  }();
  return method;
}

}  // namespace

int SendWithinLimit(platform::TcpSocket& socket, const char* data, int length,
                    std::uint32_t limitMs, ConnectionCap::Place* place) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  auto movedUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int sent = 0;
  while (sent < length) {
    // Before the call: once it returns, the peer may have the bytes however late this
    // thread runs again.
    const auto handedAt = std::chrono::steady_clock::now();
    const int moved = socket.SendWithoutWaiting(
        bytes + sent, static_cast<std::size_t>(std::min(length - sent, kSendPiece)));
    if (moved < 0) return -1;
    if (moved > 0) {
      sent += moved;
      movedUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
      if (place) place->SendProgressed(handedAt);
      continue;
    }
    // A wait that ends with room that then takes nothing does not lengthen the limit.
    const std::uint32_t left = MsLeft(movedUntil);
    if (left == 0 || !socket.WaitWritable(left)) return -1;
  }
  return sent;
}

HttpClient::HttpClient(std::unique_ptr<platform::TcpSocket> socket, std::uint32_t sendLimitMs)
    : socket_(std::move(socket)), sendLimitMs_(sendLimitMs) {}

int HttpClient::Read(char* buffer, int size, Deadline until) {
  if (!socket_ || size <= 0) return -1;
  const int received = socket_->Receive(reinterpret_cast<std::uint8_t*>(buffer),
                                        static_cast<std::size_t>(size), MsLeft(until));
  if (received > 0 && place()) place()->Heard();
  return received;
}

int HttpClient::Write(const char* data, int length) {
  return socket_ ? SendWithinLimit(*socket_, data, length, sendLimitMs_, place()) : -1;
}

void HttpClient::Close() { socket_.reset(); }

HttpsClient::HttpsClient(std::unique_ptr<platform::TcpSocket> socket, SSL_CTX* context,
                         std::uint32_t sendLimitMs)
    : socket_(std::move(socket)), link_{socket_.get(), kNoDeadline, sendLimitMs, nullptr} {
  BIO_METHOD* method = SocketLinkMethod();
  BIO* bio = method ? BIO_new(method) : nullptr;
  ssl_ = bio && context ? SSL_new(context) : nullptr;
  if (!ssl_) {
    BIO_free(bio);
    return;
  }
  BIO_set_data(bio, &link_);
  SSL_set_bio(ssl_, bio, bio);
}

HttpsClient::~HttpsClient() { SSL_free(ssl_); }

bool HttpsClient::Open(Deadline until) {
  link_.until = until;
  link_.place = place();
  open_ = ssl_ && SSL_accept(ssl_) == 1;
  if (!open_) WriteServiceLog("SSL accept failed");
  return open_;
}

int HttpsClient::Read(char* buffer, int size, Deadline until) {
  if (!socket_ || !open_ || size <= 0) return -1;
  link_.until = until;
  return SSL_read(ssl_, buffer, size);
}

// Without partial writes (OpenSSL's default) one SSL_write sends every byte or fails. An
// answer is never cut by a deadline, not even by a read that TLS needs while it writes.
int HttpsClient::Write(const char* data, int length) {
  if (!socket_ || !open_) return -1;
  if (length == 0) return 0;
  link_.until = kNoDeadline;
  if (SSL_write(ssl_, data, length) == length) return length;
  open_ = false;
  return -1;
}

// No close notification after a failed handshake (OpenSSL forbids a shutdown then) nor after
// a failed write, and otherwise only when there is room for it at once: its peer may not read.
void HttpsClient::Close() {
  if (!socket_) return;
  link_.sendLimitMs = 0;
  if (open_) SSL_shutdown(ssl_);
  socket_.reset();
}

}  // namespace lumarin
