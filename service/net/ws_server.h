#pragma once
// The service's WebSocket endpoint: one accept thread, one thread that takes every completed
// receive and send from a completion port and answers upgrades, one that runs the text
// frames' commands in turn, each answer going to all upgraded connections, written as each
// connection takes it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/completion_port.h"
#include "platform/tcp_socket.h"
#include "service/api/api_handler.h"
#include "service/net/route_table.h"
#include "service/net/websocket_codec.h"
#include "service/net/ws_command_queue.h"
#include "service/net/ws_commands.h"
#include "service/net/ws_connection.h"
#include "service/shell/mutex.h"
#include "service/shell/pause.h"
#include "service/shell/task_thread.h"

namespace lumarin {

class WsServer;

// What the command side gives the server: the answer to one command message (a NUL-terminated
// text into kNamedAnswerSize zeroed bytes), the end of push mode, and the answer to a command
// message still waiting at a stop, which is not run. The server's own command table fills it;
// tests of the transport alone give their own.
struct WsCommands {
  std::function<void(const char* request, char* answer)> dispatch;
  std::function<void()> stop_push;
  std::function<void(const char* request, char* answer)> refuse;
};

// The commands by exact name.
using CommandTable = std::map<std::string, ApiHandler>;

class CAcceptTaskThread : public CTaskThread {
 public:
  explicit CAcceptTaskThread(WsServer* server) : server_(server) {}

 protected:
  void Run() override;

 private:
  WsServer* server_;
};

class CReciveTaskThread : public CTaskThread {
 public:
  explicit CReciveTaskThread(WsServer* server) : server_(server) {}

 protected:
  void Run() override;

 private:
  WsServer* server_;
};

class CCommandTaskThread : public CTaskThread {
 public:
  explicit CCommandTaskThread(WsServer* server) : server_(server) {}

 protected:
  void Run() override;

 private:
  WsServer* server_;
};

class CReadTaskThead : public CTaskThread {
 public:
  explicit CReadTaskThead(WsServer* server) : server_(server) {}

 protected:
  void Run() override;

 private:
  WsServer* server_;
};

class WsServer {
 public:
  // The 17 commands: the API operations under their short names, openPush and closePush. A
  // null handler leaves its name out of the table.
  explicit WsServer(const RouteHandlers& handlers);
  explicit WsServer(WsCommands commands);
  // With the completion port given (tests hold sends through it).
  WsServer(WsCommands commands, std::unique_ptr<platform::CompletionPort> port);
  // Stops the server and waits for its threads, then closes what connections remain.
  ~WsServer();
  WsServer(const WsServer&) = delete;
  WsServer& operator=(const WsServer&) = delete;

  // Waits for the threads of an earlier run, then listens on all interfaces at `port` (the
  // address is kept, not used). Always true.
  bool Start(void* notify, const char* ip, int port);
  // Push mode off; the accept thread woken by a connection to itself, the completion thread
  // through the port. Connections stay open and are served again after the next Start.
  void Stop();
  // Stop, then waits (dispatching window messages) until its threads have ended.
  void StopAndWait();

  int AcceptLoop();
  int CompletionLoop();
  // Runs the command messages one at a time, in the order they came; each connection has at
  // most one waiting, so a page's command waits for one command of each other connection at
  // most. Ends once the completion thread has ended its run and nothing waits.
  int CommandLoop();
  // Queues the answer as one text frame for every upgraded connection, each written as that
  // peer takes it: no peer waits for another. One for which more than kMostWaitingBytes wait
  // is closed.
  void Broadcast(const char* answer);

  // The answer to one command message, its name first, into `out` (kNamedAnswerSize bytes).
  void Dispatch(const char* request, char* out);
  // The stopping service's refusal of a card operation, the message's name first, into `out`
  // (kNamedAnswerSize bytes); nothing is run.
  static void Refuse(const char* request, char* out);
  // Push mode on with a push thread (after the previous one has ended). Serialised with
  // StopPush; does nothing while push mode is on.
  void StartPush();
  // Push mode off; returns once the push thread has ended: its wait ends at once, a card read
  // in progress is finished (and broadcast).
  void StopPush();
  // The push thread: while push mode is on, a card read, broadcast when it succeeded, then
  // the wait.
  int PushLoop();

  // The connections served at once. When one more comes, another that has not upgraded, or
  // else the upgraded one idle longest, gives way to it (ChooseConnectionToGiveWay). Each may
  // hold up to kAnswerBufferSize while it joins an upgrade request: all of them together stay
  // far within the address space of the 32-bit program.
  static constexpr std::size_t kMaxConnections = 256;
  // Connections accepted before the completion thread had made room for them are closed
  // beyond this number as they come (it may be held up by a card read).
  static constexpr std::size_t kMostConnectionsHeld = 2 * kMaxConnections;
  // How long a connection has for its whole upgrade request; it is closed after that.
  static constexpr std::uint32_t kUpgradeWaitMs = 10000;
  // Frames that may wait for one peer that takes none of them: beyond this it is closed. Frames
  // that wait for the server's own sending (a burst of answers, a slow machine) close nobody.
  static constexpr std::size_t kMostWaitingFrames = 8;
  // Bytes that may wait for one peer however it takes them: the memory that one which reads
  // too slowly holds.
  static constexpr std::size_t kMostWaitingBytes = kMostWaitingFrames * kNamedAnswerSize;
  // A peer takes none of its frames when for this long its socket has taken none of the bytes
  // waiting for it, and the system cannot take them now either: it is no longer being
  // answered, and may give way to a new connection.
  static constexpr std::uint32_t kStalledSendMs = 500;
  // How soon full places are looked at again while none may give way.
  static constexpr std::uint32_t kPlacesRecheckMs = 100;
  // A peer for which this many frames wait has its own messages wait until they drain: a
  // client that sends more than it reads slows itself down, not the others.
  static constexpr std::size_t kBusyFrames = 4;
  // The messages of one connection handled in a row before the others get their turn; a
  // command message ends the turn.
  static constexpr std::size_t kMessagesPerTurn = 4;
  // How long the completion thread goes on sending what was answered before a stop (the
  // program may end next) to peers that take it.
  static constexpr std::uint32_t kLastSendsWaitMs = 2000;

 private:
  using Frame = std::shared_ptr<const std::string>;

  // A context for an accepted connection, tied to the port with a receive posted; null when
  // kMostConnectionsHeld are open already or memory is short (the connection is closed).
  IoContext* Admit(std::unique_ptr<platform::TcpSocket> accepted);
  void PostReceive(IoContext* context);
  // Waits up to `wait` ms for one completion and handles it; on a wake, or when the wait runs
  // out, takes back the answered commands, keeps the places and serves the next turn.
  void HandleNext(std::uint32_t wait);
  // The open connections with `mark` set, each with it cleared (marks of the completion
  // thread's own, taken on that thread).
  std::vector<IoContext*> TakeMarked(bool IoContext::*mark);
  // Posts the receives held at the last stop.
  void PostHeldReceives();
  // At a stop: the whole messages received are handled, their commands refused (those of
  // peers with frames waiting too); the command in progress is finished; then what was
  // answered is written.
  void FinishRun();
  // The connections whose messages wait for their own sends to drain get their turns.
  void ServeParkedConnections();
  // The answers queued already are written, for up to kLastSendsWaitMs.
  void SendWhatWaits();
  bool AnswersWait();
  // The connections whose commands were answered get their turns again.
  void TakeBackAnsweredCommands();
  // Queues the command message for the command thread; the connection's turn waits for it.
  void QueueCommand(IoContext* context, const std::string& text);
  // The answer to one command, broadcast; false when it could not get the memory it needs.
  bool AnswerCommand(const std::string& request);
  void OnCompletion(const platform::CompletionPort::Completion& done);
  void OnReceived(IoContext* context, int bytes);
  void OnSent(IoContext* context, int bytes);
  // Puts the connection at the end of the turns.
  void GiveTurn(IoContext* context);
  // Handles up to kMessagesPerTurn whole messages of the first connection among the turns.
  void ServeTurn();
  // Handles one message; false when its turn ends: the connection was closed, or its command
  // waits to be answered. One that cannot get the memory it needs is closed.
  bool ActOrClose(IoContext* context, const WsAction& action);
  bool Act(IoContext* context, const WsAction& action);
  void Upgrade(IoContext* context, const std::string& answer);
  // Under mutex_: queues bytes for the peer; false when too many wait (the caller drops it).
  bool Enqueue(IoContext* context, const Frame& bytes);
  // Under mutex_: frames wait for the peer and it takes none of them (kStalledSendMs).
  bool TakesNoFrames(IoContext* context, std::uint32_t now);
  // Drops the peers with more than kMostWaitingFrames waiting that take none of them.
  void DropStalledPeers(std::uint32_t now);
  void PostNextSend(IoContext* context);
  // Under mutex_: out of the set at once; closed by the completion thread, which is woken.
  void Drop(IoContext* context);
  // What waiting and full places ask for: stalled peers dropped, dropped connections closed,
  // upgrades overdue closed, connections beyond kMaxConnections given way.
  void KeepPlaces();
  void CloseDroppedConnections();
  void CloseOverdueUpgrades(std::uint32_t now);
  void GiveWayToNewConnections(std::uint32_t now);
  // How long the completion thread may wait before an upgrade is overdue, or full places or
  // piled up frames are to be looked at again.
  std::uint32_t UntilNextCheck(std::uint32_t now);
  // Takes the connection out of the set, the turns, the commands and the port, closes and
  // frees it.
  void CloseConnection(IoContext* context);

  // The card reads of push mode.
  ApiHandler read_card_ = nullptr;
  ApiHandler read_cert_ = nullptr;
  CommandTable command_table_;
  WsCommands commands_;
  std::unique_ptr<CAcceptTaskThread> accept_thread_;
  std::unique_ptr<CReciveTaskThread> completion_thread_;
  std::unique_ptr<CCommandTaskThread> command_thread_;
  std::unique_ptr<CReadTaskThead> push_thread_;
  Mutex push_control_;  // StartPush and StopPush one at a time
  Pause pause_;  // the push thread's wait and the accept retry, ended by StopPush and Stop
  std::unique_ptr<platform::CompletionPort> port_;
  Mutex mutex_;
  void* notify_ = nullptr;
  int port_number_ = 0;
  char ip_[17] = {};
  char* answer_;  // the command thread's answer, zeroed again after each use
  std::atomic<bool> stop_{false};
  std::set<IoContext*> open_;     // every connection not yet closed, under mutex_
  std::set<IoContext*> dropped_;  // dropped by a broadcast, not yet closed; under mutex_
  // The connections not yet upgraded, in the order of their accepts; under mutex_.
  std::list<IoContext*> awaiting_upgrade_;
  IoContext* newest_ = nullptr;  // the last one accepted, while open; under mutex_
  // The connections with whole messages to handle, in turn; the completion thread's own.
  std::deque<IoContext*> turns_;
  bool places_short_ = false;  // more open than served, none of them able to give way
  bool frames_pile_up_ = false;  // more than kMostWaitingFrames wait for a peer that takes them

  WsCommandQueue command_queue_;
  WebSocketCodec codec_;
};

}  // namespace lumarin
