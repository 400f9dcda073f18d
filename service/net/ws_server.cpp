#include "service/net/ws_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "service/net/connection_cap.h"
#include "service/net/service_text.h"
#include "service/net/ws_giving_way.h"
#include "service/shell/service_log.h"

namespace lumarin {

// Never destroyed: a static server of another file, destroyed later at exit, still closes
// its connections through it.
std::set<IoContext*, IoContextOrder>& gWsConnections = *new std::set<IoContext*, IoContextOrder>;

namespace {

// The wake-up connection goes to our own listener: it is there at once or not at all.
constexpr std::uint32_t kWakeUpWaitMs = 1000;

constexpr int kListenBacklog = 10;

// The trace lines of the server go to standard output.
void Trace(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}

// The milliseconds from `now` until `deadline_ms` on the wrapping tick count; 0 once passed.
std::uint32_t MsUntil(std::uint32_t deadline_ms, std::uint32_t now) {
  const auto left = static_cast<std::int32_t>(deadline_ms - now);
  return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

// The milliseconds from `then` to `now`; 0 for a time after `now`: the accept thread stamps a
// connection it admits after the completion thread read its clock, and unsigned, that age
// would wrap to some 49 days, and a connection just accepted would be closed as overdue.
std::uint32_t MsSince(std::uint32_t then, std::uint32_t now) { return MsUntil(now, then); }

}  // namespace

IoContext::IoContext(std::unique_ptr<platform::TcpSocket> accepted, std::uint32_t now)
    : connection(std::move(accepted)),
      socket(connection->NativeHandle()),
      reader(kAnswerBufferSize),
      accepted_at(now),
      last_active(now) {}

IoContext::~IoContext() = default;

void CAcceptTaskThread::Run() {
  if (server_ != nullptr) server_->AcceptLoop();
}

void CReciveTaskThread::Run() {
  if (server_ != nullptr) server_->CompletionLoop();
}

void CCommandTaskThread::Run() {
  if (server_ != nullptr) server_->CommandLoop();
}

void CReadTaskThead::Run() {
  if (server_ != nullptr) server_->PushLoop();
}

WsServer::WsServer(const RouteHandlers& handlers)
    : WsServer(WsCommands{[this](const char* request, char* out) { Dispatch(request, out); },
                          [this] { StopPush(); }, Refuse}) {
  read_card_ = handlers.readCard;
  read_cert_ = handlers.readCert;
  const std::pair<const char*, ApiHandler> commands[] = {
      {"readCert", handlers.readCert},
      {"readCard", handlers.readCard},
      {"connect", handlers.connect},
      {"disconnect", handlers.disconnect},
      {"getVersion", handlers.getVersion},
      {"getStatus", handlers.getStatus},
      {"readICCardSN", handlers.readICCardSN},
      {"readIDCardSN", handlers.readIDCardSN},
      {"getSAMID", handlers.getSAMID},
      {"readM1Card", handlers.readM1Card},
      {"writeM1Card", handlers.writeM1Card},
      {"handleAPDUCMD", handlers.handleAPDUCMD},
      {"mute", handlers.mute},
      {"getSAMIDStr", handlers.getSAMIDStr},
      {"repeatRead", handlers.repeatRead},
      {"openPush", ApiOpenPush},
      {"closePush", ApiClosePush},
  };
  for (const auto& [name, handler] : commands)
    if (handler != nullptr) command_table_.emplace(name, handler);
}

WsServer::WsServer(WsCommands commands)
    : WsServer(std::move(commands), platform::CompletionPort::Create()) {}

WsServer::WsServer(WsCommands commands, std::unique_ptr<platform::CompletionPort> port)
    : commands_(std::move(commands)),
      accept_thread_(std::make_unique<CAcceptTaskThread>(this)),
      completion_thread_(std::make_unique<CReciveTaskThread>(this)),
      command_thread_(std::make_unique<CCommandTaskThread>(this)),
      push_thread_(std::make_unique<CReadTaskThead>(this)),
      port_(std::move(port)),
      answer_(static_cast<char*>(std::calloc(kNamedAnswerSize, 1))) {
  accept_thread_->SetAutoDelete(0);
  completion_thread_->SetAutoDelete(0);
  command_thread_->SetAutoDelete(0);
  push_thread_->SetAutoDelete(0);
  push_control_.Create();
  mutex_.Create();
}

WsServer::~WsServer() {
  // The threads end before their objects go: a thread object destroyed while its thread still
  // runs would have its own Run called half-destroyed.
  StopAndWait();
  accept_thread_.reset();
  completion_thread_.reset();
  command_thread_.reset();
  push_thread_.reset();
  // No thread of ours runs now: what is still open is closed here.
  while (!open_.empty()) CloseConnection(*open_.begin());
  std::free(answer_);
}

bool WsServer::Start(void* notify, const char* ip, int port) {
  if (accept_thread_->IsRunning()) accept_thread_->WaitWithMessagePump();
  if (completion_thread_->IsRunning()) completion_thread_->WaitWithMessagePump();
  if (command_thread_->IsRunning()) command_thread_->WaitWithMessagePump();
  notify_ = notify;
  std::memset(ip_, 0, sizeof ip_);
  std::strncpy(ip_, ip, sizeof ip_ - 1);
  port_number_ = port;
  stop_ = false;
  {
    std::lock_guard<std::mutex> hold(commands_lock_);
    commands_ended_ = false;
  }
  accept_thread_->Start();
  completion_thread_->Start();
  command_thread_->Start();
  return true;
}

void WsServer::Stop() {
  commands_.stop_push();
  stop_ = true;
  pause_.Wake();
  if (accept_thread_->IsRunning()) {
    std::unique_ptr<platform::TcpSocket> wake = platform::TcpSocket::Create();
    if (wake) wake->Connect("127.0.0.1", static_cast<std::uint16_t>(port_number_), kWakeUpWaitMs);
  }
  port_->Wake();
}

void WsServer::StopAndWait() {
  Stop();
  accept_thread_->WaitWithMessagePump();
  completion_thread_->WaitWithMessagePump();
  command_thread_->WaitWithMessagePump();
  // An openPush handled before the completion thread ended may have started push again.
  commands_.stop_push();
}

int WsServer::AcceptLoop() {
  std::unique_ptr<platform::TcpListener> listener = platform::TcpListener::Create();
  // A port held elsewhere: nothing to accept on (the listener closes with the loop).
  if (!listener || !listener->Listen(static_cast<std::uint16_t>(port_number_), kListenBacklog))
    return -1;
  while (!stop_) {
    std::unique_ptr<platform::TcpSocket> accepted = listener->Accept();
    Trace("accept\n");
    if (!accepted) {
      // Out of descriptors, or a queued peer gone: the next accept may well succeed.
      pause_.Wait(kFailedAcceptPauseMs, [this] { return stop_.load(); });
      continue;
    }
    // Each answer is written whole: its last bytes must not wait for the peer's acknowledgement.
    accepted->SendAtOnce();
    // The completion thread sees its upgrade deadline, and makes room when the places are full.
    if (Admit(std::move(accepted)) != nullptr) port_->Wake();
  }
  return 0;
}

IoContext* WsServer::Admit(std::unique_ptr<platform::TcpSocket> accepted) {
  MutexLock lock;
  lock.Acquire(mutex_);
  if (open_.size() >= kMostConnectionsHeld) {
    ServiceLogf("WebSocket connection refused: %u connections held already",
                static_cast<unsigned>(open_.size()));
    return nullptr;
  }
  try {
    auto context = std::make_unique<IoContext>(std::move(accepted), platform::TickCountMs());
    awaiting_upgrade_.push_back(context.get());
    open_.insert(context.get());
    newest_ = context.get();
    // Under the lock: the completion thread may close it as soon as it is listed.
    port_->Associate(context->socket, context.get());
    PostReceive(context.get());
    return context.release();
  } catch (const std::bad_alloc&) {
    ServiceLogf("WebSocket connection refused: out of memory");
    return nullptr;
  }
}

int WsServer::CompletionLoop() {
  PostHeldReceives();
  while (!stop_) {
    // Connections with messages waiting are served between the completions already there.
    HandleNext(turns_.empty() ? UntilNextCheck(platform::TickCountMs()) : 0);
  }
  FinishRun();
  return 0;
}

void WsServer::HandleNext(std::uint32_t wait) {
  Trace("before GetQueuedCompletionStatus\n");
  const platform::CompletionPort::Completion done = port_->Wait(wait);
  Trace("after GetQueuedCompletionStatus\n");
  if (done.key != nullptr) {
    OnCompletion(done);
    return;
  }
  // A wake, a wait run out, or no completion left for now.
  TakeBackAnsweredCommands();
  KeepPlaces();
  if (!turns_.empty()) ServeTurn();
}

void WsServer::PostHeldReceives() {
  MutexLock lock;
  lock.Acquire(mutex_);
  for (IoContext* context : open_) {
    if (!context->receive_held) continue;
    context->receive_held = false;
    PostReceive(context);
  }
}

void WsServer::FinishRun() {
  // Every message received before the stop gets its answer: no receive is posted any more,
  // so this ends once the command in progress has.
  while (!turns_.empty() || CommandsWait())
    HandleNext(turns_.empty() ? platform::CompletionPort::kNoTimeLimit : 0);
  EndCommands();
  SendWhatWaits();
}

void WsServer::SendWhatWaits() {
  const std::uint32_t start = platform::TickCountMs();
  for (;;) {
    const std::uint32_t spent = platform::TickCountMs() - start;
    if (spent >= kLastSendsWaitMs || !AnswersWait()) return;
    const platform::CompletionPort::Completion done = port_->Wait(kLastSendsWaitMs - spent);
    // A message received meanwhile is handled after the next start.
    if (done.key != nullptr) OnCompletion(done);
  }
}

bool WsServer::CommandsWait() {
  std::lock_guard<std::mutex> hold(commands_lock_);
  return !waiting_commands_.empty() || command_running_ || !answered_commands_.empty();
}

void WsServer::EndCommands() {
  {
    std::lock_guard<std::mutex> hold(commands_lock_);
    commands_ended_ = true;
  }
  commands_changed_.notify_all();
}

void WsServer::QueueCommand(IoContext* context, const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(commands_lock_);
    waiting_commands_.push_back({context, text});
  }
  context->command_waiting = true;
  commands_changed_.notify_all();
}

void WsServer::TakeBackAnsweredCommands() {
  std::vector<std::pair<IoContext*, bool>> answered;
  {
    std::lock_guard<std::mutex> hold(commands_lock_);
    answered.swap(answered_commands_);
  }
  for (const auto& [context, had_memory] : answered) {
    context->command_waiting = false;
    if (had_memory) {
      GiveTurn(context);
    } else {
      ServiceLogf("WebSocket connection closed: out of memory");
      CloseConnection(context);
    }
  }
}

int WsServer::CommandLoop() {
  std::unique_lock<std::mutex> hold(commands_lock_);
  for (;;) {
    commands_changed_.wait(hold, [this] { return !waiting_commands_.empty() || commands_ended_; });
    if (waiting_commands_.empty()) return 0;
    WaitingCommand next = std::move(waiting_commands_.front());
    waiting_commands_.pop_front();
    command_running_ = true;
    running_command_ = next.context;
    hold.unlock();
    const bool had_memory = AnswerCommand(next.text);
    hold.lock();
    command_running_ = false;
    if (running_command_ != nullptr) answered_commands_.emplace_back(running_command_, had_memory);
    running_command_ = nullptr;
    // The completion thread gives the connection its turn again.
    port_->Wake();
  }
}

bool WsServer::AnswerCommand(const std::string& request) {
  try {
    // At a stop no command runs any more: the program may be about to end.
    (stop_ ? commands_.refuse : commands_.dispatch)(request.c_str(), answer_);
    Broadcast(answer_);
  } catch (const std::bad_alloc&) {
    std::memset(answer_, 0, kNamedAnswerSize);
    return false;
  }
  std::memset(answer_, 0, std::strlen(answer_));
  return true;
}

bool WsServer::AnswersWait() {
  MutexLock lock;
  lock.Acquire(mutex_);
  for (IoContext* context : open_)
    if (!context->outgoing.empty() && dropped_.count(context) == 0) return true;
  return false;
}

void WsServer::OnCompletion(const platform::CompletionPort::Completion& done) {
  auto* context = static_cast<IoContext*>(done.key);
  if (done.bytes == 0) {
    if (!done.sent) Trace("achive zero，disconnect\n");
    CloseConnection(context);
  } else if (done.sent) {
    OnSent(context, done.bytes);
  } else {
    OnReceived(context, done.bytes);
  }
}

void WsServer::OnReceived(IoContext* context, int bytes) {
  const char* received = context->reader.ReceiveSpace();
  const std::string text(received, std::find(received, received + bytes, '\0'));
  Trace(EscapeControlBytes(text).append("\n").c_str());
  context->reader.Take(static_cast<std::size_t>(bytes), 0);
  GiveTurn(context);
}

void WsServer::OnSent(IoContext* context, int bytes) {
  bool drained;
  {
    MutexLock lock;
    lock.Acquire(mutex_);
    context->send_posted = false;
    context->front_sent += static_cast<std::size_t>(bytes);
    context->send_progress_at = platform::TickCountMs();
    if (context->front_sent == context->outgoing.front()->size()) {
      context->outgoing.pop_front();
      context->front_sent = 0;
      context->last_active = platform::TickCountMs();
    }
    if (!context->outgoing.empty()) PostNextSend(context);
    drained = context->outgoing.size() < kBusyFrames;
  }
  if (context->parked && drained) {
    context->parked = false;
    GiveTurn(context);
  }
}

void WsServer::GiveTurn(IoContext* context) {
  context->has_turn = true;
  turns_.push_back(context);
}

void WsServer::ServeTurn() {
  IoContext* context = turns_.front();
  turns_.pop_front();
  context->has_turn = false;
  for (std::size_t handled = 0; handled < kMessagesPerTurn; ++handled) {
    {
      MutexLock lock;
      lock.Acquire(mutex_);
      if (dropped_.count(context) != 0) return;  // closed with the next wake
      if (context->outgoing.size() >= kBusyFrames) {
        context->parked = true;
        return;
      }
    }
    const std::vector<WsAction> next = context->reader.Take(0, 1);
    if (next.empty()) {
      // After a stop the next run receives: what comes meanwhile is not this run's to answer.
      if (stop_) {
        context->receive_held = true;
      } else {
        PostReceive(context);
      }
      return;
    }
    if (!ActOrClose(context, next.front())) return;
  }
  GiveTurn(context);
}

bool WsServer::ActOrClose(IoContext* context, const WsAction& action) {
  try {
    return Act(context, action);
  } catch (const std::bad_alloc&) {
    ServiceLogf("WebSocket connection closed: out of memory");
    CloseConnection(context);
    return false;
  }
}

bool WsServer::Act(IoContext* context, const WsAction& action) {
  context->last_active = platform::TickCountMs();
  switch (action.kind) {
    case WsAction::kUpgrade:
      Upgrade(context, action.text);
      return true;
    case WsAction::kDispatch:
      QueueCommand(context, action.text);
      return false;
    case WsAction::kRefuse:
      // Short, and the first bytes sent on the connection: the socket takes it whole.
      context->connection->SendWithoutWaiting(
          reinterpret_cast<const std::uint8_t*>(action.text.data()), action.text.size());
      CloseConnection(context);
      return false;
    case WsAction::kClose:
      commands_.stop_push();
      CloseConnection(context);
      return false;
    case WsAction::kDrop:
      CloseConnection(context);
      return false;
  }
  return true;
}

void WsServer::Upgrade(IoContext* context, const std::string& answer) {
  context->upgraded = true;
  const Frame bytes = std::make_shared<const std::string>(answer);
  MutexLock lock;
  lock.Acquire(mutex_);
  if (context->awaiting_upgrade) {
    awaiting_upgrade_.remove(context);
    context->awaiting_upgrade = false;
  }
  if (dropped_.count(context) != 0) return;
  if (Enqueue(context, bytes)) {
    gWsConnections.insert(context);
  } else {
    Drop(context);
  }
}

void WsServer::Broadcast(const char* answer) {
  const auto length = static_cast<unsigned int>(strnlen(answer, kNamedAnswerSize - 1));
  Frame frame;
  try {
    auto encoded = std::make_shared<std::string>(length + WebSocketCodec::kMaxFrameOverhead, '\0');
    encoded->resize(static_cast<std::size_t>(
        codec_.EncodeFrame(answer, length, &(*encoded)[0], kFrameText)));
    frame = std::move(encoded);
  } catch (const std::bad_alloc&) {
    ServiceLogf("WebSocket answer not sent: out of memory");
    return;
  }
  MutexLock lock;
  lock.Acquire(mutex_);
  std::vector<IoContext*> overflowing;
  for (IoContext* receiver : gWsConnections)
    if (!Enqueue(receiver, frame)) overflowing.push_back(receiver);
  for (IoContext* receiver : overflowing) Drop(receiver);
}

bool WsServer::Enqueue(IoContext* context, const Frame& bytes) {
  try {
    context->outgoing.push_back(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (context->outgoing.size() > kMostWaitingFrames) return false;
  if (context->outgoing.size() == 1) context->send_progress_at = platform::TickCountMs();
  if (!context->send_posted) PostNextSend(context);
  return true;
}

void WsServer::PostNextSend(IoContext* context) {
  const std::string& front = *context->outgoing.front();
  port_->PostSend(context, front.data() + context->front_sent, front.size() - context->front_sent);
  context->send_posted = true;
}

void WsServer::Drop(IoContext* context) {
  gWsConnections.erase(context);
  dropped_.insert(context);
  port_->Wake();
}

void WsServer::KeepPlaces() {
  CloseDroppedConnections();
  const std::uint32_t now = platform::TickCountMs();
  CloseOverdueUpgrades(now);
  GiveWayToNewConnections(now);
}

void WsServer::CloseDroppedConnections() {
  std::set<IoContext*> dropped;
  {
    MutexLock lock;
    lock.Acquire(mutex_);
    dropped.swap(dropped_);
  }
  for (IoContext* context : dropped) {
    ServiceLogf("WebSocket connection closed: %u answers waited for it",
                static_cast<unsigned>(kMostWaitingFrames));
    CloseConnection(context);
  }
}

void WsServer::CloseOverdueUpgrades(std::uint32_t now) {
  std::vector<IoContext*> overdue;
  {
    MutexLock lock;
    lock.Acquire(mutex_);
    for (IoContext* context : awaiting_upgrade_) {
      if (MsSince(context->accepted_at, now) < kUpgradeWaitMs) break;
      // Its request waits to be answered.
      if (!context->has_turn && !context->command_waiting) overdue.push_back(context);
    }
  }
  for (IoContext* context : overdue) {
    ServiceLogf("WebSocket connection closed: no upgrade request within %u s",
                static_cast<unsigned>(kUpgradeWaitMs / 1000));
    CloseConnection(context);
  }
}

void WsServer::GiveWayToNewConnections(std::uint32_t now) {
  for (;;) {
    std::vector<IoContext*> holders;
    std::vector<WsPlace> places;
    {
      MutexLock lock;
      lock.Acquire(mutex_);
      places_short_ = false;
      if (open_.size() <= kMaxConnections) return;
      for (IoContext* context : open_) {
        if (context == newest_) continue;  // the one the others give way to
        // A peer that takes nothing of its answers is not being answered any more.
        const bool sending = !context->outgoing.empty() &&
                             MsSince(context->send_progress_at, now) < kStalledSendMs;
        holders.push_back(context);
        places.push_back({context->upgraded,
                          context->has_turn || context->command_waiting || sending,
                          MsSince(context->upgraded ? context->last_active : context->accepted_at, now)});
      }
    }
    const std::size_t chosen = ChooseConnectionToGiveWay(places);
    if (chosen == places.size()) {
      // Looked at again soon: a peer's sends may stall meanwhile.
      places_short_ = true;
      return;
    }
    ServiceLogf("WebSocket connection closed for a new one: %u connections served at once",
                static_cast<unsigned>(kMaxConnections));
    CloseConnection(holders[chosen]);
  }
}

std::uint32_t WsServer::UntilNextCheck(std::uint32_t now) {
  std::uint32_t wait = places_short_ ? kPlacesRecheckMs : platform::CompletionPort::kNoTimeLimit;
  MutexLock lock;
  lock.Acquire(mutex_);
  if (awaiting_upgrade_.empty()) return wait;
  return std::min(wait, MsUntil(awaiting_upgrade_.front()->accepted_at + kUpgradeWaitMs, now));
}

void WsServer::PostReceive(IoContext* context) {
  port_->PostReceive(context, context->reader.ReceiveSpace(), context->reader.ReceiveRoom());
}

void WsServer::CloseConnection(IoContext* context) {
  {
    MutexLock lock;
    lock.Acquire(mutex_);
    gWsConnections.erase(context);
    open_.erase(context);
    dropped_.erase(context);
    if (context->awaiting_upgrade) awaiting_upgrade_.remove(context);
    if (newest_ == context) newest_ = nullptr;
  }
  if (context->has_turn) turns_.erase(std::find(turns_.begin(), turns_.end(), context));
  if (context->command_waiting) ForgetCommand(context);
  // The system no longer touches its buffers once it is forgotten.
  port_->Forget(context);
  delete context;
}

void WsServer::ForgetCommand(IoContext* context) {
  std::lock_guard<std::mutex> hold(commands_lock_);
  const auto waiting = [context](const WaitingCommand& command) {
    return command.context == context;
  };
  waiting_commands_.erase(
      std::remove_if(waiting_commands_.begin(), waiting_commands_.end(), waiting),
      waiting_commands_.end());
  if (running_command_ == context) running_command_ = nullptr;
  const auto answered = [context](const std::pair<IoContext*, bool>& command) {
    return command.first == context;
  };
  answered_commands_.erase(
      std::remove_if(answered_commands_.begin(), answered_commands_.end(), answered),
      answered_commands_.end());
}

}  // namespace lumarin
