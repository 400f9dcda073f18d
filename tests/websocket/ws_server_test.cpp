// The WebSocket server over real loopback connections, with a command side that echoes: who
// gets which answer, joined and split messages, closes, turns among clients, a client that
// stops reading, and a stop and start.
#include "service/net/ws_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "support/local_socket.h"
#include "support/net/websocket_client.h"

namespace lumarin {
namespace {

using vantel_test::ClientFrame;
using vantel_test::FrameOptions;
using vantel_test::ParsedFrame;
using vantel_test::WebSocketClient;

std::atomic<int> gStopPushCalls{0};

// "hold" is handled until the test opens the gate (a minute at most: a hang guard).
struct Gate {
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  std::atomic<bool> holding{false};
} gGate;

void HoldUntilTheGateOpens() {
  gGate.holding = true;
  std::unique_lock<std::mutex> lock(gGate.lock);
  gGate.opened.wait_for(lock, std::chrono::minutes(1), [] { return gGate.open; });
}

void OpenTheGate() {
  std::lock_guard<std::mutex> lock(gGate.lock);
  gGate.open = true;
  gGate.opened.notify_all();
}

// "size N" is answered with N bytes; anything else comes back inside {"echo":...}.
void EchoCommand(const char* request, char* answer) {
  if (std::strcmp(request, "hold") == 0) HoldUntilTheGateOpens();
  if (std::strncmp(request, "size ", 5) == 0) {
    std::memset(answer, 'x', std::strtoul(request + 5, nullptr, 10));
  } else {
    std::snprintf(answer, kAnswerBufferSize, "{\"echo\":\"%s\"}", request);
  }
}

void CountStopPush() { ++gStopPushCalls; }

void RefuseCommand(const char* request, char* answer) {
  std::snprintf(answer, kAnswerBufferSize, "{\"refused\":\"%s\"}", request);
}

std::string Echo(const std::string& request) { return "{\"echo\":\"" + request + "\"}"; }
std::string Refused(const std::string& request) { return "{\"refused\":\"" + request + "\"}"; }

// The frames of each message, sent in one piece.
std::string Messages(const std::vector<std::string>& texts) {
  std::string frames;
  for (const std::string& text : texts) frames += ClientFrame(vantel_test::kOpText, text);
  return frames;
}

// Who holds up the sends that HoldingPort holds: the peers, which take none of their frames
// whatever the kernel's buffers would take, or the server's own sending (its sockets would
// take them).
enum class HeldBy { kPeer, kServer };

// The system's completion port, except that the sends to the connections it knew when
// HoldSends was called are held until ReleaseSends.
class HoldingPort : public platform::CompletionPort {
 public:
  bool Associate(platform::NativeSocket socket, void* key) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      known_.insert(key);
    }
    return port_->Associate(socket, key);
  }
  void PostReceive(void* key, char* buffer, std::size_t capacity) override {
    port_->PostReceive(key, buffer, capacity);
  }
  void PostSend(void* key, const char* data, std::size_t length) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (held_keys_.count(key) != 0) {
        held_sends_[key] = {data, length};
        return;
      }
    }
    port_->PostSend(key, data, length);
  }
  bool SendWaitsForPeer(void* key) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (held_sends_.count(key) != 0) return held_by_ == HeldBy::kPeer;
    }
    return port_->SendWaitsForPeer(key);
  }
  void Forget(void* key) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      known_.erase(key);
      held_keys_.erase(key);
      held_sends_.erase(key);
    }
    port_->Forget(key);
  }
  Completion Wait(std::uint32_t waitMs) override { return port_->Wait(waitMs); }
  void Wake() override { port_->Wake(); }

  void HoldSends(HeldBy held_by = HeldBy::kPeer) {
    std::lock_guard<std::mutex> hold(lock_);
    held_keys_ = known_;
    held_by_ = held_by;
  }
  void ReleaseSends() {
    std::map<void*, std::pair<const char*, std::size_t>> sends;
    {
      std::lock_guard<std::mutex> hold(lock_);
      held_keys_.clear();
      sends.swap(held_sends_);
    }
    for (const auto& [key, send] : sends) port_->PostSend(key, send.first, send.second);
  }

 private:
  std::unique_ptr<platform::CompletionPort> port_ = platform::CompletionPort::Create();
  std::mutex lock_;
  std::set<void*> known_;
  std::set<void*> held_keys_;
  std::map<void*, std::pair<const char*, std::size_t>> held_sends_;
  HeldBy held_by_ = HeldBy::kPeer;
};

class WsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gStopPushCalls = 0;
    gGate.open = false;
    gGate.holding = false;
    port_ = vantel_test::FreePortRun(1);
    ASSERT_NE(port_, 0);
    server_ = std::make_unique<WsServer>(WsCommands{EchoCommand, CountStopPush, RefuseCommand});
    server_->Start(nullptr, "127.0.0.1", port_);
  }

  // A client once the server listens (it starts listening on its own thread).
  std::unique_ptr<WebSocketClient> Connect() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto client = std::make_unique<WebSocketClient>(port_);
      if (client->Connected()) return client;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the server never listened";
    return std::make_unique<WebSocketClient>(port_);
  }
  std::unique_ptr<WebSocketClient> Upgraded() {
    auto client = Connect();
    EXPECT_TRUE(client->Upgrade()) << client->answer();
    return client;
  }

  // The payload of the next frame, or a note of what came instead.
  static std::string NextText(WebSocketClient& client) {
    ParsedFrame frame;
    if (!client.ReceiveFrame(&frame)) return "(no frame)";
    if (frame.opcode != vantel_test::kOpText || !frame.final || frame.masked) return "(not text)";
    return frame.payload;
  }
  static std::vector<std::string> NextTexts(WebSocketClient& client, std::size_t count) {
    std::vector<std::string> texts;
    while (texts.size() < count) texts.push_back(NextText(client));
    return texts;
  }
  static void AwaitHold() { ASSERT_TRUE(vantel_test::Eventually([] { return gGate.holding.load(); })); }
  // A client upgraded and gone: the messages that came before its upgrade request have been
  // handled (their turns came first), and the answers broadcast before are queued for all.
  void AwaitWhatCameBefore() { Upgraded(); }

  // The server again, with sends that the test holds.
  HoldingPort* ServeThroughHoldingPort() {
    server_.reset();
    auto port = std::make_unique<HoldingPort>();
    HoldingPort* holding = port.get();
    server_ = std::make_unique<WsServer>(WsCommands{EchoCommand, CountStopPush, RefuseCommand},
                                         std::move(port));
    server_->Start(nullptr, "127.0.0.1", port_);
    return holding;
  }

  int port_ = 0;
  std::unique_ptr<WsServer> server_;
};

TEST_F(WsServerTest, AnswersEveryCommandToEveryUpgradedClient) {
  auto a = Upgraded();
  EXPECT_EQ(a->answer(),
            "HTTP/1.1 101 Switching Protocols\r\nConnection: upgrade\r\n"
            "Access-Control-Allow-Credentials:true\r\nAccess-Control-Allow-Headers:content-type\r\n"
            "Access-Control-Allow-Private-Network: true\r\nSec-WebSocket-Accept: "
            "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\nUpgrade: websocket\r\n\r\n");
  auto b = Upgraded();
  auto never_upgraded = Connect();

  const std::string status = R"({"name":"getStatus"})";
  ASSERT_TRUE(a->SendText(status));
  EXPECT_EQ(NextText(*a), Echo(status));
  EXPECT_EQ(NextText(*b), Echo(status));
  // Nothing that a connection sends before its upgrade is run.
  ASSERT_TRUE(never_upgraded->SendText("unannounced"));
  EXPECT_TRUE(never_upgraded->StaysSilent(300));
  ASSERT_TRUE(never_upgraded->Upgrade());
  ASSERT_TRUE(never_upgraded->SendText("announced"));
  EXPECT_EQ(NextText(*a), Echo("announced"));
  EXPECT_EQ(NextText(*never_upgraded), Echo("announced"));

  // Ping and binary frames get nothing; of a fragmented message only the first frame counts.
  ASSERT_TRUE(a->SendFrame(vantel_test::kOpPing, "ping") &&
              a->SendFrame(vantel_test::kOpBinary, "bin") &&
              a->SendFrame(vantel_test::kOpText, "frag", FrameOptions{false}) &&
              a->SendFrame(vantel_test::kOpContinuation, "ment") && a->SendText("after"));
  EXPECT_EQ(NextText(*a), Echo("frag"));
  EXPECT_EQ(NextText(*a), Echo("after"));
}

TEST_F(WsServerTest, JoinsSplitFramesAndAnswersInEveryLengthForm) {
  auto a = Upgraded();
  ASSERT_TRUE(a->SendInPieces(ClientFrame(vantel_test::kOpText, std::string(300, 's')), 100, 20));
  EXPECT_EQ(NextText(*a), Echo(std::string(300, 's')));
  // Frames queued behind one another are each answered, in order.
  ASSERT_TRUE(a->SendRaw(ClientFrame(vantel_test::kOpText, "one") +
                         ClientFrame(vantel_test::kOpText, "") +
                         ClientFrame(vantel_test::kOpText, "three")));
  EXPECT_EQ(NextText(*a), Echo("one"));
  EXPECT_EQ(NextText(*a), Echo(""));
  EXPECT_EQ(NextText(*a), Echo("three"));
  // Answers up to the whole result buffer, in the three length forms.
  for (std::size_t size : {125u, 126u, 70000u, 524288u}) {
    ASSERT_TRUE(a->SendText("size " + std::to_string(size)));
    ParsedFrame frame;
    ASSERT_TRUE(a->ReceiveFrame(&frame));
    EXPECT_EQ(frame.payload, std::string(size, 'x'));
    EXPECT_EQ(frame.length_form, size <= 125 ? 7 : size <= 65535 ? 16 : 64);
  }
}

TEST_F(WsServerTest, ClosesOnCloseFramesDropsAndBadRequests) {
  auto a = Upgraded();
  auto b = Upgraded();
  auto c = Upgraded();
  ASSERT_TRUE(a->SendFrame(vantel_test::kOpClose, ""));
  EXPECT_TRUE(a->ClosedByServer());
  EXPECT_EQ(gStopPushCalls, 1);  // a close frame ends push mode

  b->Disconnect();  // a dropped connection does not
  auto refused = Connect();
  ASSERT_TRUE(refused->SendRaw("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(refused->ReceiveAnswer());
  EXPECT_EQ(refused->answer(), "HTTP/1.1 400 Bad Request\r\n\r\n");
  EXPECT_TRUE(refused->ClosedByServer());
  auto oversized = Upgraded();
  ASSERT_TRUE(oversized->SendRaw(ClientFrame(vantel_test::kOpText, std::string(2000, 'o')).substr(0, 8)));
  EXPECT_TRUE(oversized->ClosedByServer());

  ASSERT_TRUE(c->SendText("still here"));
  EXPECT_EQ(NextText(*c), Echo("still here"));
  EXPECT_EQ(gStopPushCalls, 1);
}

TEST_F(WsServerTest, UpgradesWhileACommandRunsAndRunsOneCommandOfEachClientInTurn) {
  auto a = Upgraded();
  auto b = Upgraded();
  ASSERT_TRUE(a->SendRaw(Messages({"hold", "a1", "a2", "a3"})));
  AwaitHold();
  ASSERT_TRUE(b->SendRaw(Messages({"b1", "b2", "b3"})));
  // The command that runs holds up no upgrade; b1 waits before the gate opens.
  auto late = Upgraded();
  EXPECT_FALSE(gGate.open);
  OpenTheGate();
  // b1 came while a's turn was taken: a's next goes behind it, and so on, one each.
  const std::vector<std::string> expected = {Echo("hold"), Echo("b1"), Echo("a1"), Echo("b2"),
                                             Echo("a2"),   Echo("b3"), Echo("a3")};
  EXPECT_EQ(NextTexts(*late, expected.size()), expected);
  EXPECT_EQ(NextTexts(*a, expected.size()), expected);
}

TEST_F(WsServerTest, ClosesAClientThatStopsReadingWhileTheOthersGetEveryAnswerInOrder) {
  auto reading = Upgraded();
  auto stalled = Upgraded();
  // Far more than a client that does not read and its connection hold.
  for (std::size_t i = 0; i < 48; ++i) {
    const std::size_t size = 524288 - i;
    ASSERT_TRUE(reading->SendText("size " + std::to_string(size)));
    ParsedFrame frame;
    ASSERT_TRUE(reading->ReceiveFrame(&frame));
    EXPECT_EQ(frame.payload, std::string(size, 'x'));
  }
  EXPECT_TRUE(stalled->ClosedByServer(60000));
}

TEST_F(WsServerTest, AtAStopTheCommandRunningIsAnsweredAndEveryOneWaitingRefused) {
  HoldingPort* holding = ServeThroughHoldingPort();
  auto behind = Upgraded();
  holding->HoldSends(HeldBy::kServer);
  auto a = Upgraded();
  // So many frames wait for `behind` that its own messages wait for them to drain.
  for (std::size_t i = 0; i < WsServer::kBusyFrames; ++i) {
    ASSERT_TRUE(a->SendText("w" + std::to_string(i)));
    ASSERT_EQ(NextText(*a), Echo("w" + std::to_string(i)));
  }
  auto b = Upgraded();
  ASSERT_TRUE(a->SendRaw(Messages({"hold", "a-next"})));
  AwaitHold();
  ASSERT_TRUE(b->SendText("b-waiting") && behind->SendText("behind-waiting"));
  AwaitWhatCameBefore();
  server_->Stop();  // the program may end as soon as the server's threads have
  OpenTheGate();
  EXPECT_EQ(NextText(*b), Echo("hold"));
  // In the order in which the connections had their turns again.
  std::vector<std::string> refused = NextTexts(*b, 3);
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, (std::vector<std::string>{Refused("a-next"), Refused("b-waiting"),
                                               Refused("behind-waiting")}));
  holding->ReleaseSends();
  server_->StopAndWait();
  // Handled in the next run.
  server_->Start(nullptr, "127.0.0.1", port_);
  ASSERT_TRUE(b->SendText("after"));
  EXPECT_EQ(NextText(*b), Echo("after"));
}

TEST_F(WsServerTest, AtAStopLongAnswersStillReachAClientThatReadsLate) {
  auto late = Upgraded();
  auto asking = Upgraded();
  // More than the connection's buffers take at once; as many as may wait for one client.
  const std::size_t count = WsServer::kMostWaitingFrames;
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_TRUE(asking->SendText("size 524288"));
    ParsedFrame frame;
    ASSERT_TRUE(asking->ReceiveFrame(&frame));
  }
  server_->Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (std::size_t i = 0; i < count; ++i) {
    ParsedFrame frame;
    ASSERT_TRUE(late->ReceiveFrame(&frame)) << i;
    EXPECT_EQ(frame.payload, std::string(524288, 'x'));
  }
}

TEST_F(WsServerTest, ClosesAClientOnlyOnceMoreThanTheMostFramesWaitThatItDoesNotTake) {
  HoldingPort* holding = ServeThroughHoldingPort();
  const struct {
    std::size_t waiting;
    HeldBy held_by;
    bool closed;
  } cases[] = {
      {WsServer::kMostWaitingFrames, HeldBy::kPeer, false},
      {WsServer::kMostWaitingFrames + 1, HeldBy::kPeer, true},
      // A burst of answers that the server itself is slow to send closes no client that reads.
      {4 * WsServer::kMostWaitingFrames, HeldBy::kServer, false},
  };
  for (const auto& c : cases) {
    auto held = Upgraded();
    holding->HoldSends(c.held_by);
    auto asking = Upgraded();
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.waiting; ++i) {
      expected.push_back(Echo("w" + std::to_string(i)));
      ASSERT_TRUE(asking->SendText("w" + std::to_string(i)));
      ASSERT_EQ(NextText(*asking), expected.back());
    }
    if (c.closed) {
      EXPECT_TRUE(held->ClosedByServer()) << c.waiting;
      continue;
    }
    // Longer than a client that takes nothing is given.
    std::this_thread::sleep_for(std::chrono::milliseconds(WsServer::kStalledSendMs + 300));
    holding->ReleaseSends();
    EXPECT_EQ(NextTexts(*held, c.waiting), expected) << c.waiting;
  }
}

TEST_F(WsServerTest, ServesAsManyAsItMayHoldAndThoseThatTakeNoFramesGiveWay) {
  HoldingPort* holding = ServeThroughHoldingPort();
  std::vector<std::unique_ptr<WebSocketClient>> stalled;
  for (std::size_t i = 1; i < WsServer::kMaxConnections; ++i) stalled.push_back(Upgraded());
  ASSERT_TRUE(stalled.front()->SendText("first"));
  EXPECT_EQ(NextText(*stalled.front()), Echo("first"));
  EXPECT_EQ(NextText(*stalled.back()), Echo("first"));
  holding->HoldSends();
  // It reads: once it has the frame that each stalled client never takes, they have had it
  // queued, however slow the server is.
  auto observer = Upgraded();
  ASSERT_TRUE(stalled.front()->SendText("stuck"));
  EXPECT_EQ(NextText(*observer), Echo("stuck"));
  std::this_thread::sleep_for(std::chrono::milliseconds(WsServer::kStalledSendMs + 200));
  // The second new one takes the place of a stalled client, not of the first new one.
  auto first = Upgraded();
  auto second = Upgraded();
  ASSERT_TRUE(first->SendText("new"));
  EXPECT_EQ(NextText(*first), Echo("new"));
  EXPECT_EQ(NextText(*second), Echo("new"));
}

TEST_F(WsServerTest, ServesOldAndNewConnectionsAfterStopAndStart) {
  auto before = Upgraded();
  server_->Stop();
  EXPECT_EQ(gStopPushCalls, 1);
  server_->Start(nullptr, "127.0.0.1", port_);
  auto after = Upgraded();
  ASSERT_TRUE(before->SendText("kept"));
  EXPECT_EQ(NextText(*before), Echo("kept"));
  EXPECT_EQ(NextText(*after), Echo("kept"));
  // A stop without a start leaves nothing running: the destructor returns.
  server_->Stop();
  server_.reset();
  EXPECT_TRUE(before->ClosedByServer());
}

}  // namespace
}  // namespace lumarin
