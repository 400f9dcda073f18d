/*
 * Ties each worker thread to one server loop and builds the server. The RouteHandlers constructor
 * delegates to the WsCommands one, which delegates to the one taking a port; that one creates the
 * threads, the answer buffer and the mutexes. Start waits out the accept, completion and command
 * threads of an earlier run, records the settings and starts those three; the push thread is left
 * to StartPush. Stop sets stop_ and wakes each blocked wait, StopAndWait then waits for the
 * threads, and the destructor runs it before freeing anything.
 */
#include "service/net/ws_server.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace lumarin {

namespace {

// The wake-up connection goes to our own listener: it is there at once or not at all.
constexpr std::uint32_t kWakeUpWaitMs = 1000;

}  // namespace

// Each Run only forwards to its server loop; the loop's return value is dropped.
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

// The delegated constructors run first, so the table is filled after the threads and port exist
// but before Start can run any command.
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
  // The thread objects stay owned by these unique_ptrs, which the destructor resets only after
  // StopAndWait.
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
  // Freed only once every thread has ended; it came from calloc, so it goes with free.
  std::free(answer_);
}

bool WsServer::Start(void* notify, const char* ip, int port) {
  // A restart first waits for the threads still ending after the previous Stop, so no loop of the
  // old run overlaps the new one.
  if (accept_thread_->IsRunning()) accept_thread_->WaitWithMessagePump();
  if (completion_thread_->IsRunning()) completion_thread_->WaitWithMessagePump();
  if (command_thread_->IsRunning()) command_thread_->WaitWithMessagePump();
  notify_ = notify;
  // At most 16 characters are copied and the last byte stays zero: a 20-character address keeps
  // its first 16.
  std::memset(ip_, 0, sizeof ip_);
  std::strncpy(ip_, ip, sizeof ip_ - 1);
  port_number_ = port;
  // Cleared before the threads start; otherwise each while (!stop_) loop would end at once.
  stop_ = false;
  command_queue_.Open();
  accept_thread_->Start();
  completion_thread_->Start();
  command_thread_->Start();
  return true;
}

void WsServer::Stop() {
  commands_.stop_push();
  stop_ = true;
  // Wakes an accept loop pausing after a failed accept, so it sees stop_ at once.
  pause_.Wake();
  if (accept_thread_->IsRunning()) {
    // Accept blocks until a connection comes; a connection to the loopback on the same port makes
    // it return so the loop sees stop_. kWakeUpWaitMs bounds the connect, and the socket goes when
    // wake leaves scope.
    std::unique_ptr<platform::TcpSocket> wake = platform::TcpSocket::Create();
    if (wake) wake->Connect("127.0.0.1", static_cast<std::uint16_t>(port_number_), kWakeUpWaitMs);
  }
  // Ends the completion thread's wait in HandleNext with a null key; CompletionLoop then sees
  // stop_ and goes on to FinishRun.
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

}  // namespace lumarin
