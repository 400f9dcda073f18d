#pragma once
// One accepted HTTP or HTTPS connection, as the request loop sees it.
#include <chrono>

#include "service/net/connection_cap.h"
#include "service/net/request_answer.h"
#include "service/net/request_stream.h"

namespace lumarin {

class Client {
 public:
  // When a wait ends: a read that has not got its bytes by then fails.
  using Deadline = std::chrono::steady_clock::time_point;
  static constexpr Deadline kNoDeadline = Deadline::max();

  Client() = default;
  virtual ~Client() = default;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Bytes received, at most `size`; 0 or less when the peer closed, the connection failed
  // or was cut off, or nothing came by `until`.
  virtual int Read(char* buffer, int size, Deadline until) = 0;
  // Sends all `length` bytes: `length`, or -1 when the connection failed, was cut off, or
  // no byte went out for the connection's send limit (a peer that does not read).
  virtual int Write(const char* data, int length) = 0;
  virtual void Close() = 0;
  // What comes before the first request (the TLS handshake): false when it failed or was
  // not done by `until`, and the connection is closed.
  virtual bool Open(Deadline until) = 0;

  // Answers the peer's requests, each once and in order (a request is its head and its body,
  // whatever the reads), until the peer closes, an answer cannot be sent, no memory can be
  // had for an answer, the listener cuts the connection off through `place`, the stream
  // refuses a request (answered with an error: a head too long, a body whose end cannot be
  // told, an unknown transfer coding), or a request has not come whole within `headLimit`
  // (of the accept for the first, handshake included; of its first bytes for a later one:
  // between requests the connection may wait without limit); then closes.
  void ProcessRequests(ConnectionCap::Place& place, std::chrono::milliseconds headLimit);

 protected:
  // Where the connection tells the listener that bytes came; null outside ProcessRequests.
  ConnectionCap::Place* place() const { return place_; }

 private:
  enum class Answered { kNot, kSent, kFailed, kCutOff };
  // Answers one NUL-terminated head: kNot when it gets no answer (it holds no request),
  // kCutOff when the listener cut the connection off before its answer began.
  Answered Answer(const char* head);
  // Sends an answer whole, with the listener told that it goes out; false when it failed.
  bool Send(const char* bytes, int length);

  ConnectionCap::Place* place_ = nullptr;
};

}  // namespace lumarin
