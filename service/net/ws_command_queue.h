#pragma once
// The command messages of the WebSocket connections, run one at a time in the order they
// came. A connection has at most one waiting: its next message is handled once that one is
// answered, so a page's command waits for at most one command of each other connection.
// Filled and emptied by the completion thread, taken by the command thread.
#include <condition_variable>
#include <mutex>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace lumarin {

struct IoContext;

class WsCommandQueue {
 public:
  struct Command {
    IoContext* context;
    std::string text;
  };
  // A connection whose command was answered, with whether its answer had the memory it needed.
  using Answered = std::pair<IoContext*, bool>;

  // Commands come again (a new run).
  void Open();
  void Push(IoContext* context, const std::string& text);
  // Waits for the next command and takes it as the one running; false once the queue is
  // closed and nothing waits.
  bool Next(Command* command);
  // The running command was answered.
  void Finish(bool had_memory);
  // The connections whose commands were answered since the last call.
  std::vector<Answered> TakeAnswered();
  // A command waits, runs or has its answer not yet taken back.
  bool Busy();
  // No command comes any more in this run: Next ends once nothing waits.
  void Close();
  // The connection's command is not run, or its answer not taken back, any more.
  void Forget(IoContext* context);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Command> waiting_;
  bool running_ = false;
  IoContext* running_context_ = nullptr;  // null once closed meanwhile
  std::vector<Answered> answered_;
  bool closed_ = false;
};

}  // namespace lumarin
