/*
 * Keeps the WebSocket commands in one mutex-guarded deque, which the command thread drains through
 * Next. Next blocks on the condition variable until a command waits or Close was called, then
 * marks the taken command as running. Finish records that command's connection and its memory flag
 * in answered_, which TakeAnswered hands out with one swap. Forget strips a closing connection
 * from the waiting and answered lists and clears running_context_, so a later Finish records
 * nothing for it.
 */
#include "service/net/ws_command_queue.h"

#include <algorithm>

namespace lumarin {

void WsCommandQueue::Open() {
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = false;
}

void WsCommandQueue::Push(IoContext* context, const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    waiting_.push_back({context, text});
  }
  // The waiters are notified after the lock is released, so a woken Next does not block again on
  // the mutex.
  changed_.notify_all();
}

bool WsCommandQueue::Next(Command* command) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return !waiting_.empty() || closed_; });
  // Commands that were already waiting are still handed out after Close; false comes only once the
  // queue is closed and empty.
  if (waiting_.empty()) return false;
  *command = std::move(waiting_.front());
  waiting_.pop_front();
  running_ = true;
  running_context_ = command->context;
  return true;
}

void WsCommandQueue::Finish(bool had_memory) {
  std::lock_guard<std::mutex> hold(lock_);
  running_ = false;
  if (running_context_ != nullptr) answered_.emplace_back(running_context_, had_memory);
  running_context_ = nullptr;
}

std::vector<WsCommandQueue::Answered> WsCommandQueue::TakeAnswered() {
  std::vector<Answered> answered;
  std::lock_guard<std::mutex> hold(lock_);
  answered.swap(answered_);
  return answered;
}

bool WsCommandQueue::Busy() {
  std::lock_guard<std::mutex> hold(lock_);
  // Answers not yet taken back count as busy, so the queue stays busy until the completion thread
  // has given those connections their turns again.
  return !waiting_.empty() || running_ || !answered_.empty();
}

void WsCommandQueue::Close() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
  }
  changed_.notify_all();
}

void WsCommandQueue::Forget(IoContext* context) {
  std::lock_guard<std::mutex> hold(lock_);
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                [context](const Command& command) { return command.context == context; }),
                 waiting_.end());
  if (running_context_ == context) running_context_ = nullptr;
  answered_.erase(std::remove_if(answered_.begin(), answered_.end(),
                                 [context](const Answered& answered) { return answered.first == context; }),
                  answered_.end());
}

}  // namespace lumarin
