// The unnamed mutex, the same on every system: neither a Windows mutex nor a pthread mutex
// promises an order, and a thread that lets one go and asks again at once (a connection with
// its next card request ready) takes it back before the threads that wait, again and again.
// Here each waiter has its turn, and the owner hands the mutex on to the first in line.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/thread.h"

namespace platform {
namespace {

// One thread waiting for its turn, on its own stack for the time it waits.
struct Waiter {
  std::thread::id thread = std::this_thread::get_id();
  std::condition_variable turn;
  bool owns = false;
  Waiter* next = nullptr;
};

}  // namespace

struct MutexObject {
  std::mutex lock;  // guards what follows
  std::thread::id owner;  // no thread while free
  unsigned entered = 0;  // times the owner entered and has not yet left
  Waiter* first = nullptr;
  Waiter* last = nullptr;
  std::size_t waiting = 0;
};

MutexHandle CreateUnnamedMutex() { return new MutexObject; }

bool LockMutex(MutexHandle mutex) {
  if (!mutex) return false;
  std::unique_lock<std::mutex> hold(mutex->lock);
  const std::thread::id self = std::this_thread::get_id();
  if (mutex->owner == self || (mutex->owner == std::thread::id() && !mutex->first)) {
    mutex->owner = self;
    ++mutex->entered;
    return true;
  }
  Waiter waiter;
  (mutex->last ? mutex->last->next : mutex->first) = &waiter;
  mutex->last = &waiter;
  ++mutex->waiting;
  waiter.turn.wait(hold, [&waiter] { return waiter.owns; });
  return true;
}

void UnlockMutex(MutexHandle mutex) {
  if (!mutex) return;
  std::lock_guard<std::mutex> hold(mutex->lock);
  if (mutex->owner != std::this_thread::get_id() || --mutex->entered > 0) return;
  Waiter* next = mutex->first;
  if (!next) {
    mutex->owner = std::thread::id();
    return;
  }
  mutex->first = next->next;
  if (!mutex->first) mutex->last = nullptr;
  --mutex->waiting;
  mutex->owner = next->thread;
  mutex->entered = 1;
  // Told under the lock: the waiter cannot leave, and take its record with it, before this.
  next->owns = true;
  next->turn.notify_one();
}

std::size_t MutexWaiters(MutexHandle mutex) {
  if (!mutex) return 0;
  std::lock_guard<std::mutex> hold(mutex->lock);
  return mutex->waiting;
}

void CloseMutex(MutexHandle mutex) { delete mutex; }

}  // namespace platform
