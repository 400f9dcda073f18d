// SAM and vendor frames on a COM port, against the reader simulator on a real serial line.
#include <gtest/gtest.h>

#include "library/device/device_state.h"
#include "library/device/frames.h"
#include "library/device/serial_transport.h"
#include "support/reader_sim.h"
#include "support/reader_sim_serial.h"
#include "support/transport_rig.h"

namespace vantel {
namespace {

using vantel_test::Bytes;
using vantel_test::Fault;
using vantel_test::FaultPlan;

// The COM port number shared by the simulator's serial attachment and OpenComPort; the two must
// agree for the fixture's port to reach the simulator.
constexpr int kPort = 7;
// Short answer waits keep the timeout cases quick.
constexpr int kTestWaitMs = 600;

// Each test starts from reset library state, a port opened at 115200 on the simulated line and a
// short answer wait. TearDown puts back the library-wide settings a later test would otherwise
// inherit.
class SerialFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    vantel_test::ResetLibraryState();
    ASSERT_TRUE(attachment.IsAttached());
    port = OpenComPort(kPort, 115200);
    ASSERT_TRUE(port);
    // With this caller time-out, a silent simulator ends a read in about 600 ms instead of waiting
    // out the default answer wait.
    Settings().gComTimeout = kTestWaitMs;
  }
  void TearDown() override {
    // -1 is the value the USB tests use for a caller who set no time-out; the Base64 flag is
    // cleared because a wrapped answer leaves it at 1.
    Settings().gComTimeout = -1;
    Device().gComBase64 = 0;
  }

  // The same port serves as both read and write handle; success returns the body's byte count,
  // which SamExchange checks.
  int SendSam(const Bytes& body) {
    return WriteSamFrame(port.get(), port.get(), kTransportSerial, body.data(),
                         static_cast<int>(body.size()));
  }
  // length goes in as the capacity and comes back as the body length. On result 0 the answer is
  // trimmed to that length; on any other result it is emptied, so a stale body can never match an
  // expectation.
  int ReadSam(unsigned capacity = kSamFrameBodyCapacity) {
    answer.assign(capacity, 0);
    unsigned length = capacity;
    int result = ReadSamFrame(port.get(), port.get(), kTransportSerial, answer.data(), &length);
    answer.resize(result == 0 ? length : 0);
    return result;
  }
  // The write is only EXPECTed, so a failed write is recorded but the read still runs and gives
  // its own code.
  int SamExchange(const Bytes& body, unsigned capacity = kSamFrameBodyCapacity) {
    EXPECT_EQ(SendSam(body), static_cast<int>(body.size()));
    return ReadSam(capacity);
  }
  // A vendor frame adds four bytes (55 AA LEN before the payload, a check byte after), so payload
  // 13 FF goes out as 6 bytes.
  int VendorExchange(const Bytes& payload, unsigned capacity = 512) {
    EXPECT_EQ(WriteVendorFrame(port.get(), port.get(), kTransportSerial, payload.data(),
                               static_cast<int>(payload.size())),
              static_cast<int>(payload.size()) + 4);
    answer.assign(capacity, 0);
    unsigned length = capacity;
    int result = ReadVendorFrame(port.get(), port.get(), kTransportSerial, answer.data(), &length);
    answer.resize(result == 0 ? length : 0);
    return result;
  }
  // The answer body the simulator sends for `frame`: everything after LEN, or after 55 AA LEN.
  static Bytes BodyOf(const Bytes& frame, std::size_t header) {
    // SAM answers use a header of 7 (five preamble bytes and a two-byte LEN), vendor answers a
    // header of 3.
    return Bytes(frame.begin() + static_cast<std::ptrdiff_t>(header), frame.end());
  }

  // sim is declared first so the attachment is built on a live simulator, and port last so it is
  // closed before the attachment goes.
  vantel_test::ReaderSim sim;
  vantel_test::SerialAttachment attachment{sim, kPort};
  std::unique_ptr<platform::SerialPort> port;
  Bytes answer;
};

// LEN 00 03 in the request counts exactly these three body bytes.
const Bytes kStatusBody{0x11, 0xFF, 0xED};
const Bytes kSamIdBody{0x12, 0xFF, 0xEE};

TEST_F(SerialFrames, StatusRequestGoesOutByteForByteAndItsAnswerIsRead) {
  EXPECT_EQ(SamExchange(kStatusBody), kSamFrameRead);
  ASSERT_EQ(sim.Requests().size(), 1u);
  EXPECT_EQ(sim.Requests()[0], (Bytes{0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x11, 0xFF, 0xED}));
  EXPECT_EQ(answer, (Bytes{0x00, 0x00, 0x90, 0x94}));
  EXPECT_EQ(Device().gComBase64, 0);
}

TEST_F(SerialFrames, AnswersArrivingSlowlyInPiecesAreJoined) {
  sim.QueueFault({Fault::kSlowPieces, 5, 30});
  EXPECT_EQ(SamExchange(kSamIdBody), kSamFrameRead);
  EXPECT_EQ(answer, BodyOf(vantel_test::SamAnswerFrame(0, 0, 0x90, sim.Sam().samId), 7));
}

TEST_F(SerialFrames, FaultsOfTheSamAnswerGiveTheirCodes) {
  sim.QueueFault({Fault::kWrongPreamble});
  EXPECT_EQ(SamExchange(kStatusBody), kSamFrameWrongPreamble);

  port->PurgeReceive();  // the rest of that answer
  sim.QueueFault({Fault::kSilence});
  // After the purge, silence means not even the header arrives within the 600 ms wait.
  EXPECT_EQ(SamExchange(kStatusBody), kSamFrameNoHeader);

  sim.QueueFault({Fault::kHeaderOnly});
  EXPECT_EQ(SamExchange(kStatusBody), kSamFrameNoBody);

  sim.QueueFault({Fault::kShortBody, 64, 0, 0, 3});
  EXPECT_EQ(SamExchange(kSamIdBody), kSamFrameNoBody);
}

TEST_F(SerialFrames, AnAnswerLongerThanTheCallersBufferFailsWithoutOverflow) {
  // The SAM id answer has LEN 20: a buffer of exactly 20 holds it, one of 8 cannot.
  EXPECT_EQ(SamExchange(kSamIdBody, 20), kSamFrameRead);
  EXPECT_EQ(answer, BodyOf(vantel_test::SamAnswerFrame(0, 0, 0x90, sim.Sam().samId), 7));
  // LEN 20 exceeds the capacity of 8, so the read fails and answer ends up empty.
  EXPECT_EQ(SamExchange(kSamIdBody, 8), kSamFrameShortBody);
}

TEST_F(SerialFrames, Base64WrappedAnswersInOneOrSeveralChunks) {
  const Bytes expected = BodyOf(vantel_test::SamAnswerFrame(0, 0, 0x90, sim.Sam().samId), 7);
  sim.QueueFault({Fault::kBase64, 64, 0, 0});
  EXPECT_EQ(SamExchange(kSamIdBody), kSamFrameRead);
  EXPECT_EQ(answer, expected);
  EXPECT_EQ(Device().gComBase64, 1);

  // 27 frame bytes are 36 characters: three chunks of 12, each decoding to 9 bytes.
  sim.QueueFault({Fault::kBase64, 64, 40, 12});
  EXPECT_EQ(SamExchange(kSamIdBody), kSamFrameRead);
  EXPECT_EQ(answer, expected);

  // The next plain answer clears the flag again.
  EXPECT_EQ(SamExchange(kStatusBody), kSamFrameRead);
  EXPECT_EQ(Device().gComBase64, 0);
}

// A last chunk shorter than the others is taken by its own length, not by the first one's.
TEST_F(SerialFrames, AShorterLastBase64ChunkLeavesTheNextAnswerAlone) {
  const Bytes samId = vantel_test::SamAnswerFrame(0, 0, 0x90, sim.Sam().samId);
  const Bytes status = vantel_test::SamAnswerFrame(0, 0, 0x90);
  // Both answers sit on the line at once, so the first read must take exactly the Base64 chunks
  // and leave the plain status frame whole for the second.
  Bytes both = vantel_test::Base64Chunks(samId, 16);  // 36 characters: 16, 16 and 4
  both.insert(both.end(), status.begin(), status.end());
  ASSERT_TRUE(attachment.SendRaw(both));
  EXPECT_EQ(ReadSam(), kSamFrameRead);
  EXPECT_EQ(answer, BodyOf(samId, 7));
  EXPECT_EQ(ReadSam(), kSamFrameRead);
  EXPECT_EQ(answer, BodyOf(status, 7));
}

TEST_F(SerialFrames, Base64WrappedVendorAnswerGivesPayloadAndCheckByteUnchecked) {
  Bytes vendor = vantel_test::VendorFrame({0x56, 0x01, 0x02});
  vendor.back() ^= 0x5A;  // a check byte that does not hold
  ASSERT_TRUE(attachment.SendRaw(vantel_test::Base64Chunks(vendor, 0)));
  EXPECT_EQ(ReadSam(), kSamFrameRead);
  // The Base64 path hands back the payload and the check byte without verifying the check.
  EXPECT_EQ(answer, BodyOf(vendor, 3));
  EXPECT_EQ(Device().gComBase64, 1);
}

TEST_F(SerialFrames, VendorRequestGoesOutByteForByteAndItsAnswerIsChecked) {
  EXPECT_EQ(VendorExchange({0x13, 0xFF}), kVendorFrameRead);
  ASSERT_EQ(sim.Requests().size(), 1u);
  // The check byte is the XOR of every byte before it.
  EXPECT_EQ(sim.Requests()[0], (Bytes{0x55, 0xAA, 0x03, 0x13, 0xFF, 0x55 ^ 0xAA ^ 0x03 ^ 0x13 ^ 0xFF}));
  EXPECT_EQ(answer, (Bytes{0x56, 0x55 ^ 0xAA ^ 0x02 ^ 0x56}));

  sim.QueueFault({Fault::kWrongCheck});
  EXPECT_EQ(VendorExchange({0x13, 0xFF}), kVendorFrameBadAnswer);
  sim.QueueFault({Fault::kWrongPreamble});
  EXPECT_EQ(VendorExchange({0x13, 0xFF}), kVendorFrameBadAnswer);
  port->PurgeReceive();  // the rest of that answer
  sim.QueueFault({Fault::kSilence});
  EXPECT_EQ(VendorExchange({0x13, 0xFF}), kVendorFrameWaitElapsed);
  // After a vendor read with the caller's time-out set, gAnswerWait holds that same 600 ms.
  EXPECT_EQ(Settings().gAnswerWait, kTestWaitMs);
}

TEST_F(SerialFrames, VendorAnswerLongerThanTheCallersBufferFails) {
  // The handler's 40-byte answer cannot fit 16 bytes, so the read is refused instead of being cut
  // short.
  sim.OnVendorCommand(0x40, [](const Bytes&) { return Bytes(40, 0x11); });
  EXPECT_EQ(VendorExchange({0x40}, 16), kVendorFrameBadAnswer);
}

}  // namespace
}  // namespace vantel
