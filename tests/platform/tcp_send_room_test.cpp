// A sender to a peer that stops reading finds no room, waits for it only as long as it is
// told, and a wait without limit ends when another thread interrupts the connection: a peer
// that stops reading must not hold the sender for ever.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/tcp_socket.h"
#include "support/local_socket.h"

namespace {

TEST(TcpSendRoom, APeerThatStopsReadingLeavesNoRoomAndAnInterruptEndsTheWait) {
  ASSERT_TRUE(platform::StartSocketLibrary());
  const int port = vantel_test::FreePortRun(1);
  auto listener = platform::TcpListener::Create();
  ASSERT_TRUE(listener && listener->Listen(static_cast<std::uint16_t>(port), 1));
  auto idle_peer = platform::TcpSocket::Create();
  ASSERT_TRUE(idle_peer && idle_peer->Connect("127.0.0.1", static_cast<std::uint16_t>(port), 5000));
  auto sender = listener->Accept();
  ASSERT_TRUE(sender);

  // The peer's buffers fill (1 GiB is far past any buffer), and then no room comes.
  const std::vector<std::uint8_t> chunk(65536, 's');
  int taken = 1;
  for (int sent = 0; sent < 16384 && taken > 0; ++sent)
    taken = sender->SendWithoutWaiting(chunk.data(), chunk.size());
  EXPECT_EQ(taken, 0);
  EXPECT_FALSE(sender->WaitWritable(200));

  std::thread interrupter([&] {
    platform::SleepMs(100);
    sender->Interrupt();
  });
  sender->WaitWritable(platform::kNoTimeLimit);
  EXPECT_LT(sender->SendWithoutWaiting(chunk.data(), chunk.size()), 0);
  interrupter.join();
  platform::StopSocketLibrary();
}

}  // namespace
