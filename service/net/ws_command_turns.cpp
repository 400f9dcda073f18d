// The turns of the connections with whole messages to handle, and the command thread that
// runs their commands one at a time.
#include "service/net/ws_server.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "service/shell/service_log.h"

namespace lumarin {

void WsServer::QueueCommand(IoContext* context, const std::string& text) {
  command_queue_.Push(context, text);
  context->command_waiting = true;
}

void WsServer::TakeBackAnsweredCommands() {
  for (const auto& [context, had_memory] : command_queue_.TakeAnswered()) {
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
  WsCommandQueue::Command next;
  while (command_queue_.Next(&next)) {
    command_queue_.Finish(AnswerCommand(next.text));
    // The completion thread gives the connection its turn again.
    port_->Wake();
  }
  return 0;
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
      // At a stop every message received is answered, however many frames wait.
      if (context->outgoing.size() >= kBusyFrames && !stop_) {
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
      // A connection that has not upgraded gets no answer: it runs nothing either.
      if (!context->upgraded) return true;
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

}  // namespace lumarin
