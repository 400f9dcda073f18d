// The accept thread and the completion thread's loop: each completed receive and send taken
// from the port as it comes.
#include "service/net/ws_server.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "service/net/connection_cap.h"
#include "service/net/service_text.h"

namespace lumarin {

namespace {

constexpr int kListenBacklog = 10;

// The trace lines of the server go to standard output.
void Trace(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}

}  // namespace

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

void WsServer::PostReceive(IoContext* context) {
  port_->PostReceive(context, context->reader.ReceiveSpace(), context->reader.ReceiveRoom());
}

}  // namespace lumarin
