/*
 * Bounds how many connections one listener serves at once and, when it is full, chooses one
 * connection to cut off. Each connection's Place adds itself to places_ under the cap's lock and
 * keeps its whole state in one atomic, waitingSince_. The connection's own thread moves that state
 * through Started, Heard, AnswerBegins, SendBegins, SendProgressed and AnswerEnded, while the
 * accept thread reads it in MakeRoom. A connection is claimed by compare-exchanging its state to
 * kCutOff, so a thread that begins an answer first keeps its connection. leaving_ counts places
 * cut off whose destructor has not yet run.
 */
#include "service/net/connection_cap.h"

#include <algorithm>

#include "service/shell/service_log.h"

namespace lumarin {

bool ConnectionCap::MakeRoom(const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> lock(lock_);
  bool cutOff = false;
  // Places already cut off do not count. For example, 130 places with 2 leaving makes 128 open, so
  // the cap is still full.
  while (!stop.load() && places_.size() - leaving_ >= kMaxOpenConnections) {
    const Place::Ms now = Place::Now();
    Place::Ms wakeAt = kNever;
    // Past kMaxLeavingConnections, nothing more is cut off until a cut-off thread ends and its
    // destructor wakes this wait.
    if (leaving_ < kMaxLeavingConnections) {
      cutOff = CutOffOne(now, wakeAt);
      if (cutOff) break;
    } else {
      wakeAt = now + kLookAgainMs;  // until one of those cut off has gone
    }
    // Every place is being answered: the first whose answer is sent gives way (AnswerEnded).
    // Meanwhile one may begin to send, and stall.
    newcomerWaits_ = wakeAt == kNever;
    // No place can give way, so AnswerEnded will hand over the first place that finishes. The wait
    // is bounded because an answer may stall meanwhile and become cuttable.
    if (newcomerWaits_) wakeAt = now + kStalledAnswerMs;
    // At least 1 ms, so that a wake time already past never turns into a zero or negative wait.
    changed_.wait_for(lock, std::chrono::milliseconds(std::max<Place::Ms>(wakeAt - now, 1)));
  }
  newcomerWaits_ = false;
  lock.unlock();
  if (cutOff)
    ServiceLogf("connection cut off for a new one: %u connections open",
                static_cast<unsigned>(kMaxOpenConnections));
  return !stop.load();
}

void ConnectionCap::Wake() {
  std::lock_guard<std::mutex> lock(lock_);
  changed_.notify_all();
}

void ConnectionCap::CloseAll(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> lock(lock_);
  while (!places_.empty() && std::chrono::steady_clock::now() < deadline) {
    for (Place* place : places_) CutOffIfWaiting(*place);
    // Those answering, or not yet started, are looked at again.
    changed_.wait_for(lock, std::chrono::milliseconds(kLookAgainMs));
  }
}

void ConnectionCap::CutOffIfWaiting(Place& place) {
  // CloseAll calls this with lock_ held, which is what left_ requires.
  if (place.left_) return;  // its socket may be closing
  Place::Ms waiting = place.waitingSince_.load();
  Place::Ms wakeAt = kNever;
  // A failed weak exchange reloads `waiting`. The loop ends once the place begins answering or
  // sends fresh bytes too recently.
  while (waiting >= 0 && Place::GiveWayRank(waiting, Place::Now(), wakeAt) >= 0) {
    if (place.waitingSince_.compare_exchange_weak(waiting, Place::kCutOff)) {
      ++leaving_;
      place.cutOff_();
      return;
    }
  }
}

bool ConnectionCap::CutOffOne(Place::Ms now, Place::Ms& wakeAt) {
  for (;;) {
    Place* first = nullptr;
    Place::Ms firstRank = 0;
    Place::Ms firstWaiting = 0;
    for (Place* place : places_) {
      const Place::Ms waiting = place->waitingSince_.load();
      if (place->left_ || waiting == Place::kAnswering || waiting == Place::kCutOff) continue;
      const Place::Ms servedFor = now - place->accepted_;
      // For example, a place accepted at 1000 and looked at when now is 1300 has been served 300
      // ms, which is under 500, so wakeAt drops to 1500.
      if (servedFor < kNewConnectionGraceMs) {
        wakeAt = std::min(wakeAt, place->accepted_ + kNewConnectionGraceMs);
        continue;
      }
      if (waiting == Place::kStarting) {
        wakeAt = std::min(wakeAt, now + kLookAgainMs);
        continue;
      }
      const Place::Ms rank = Place::GiveWayRank(waiting, now, wakeAt);
      // The comparison is strict, so on equal ranks the earlier entry in places_ wins. Places are
      // appended in accept order and erase keeps that order.
      if (rank >= 0 && (!first || rank < firstRank)) {
        first = place;
        firstRank = rank;
        firstWaiting = waiting;
      }
    }
    if (!first) return false;
    // Lost only to the place's own thread beginning an answer or sending more: look again.
    if (first->waitingSince_.compare_exchange_strong(firstWaiting, Place::kCutOff)) {
      ++leaving_;
      first->cutOff_();
      return true;
    }
  }
}

ConnectionCap::Place::Place(std::shared_ptr<ConnectionCap> cap, std::function<void()> cutOff)
    : cap_(std::move(cap)), cutOff_(std::move(cutOff)) {
  std::lock_guard<std::mutex> lock(cap_->lock_);
  cap_->places_.push_back(this);
}

ConnectionCap::Place::~Place() {
  std::lock_guard<std::mutex> lock(cap_->lock_);
  auto& places = cap_->places_;
  places.erase(std::find(places.begin(), places.end(), this));
  // This matches the increment of leaving_ made by whichever path set kCutOff.
  if (waitingSince_.load() == kCutOff) --cap_->leaving_;
  cap_->changed_.notify_all();
}

void ConnectionCap::Place::Started() { waitingSince_.store(accepted_); }

void ConnectionCap::Place::Heard() { Rank(kHeardRank + Now()); }

void ConnectionCap::Place::Rank(Ms rank) {
  Ms waiting = waitingSince_.load();
  // Stops at any negative state and at any sending state, so a rank never overwrites them.
  while (waiting >= 0 && waiting < kSending && !waitingSince_.compare_exchange_weak(waiting, rank)) {
  }
}

ConnectionCap::Place::Ms ConnectionCap::Place::GiveWayRank(Ms waiting, Ms now, Ms& wakeAt) {
  // For example, waiting is kSending+5000 and now is 5150: lastSent is 5000, 150 is under 200, so
  // wakeAt drops to 5200 and the result is -1.
  if (waiting < kSending) return waiting;
  const Ms lastSent = waiting - kSending;
  if (now - lastSent >= kStalledAnswerMs) return lastSent;
  wakeAt = std::min(wakeAt, lastSent + kStalledAnswerMs);
  return -1;
}

bool ConnectionCap::Place::AnswerBegins() {
  Ms waiting = waitingSince_.load();
  // Only a state of 0 or more can begin an answer. Any negative state returns false.
  while (waiting >= 0) {
    if (waitingSince_.compare_exchange_weak(waiting, kAnswering)) return true;
  }
  return false;
}

void ConnectionCap::Place::SendBegins() { waitingSince_.store(kSending + Now()); }

void ConnectionCap::Place::SendProgressed(std::chrono::steady_clock::time_point handedAt) {
  const Ms sent = kSending + MsOf(handedAt);
  Ms waiting = waitingSince_.load();
  while (waiting >= kSending && !waitingSince_.compare_exchange_weak(waiting, sent)) {
  }
}

bool ConnectionCap::Place::AnswerEnded() {
  {
    // Under the lock, the place's state is this thread's alone.
    std::lock_guard<std::mutex> lock(cap_->lock_);
    if (waitingSince_.load() == kCutOff) return false;
    if (!cap_->newcomerWaits_) {
      const Ms waiting = waitingSince_.load();
      // A sending place ranks from its last handed-over bytes. Otherwise it ranks from now.
      waitingSince_.store(waiting >= kSending ? waiting - kSending : Now());
      return true;
    }
    cap_->newcomerWaits_ = false;
    waitingSince_.store(kCutOff);
    ++cap_->leaving_;
    cap_->changed_.notify_all();
  }
  ServiceLogf("connection closed after its answer for a new one: %u connections open",
              static_cast<unsigned>(kMaxOpenConnections));
  return false;
}

void ConnectionCap::Place::Leave() {
  std::lock_guard<std::mutex> lock(cap_->lock_);
  left_ = true;
}

ConnectionCap::Place::Ms ConnectionCap::Place::Now() {
  return MsOf(std::chrono::steady_clock::now());
}

ConnectionCap::Place::Ms ConnectionCap::Place::MsOf(std::chrono::steady_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace lumarin
