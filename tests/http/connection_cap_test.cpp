// One listener's places, full, with connections played by the test: which one gives way to a
// newcomer, and when.
#include "service/net/connection_cap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "support/eventually.h"

namespace lumarin {
namespace {

using Clock = std::chrono::steady_clock;

class FullCap : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < kMaxOpenConnections; ++i) {
      places.push_back(std::make_unique<ConnectionCap::Place>(cap, [this, i] { cut[i] = true; }));
      places.back()->Started();
      ASSERT_TRUE(places.back()->AnswerBegins());  // every handler runs
    }
  }

  std::future<bool> Newcomer() {
    return std::async(std::launch::async, [this] { return cap->MakeRoom(stop); });
  }

  std::shared_ptr<ConnectionCap> cap = std::make_shared<ConnectionCap>();
  std::vector<std::unique_ptr<ConnectionCap::Place>> places;
  std::atomic<bool> cut[kMaxOpenConnections] = {};
  std::atomic<bool> stop{false};
};

// Every place held by a request that waits for its handler (for the reader, say): the newcomer
// is not turned away but waits until one of them has sent its answer, and that connection
// closes instead of taking its next request; the others go on.
TEST_F(FullCap, WithEveryHandlerRunningTheFirstConnectionAnsweredGivesWay) {
  std::future<bool> newcomer = Newcomer();
  // Request after request on one connection, as a peer that keeps one pending: between two
  // the newcomer may also find it idle and cut it off.
  bool gaveWay = false;
  ASSERT_TRUE(vantel_test::Eventually([&] {
    gaveWay = !places[5]->AnswerEnded() || !places[5]->AnswerBegins();
    return gaveWay || newcomer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  EXPECT_TRUE(gaveWay);
  EXPECT_TRUE(newcomer.get());
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i == 5) continue;
    EXPECT_FALSE(cut[i]) << i;
    EXPECT_TRUE(places[i]->AnswerEnded()) << i;  // one gives way for one newcomer
  }
}

// An answer none of whose bytes went out for the stall limit (200 ms) gives way; one that
// moves, however long it takes, never does. The bound is a guard: with a limit of 2 s the
// newcomer would wait 2 s.
TEST_F(FullCap, AnAnswerStalledForTheStallLimitGivesWayAndOneThatMovesNever) {
  std::this_thread::sleep_for(std::chrono::milliseconds(kNewConnectionGraceMs));  // none new
  places[0]->SendBegins();
  const Clock::time_point stalled = Clock::now();
  places[1]->SendBegins();
  std::atomic<bool> moving{true};
  std::thread steady([&] {
    while (moving) {
      places[1]->SendProgressed(Clock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const bool made = Newcomer().get();
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stalled).count();
  moving = false;
  steady.join();
  EXPECT_TRUE(made);
  EXPECT_TRUE(cut[0]);
  EXPECT_FALSE(cut[1]);
  EXPECT_LT(waited, 1500);
  EXPECT_TRUE(places[1]->AnswerEnded());
}

// Answers handed over in one order and their threads noting the end in another, as on a
// busy machine: the connection answered first has waited longest, and of two answered in the
// same ms the one accepted first gives way.
TEST_F(FullCap, TheConnectionAnsweredFirstGivesWayHoweverLateItsThreadNotesTheEnd) {
  // None new: else one past the grace could go while one accepted a ms later is in it.
  std::this_thread::sleep_for(std::chrono::milliseconds(kNewConnectionGraceMs));
  const Clock::time_point first = Clock::now() - std::chrono::milliseconds(50);
  const struct {
    std::size_t place;
    Clock::time_point handedAt;
  } answers[] = {{3, first + std::chrono::milliseconds(10)}, {9, first}, {7, first}};
  for (const auto& answer : answers) {
    places[answer.place]->SendBegins();
    places[answer.place]->SendProgressed(answer.handedAt);
    ASSERT_TRUE(places[answer.place]->AnswerEnded());
  }
  EXPECT_TRUE(Newcomer().get());
  for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(cut[i], i == 7) << i;
}

}  // namespace
}  // namespace lumarin
