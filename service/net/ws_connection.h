#pragma once
// One accepted WebSocket connection, from its accept until it is closed, and the set of the
// upgraded ones that every answer goes to.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "platform/completion_port.h"
#include "platform/tcp_socket.h"
#include "service/net/ws_message_reader.h"

namespace lumarin {

struct IoContext {
  IoContext(std::unique_ptr<platform::TcpSocket> accepted, std::uint32_t now);
  ~IoContext();
  IoContext(const IoContext&) = delete;
  IoContext& operator=(const IoContext&) = delete;

  bool operator<(const IoContext& other) const { return socket < other.socket; }

  std::unique_ptr<platform::TcpSocket> connection;
  platform::NativeSocket socket;
  WsMessageReader reader;  // the received bytes not yet handled
  const std::uint32_t accepted_at;

  // Under the server's mutex: what goes to the peer, in order (its upgrade answer, then each
  // broadcast frame), written as the peer takes it, one send posted at a time.
  std::deque<std::shared_ptr<const std::string>> outgoing;
  std::size_t front_sent = 0;  // bytes of the first one sent already
  std::size_t outgoing_bytes = 0;  // of all of them
  bool send_posted = false;
  std::uint32_t send_progress_at = 0;  // when bytes began to wait, or some were last taken
  bool awaiting_upgrade = true;  // listed among the connections not yet upgraded

  // The completion thread's own.
  bool upgraded = false;
  std::uint32_t last_active;  // the last whole message from it, or whole frame it took
  bool has_turn = false;      // a whole message of its waits among the turns
  bool parked = false;        // its messages wait until its own sends drain
  bool command_waiting = false;  // its command waits to run or runs; its next messages wait
  bool receive_held = false;     // no receive posted at a stop; posted at the next start
};

struct IoContextOrder {
  bool operator()(const IoContext* a, const IoContext* b) const { return *a < *b; }
};

// The upgraded connections, by socket; guarded by the server's mutex. A connection leaves it
// when it closes or when more answers wait for it than it may keep waiting.
extern std::set<IoContext*, IoContextOrder>& gWsConnections;

}  // namespace lumarin
