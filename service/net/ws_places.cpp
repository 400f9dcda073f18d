// The connection places: how many are held, which one gives way to a new one, the upgrades
// overdue, and a connection's close.
#include "service/net/ws_server.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "service/net/ws_giving_way.h"
#include "service/net/ws_ticks.h"
#include "service/shell/service_log.h"

namespace lumarin {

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

void WsServer::KeepPlaces() {
  const std::uint32_t now = platform::TickCountMs();
  DropStalledPeers(now);
  CloseDroppedConnections();
  CloseOverdueUpgrades(now);
  GiveWayToNewConnections(now);
}

void WsServer::CloseOverdueUpgrades(std::uint32_t now) {
  std::vector<IoContext*> overdue;
  {
    MutexLock lock;
    lock.Acquire(mutex_);
    for (IoContext* context : awaiting_upgrade_) {
      if (MsSince(context->accepted_at, now) < kUpgradeWaitMs) break;
      overdue.push_back(context);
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
        const bool sending = !context->outgoing.empty() && !TakesNoFrames(context, now);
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
  std::uint32_t wait = places_short_ || frames_pile_up_ ? kPlacesRecheckMs
                                                       : platform::CompletionPort::kNoTimeLimit;
  MutexLock lock;
  lock.Acquire(mutex_);
  if (awaiting_upgrade_.empty()) return wait;
  return std::min(wait, MsUntil(awaiting_upgrade_.front()->accepted_at + kUpgradeWaitMs, now));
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
  if (context->command_waiting) command_queue_.Forget(context);
  // The system no longer touches its buffers once it is forgotten.
  port_->Forget(context);
  delete context;
}

}  // namespace lumarin
