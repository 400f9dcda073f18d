// The end of a run: what was received before the stop is answered, then written to the
// clients that take it.
#include "service/net/ws_server.h"

#include <vector>

#include "platform/clock.h"

namespace lumarin {

std::vector<IoContext*> WsServer::TakeMarked(bool IoContext::*mark) {
  std::vector<IoContext*> marked;
  MutexLock lock;
  lock.Acquire(mutex_);
  for (IoContext* context : open_) {
    if (!(context->*mark)) continue;
    context->*mark = false;
    marked.push_back(context);
  }
  return marked;
}

void WsServer::PostHeldReceives() {
  for (IoContext* context : TakeMarked(&IoContext::receive_held)) PostReceive(context);
}

void WsServer::FinishRun() {
  ServeParkedConnections();
  // Every message received before the stop gets its answer: no receive is posted any more,
  // so this ends once the command in progress has.
  while (!turns_.empty() || command_queue_.Busy())
    HandleNext(turns_.empty() ? platform::CompletionPort::kNoTimeLimit : 0);
  command_queue_.Close();
  SendWhatWaits();
}

void WsServer::ServeParkedConnections() {
  for (IoContext* context : TakeMarked(&IoContext::parked)) GiveTurn(context);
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

bool WsServer::AnswersWait() {
  MutexLock lock;
  lock.Acquire(mutex_);
  for (IoContext* context : open_)
    if (!context->outgoing.empty() && dropped_.count(context) == 0) return true;
  return false;
}

}  // namespace lumarin
