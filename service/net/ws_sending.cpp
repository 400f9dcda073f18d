// The sending: each frame queued for each client and written as that client takes it, with
// the bound on what may wait for one client.
#include "service/net/ws_server.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "service/net/ws_ticks.h"
#include "service/shell/service_log.h"

namespace lumarin {

// Runs on the completion thread for each finished send. A send may cover only part of the front
// frame, so front_sent adds up until it reaches that frame's size; only then is the frame popped
// and its bytes taken off outgoing_bytes.
void WsServer::OnSent(IoContext* context, int bytes) {
  bool drained;
  {
    MutexLock lock;
    lock.Acquire(mutex_);
    context->send_posted = false;
    // For example, a 300-byte frame taken as 200 and then 100 bytes is popped only on the second
    // completion, and the remaining 100 are posted in between.
    context->front_sent += static_cast<std::size_t>(bytes);
    context->send_progress_at = platform::TickCountMs();
    if (context->front_sent == context->outgoing.front()->size()) {
      context->outgoing_bytes -= context->front_sent;
      context->outgoing.pop_front();
      context->front_sent = 0;
      context->last_active = platform::TickCountMs();
    }
    if (!context->outgoing.empty()) PostNextSend(context);
    // Fewer than kBusyFrames waiting frees a parked connection: with 4 left it stays parked, with
    // 3 it gets its turn again.
    drained = context->outgoing.size() < kBusyFrames;
  }
  if (context->parked && drained) {
    context->parked = false;
    GiveTurn(context);
  }
}

// Encodes the answer once and shares the same bytes among all receivers, so a broadcast costs one
// encoded frame however many peers there are.
void WsServer::Broadcast(const char* answer) {
  // strnlen stops at kNamedAnswerSize - 1, so an answer without a terminator is never read past
  // that bound.
  const auto length = static_cast<unsigned int>(strnlen(answer, kNamedAnswerSize - 1));
  Frame frame;
  try {
    // Sized for the largest frame header, then shrunk to the length EncodeFrame returns.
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
  // Receivers are dropped only after the loop: Drop erases from gWsConnections, which would
  // invalidate this loop's iterator.
  for (IoContext* receiver : gWsConnections)
    if (!Enqueue(receiver, frame)) overflowing.push_back(receiver);
  for (IoContext* receiver : overflowing) Drop(receiver);
}

// When the byte bound is passed, the frame stays queued and counted, and false tells the caller to
// drop the connection.
bool WsServer::Enqueue(IoContext* context, const Frame& bytes) {
  try {
    context->outgoing.push_back(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  context->outgoing_bytes += bytes->size();
  if (context->outgoing_bytes > kMostWaitingBytes) return false;
  if (context->outgoing.size() == 1) context->send_progress_at = platform::TickCountMs();
  // The completion thread watches whether it takes them.
  if (context->outgoing.size() == kMostWaitingFrames + 1) port_->Wake();
  // One send is posted at a time; OnSent posts the next, so frames go out in the order they were
  // queued.
  if (!context->send_posted) PostNextSend(context);
  return true;
}

// All three must hold: frames waiting, no progress for kStalledSendMs, and the port reporting the
// send held by the peer.
bool WsServer::TakesNoFrames(IoContext* context, std::uint32_t now) {
  // Its own socket says so, not the completion thread's handling of what it took: on a busy
  // machine that thread may not have run for a while.
  return !context->outgoing.empty() && MsSince(context->send_progress_at, now) >= kStalledSendMs &&
         port_->SendWaitsForPeer(context);
}

// Only peers past kMostWaitingFrames are checked. A backlog that still moves sets frames_pile_up_,
// so UntilNextCheck looks again after kPlacesRecheckMs.
void WsServer::DropStalledPeers(std::uint32_t now) {
  MutexLock lock;
  lock.Acquire(mutex_);
  frames_pile_up_ = false;
  for (IoContext* context : open_) {
    // Dropped ones are skipped: they already wait in dropped_ to be closed.
    if (context->outgoing.size() <= kMostWaitingFrames || dropped_.count(context) != 0) continue;
    if (TakesNoFrames(context, now)) {
      Drop(context);
    } else {
      frames_pile_up_ = true;
    }
  }
}

void WsServer::PostNextSend(IoContext* context) {
  const std::string& front = *context->outgoing.front();
  // Resumes the front frame after the bytes of it already sent.
  port_->PostSend(context, front.data() + context->front_sent, front.size() - context->front_sent);
  context->send_posted = true;
}

// Leaving gWsConnections at once stops later broadcasts from queueing for it; the close is left to
// the completion thread.
void WsServer::Drop(IoContext* context) {
  gWsConnections.erase(context);
  dropped_.insert(context);
  port_->Wake();
}

void WsServer::CloseDroppedConnections() {
  std::set<IoContext*> dropped;
  {
    MutexLock lock;
    lock.Acquire(mutex_);
    // The swap takes the whole set under the lock and leaves dropped_ empty; the closes run
    // outside the lock, since CloseConnection takes mutex_ itself.
    dropped.swap(dropped_);
  }
  for (IoContext* context : dropped) {
    ServiceLogf("WebSocket connection closed: it does not take the answers that wait for it");
    CloseConnection(context);
  }
}

}  // namespace lumarin
