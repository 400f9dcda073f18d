#pragma once
// The two kinds of accepted connection: plain TCP and TLS.
#include <cstdint>
#include <memory>

#include "platform/tcp_socket.h"
#include "service/net/client.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace lumarin {

// Sends all `length` bytes as `socket` takes them, at most kSendPiece in one call, telling
// `place` (when there is one) after each call that took some: `length`, or -1 when the
// connection failed or no byte went out for `limitMs`, counted from the last that did.
int SendWithinLimit(platform::TcpSocket& socket, const char* data, int length,
                    std::uint32_t limitMs, ConnectionCap::Place* place);

// The most one send call takes, so that a peer that reads slowly but steadily is seen to
// move its answer piece by piece.
constexpr int kSendPiece = 64 * 1024;

class HttpClient : public Client {
 public:
  // A send that moves nothing for `sendLimitMs` fails.
  HttpClient(std::unique_ptr<platform::TcpSocket> socket, std::uint32_t sendLimitMs);

  int Read(char* buffer, int size, Deadline until) override;
  int Write(const char* data, int length) override;
  void Close() override;
  bool Open(Deadline) override { return true; }

 private:
  std::unique_ptr<platform::TcpSocket> socket_;
  std::uint32_t sendLimitMs_;
};

class HttpsClient : public Client {
 public:
  // The handshake is Open's, on the connection's own thread. `context` may be null (no
  // handshake succeeds then). A send that moves nothing for `sendLimitMs` fails.
  HttpsClient(std::unique_ptr<platform::TcpSocket> socket, SSL_CTX* context,
              std::uint32_t sendLimitMs);
  ~HttpsClient() override;

  int Read(char* buffer, int size, Deadline until) override;
  int Write(const char* data, int length) override;
  // Sends the TLS close notification after a completed handshake and no failed write, then
  // closes the socket.
  void Close() override;
  // The server handshake; a failed one is logged "SSL accept failed".
  bool Open(Deadline until) override;

  // What OpenSSL reads and writes through: a read waits for the peer's bytes until `until`
  // and tells `place` that they came; a write sends as SendWithinLimit does.
  struct SocketLink {
    platform::TcpSocket* socket;
    Deadline until;
    std::uint32_t sendLimitMs;
    ConnectionCap::Place* place;
  };

 private:
  std::unique_ptr<platform::TcpSocket> socket_;
  SSL* ssl_ = nullptr;
  SocketLink link_;
  bool open_ = false;  // the handshake completed, and no write failed
};

}  // namespace lumarin
