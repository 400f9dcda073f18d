// How an answer goes out to peers that read at their own pace, played by a socket of the
// test's own: in pieces, and given up only once no byte of it went out for the send limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "service/net/http_clients.h"

namespace lumarin {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint32_t kLimitMs = 1000;

// A peer that reads `takes` bytes each time it has room and then none for `pauseMs`, until it
// has read `readsUpTo` bytes; after that every wait for room ends at once when `falseRoom`
// (room that then takes nothing), otherwise when its time is up. After 5 s the connection
// fails, so that a sender that never gives up ends too.
class PacedPeer : public platform::TcpSocket {
 public:
  PacedPeer(std::size_t takes, std::uint32_t pauseMs, std::size_t readsUpTo, bool falseRoom)
      : takes_(takes), pauseMs_(pauseMs), readsUpTo_(readsUpTo), falseRoom_(falseRoom) {}

  int SendWithoutWaiting(const std::uint8_t*, std::size_t length) override {
    largestCall = std::max(largestCall, length);
    if (Clock::now() - opened_ > milliseconds(5000)) return -1;
    if (!room_ || read >= readsUpTo_) return 0;
    room_ = false;
    const std::size_t taken = std::min({length, takes_, readsUpTo_ - read});
    read += taken;
    lastTaken = Clock::now();
    return static_cast<int>(taken);
  }
  bool WaitWritable(std::uint32_t waitMs) override {
    if (read >= readsUpTo_) {
      platform::SleepMs(falseRoom_ ? 0 : waitMs);
      return falseRoom_;
    }
    platform::SleepMs(std::min(waitMs, pauseMs_));
    room_ = waitMs >= pauseMs_;
    return room_;
  }

  bool Connect(const std::string&, std::uint16_t, std::uint32_t) override { return true; }
  bool HasPeer() override { return true; }
  int Send(const std::uint8_t*, std::size_t) override { return -1; }
  bool SendAtOnce() override { return true; }
  int Receive(std::uint8_t*, std::size_t, std::uint32_t) override { return -1; }
  bool WaitReadable(std::uint32_t) override { return false; }
  void Shutdown() override {}
  void Interrupt() override {}
  std::intptr_t NativeHandle() const override { return -1; }

  std::size_t read = 0;
  std::size_t largestCall = 0;
  Clock::time_point lastTaken = Clock::now();

 private:
  const Clock::time_point opened_ = Clock::now();
  const std::size_t takes_;
  const std::uint32_t pauseMs_;
  const std::size_t readsUpTo_;
  const bool falseRoom_;
  bool room_ = true;
};

TEST(AnswerSend, GoesInPiecesToASteadyReaderAndEndsOnlyTheLimitAfterTheLastByteMoved) {
  const std::string answer(512 * 1024, 'a');
  const int whole = static_cast<int>(answer.size());
  const struct {
    const char* peer;
    std::size_t takes;
    std::uint32_t pauseMs;
    std::size_t readsUpTo;
    bool falseRoom;
    int sent;
  } rows[] = {
      // 1.3 s for the whole answer, longer than the limit.
      {"slow but steady", 8 * 1024, 20, answer.size(), false, whole},
      {"fast", answer.size(), 0, answer.size(), false, whole},
      {"stops reading", 8 * 1024, 20, 100 * 1024, false, -1},
      {"stops reading, room that takes nothing", 8 * 1024, 20, 100 * 1024, true, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.peer);
    auto peer = std::make_unique<PacedPeer>(row.takes, row.pauseMs, row.readsUpTo, row.falseRoom);
    const int sent = SendWithinLimit(*peer, answer.data(), whole, kLimitMs, nullptr);
    const auto sinceLastByte =
        std::chrono::duration_cast<milliseconds>(Clock::now() - peer->lastTaken).count();
    EXPECT_EQ(sent, row.sent);
    EXPECT_LE(peer->largestCall, static_cast<std::size_t>(kSendPiece));
    if (row.sent < 0) {
      EXPECT_EQ(peer->read, row.readsUpTo);
      // A guard: the limit runs from the last byte, not again from each wait.
      EXPECT_LT(sinceLastByte, 2 * kLimitMs);
    }
  }
}

}  // namespace
}  // namespace lumarin
