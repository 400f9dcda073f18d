// The SAM commands without a reader, or with one of a particular kind.
#include "library/device/sam_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "library/device/device_state.h"
#include "library/device/port_api.h"
#include "support/environment.h"
#include "support/transport_rig.h"

namespace vantel {
namespace {

using vantel_test::SamAnswer;
using vantel_test::SamRequest;
using vantel_test::Via;

// Cases that need no reader at all or one of a particular kind.
class SamCommandEdges : public ::testing::Test {
 protected:
  void SetUp() override { vantel_test::ResetLibraryState(); }
  void TearDown() override { vantel_test::ResetLibraryState(); }
};

TEST_F(SamCommandEdges, StatusWithOpenOnAnEmptyComPortGivesOne) {
  vantel_test::TransportRig rig(Via::kSerial);  // no line stands behind COM200
  EXPECT_EQ(GetSamStatus(200, 1), 1);
  EXPECT_EQ(Device().gPort, 0);
}

TEST_F(SamCommandEdges, SamIdOnTheNetworkPortGivesOne) {
  unsigned char id[16] = {};
  EXPECT_EQ(GetSamId(kNetPort, id, 0), 1);
}

TEST_F(SamCommandEdges, RfFrameSizeOnHidSendsNothing) {
  vantel_test::TransportRig rig(Via::kHid);
  EXPECT_EQ(SetMaxRfByte(kHidPort, 80, 0), 144);
  EXPECT_TRUE(rig.sim().Requests().empty());
}

TEST_F(SamCommandEdges, NewAddressOfAStatusOnlyAnswerOnComIsEmpty) {
  vantel_test::TransportRig rig(Via::kSerial);
  rig.sim().OnSamCommand(0x30, 0x03, [](const SamRequest&) { return SamAnswer{0, 0, 0x91, {}}; });
  unsigned char out[280];
  std::fill(std::begin(out), std::end(out), 0xEE);
  unsigned length = 99;
  EXPECT_EQ(ReadNewAppMsg(rig.Port(), out, &length, 1), 0x91);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(Device().gReadHandle, nullptr);  // opened and closed again
}

TEST_F(SamCommandEdges, CommandsOnAPortOfNoTransportGiveOne) {
  EXPECT_EQ(GetSamStatus(5000, 0), 1);
  EXPECT_EQ(ResetSam(0, 0), 1);
}

TEST_F(SamCommandEdges, SilenceOnComPassesTheFrameReadersCodeThrough) {
  vantel_test::TransportRig rig(Via::kSerial);
  ASSERT_EQ(OpenPort(rig.Port()), 144);
  Settings().gComTimeout = 300;  // a short answer wait
  rig.sim().QueueFault({vantel_test::Fault::kSilence});
  EXPECT_EQ(GetSamStatus(rig.Port(), 0), -5);
  rig.sim().QueueFault({vantel_test::Fault::kSilence});
  EXPECT_EQ(ResetSam(rig.Port(), 0), 3);
}

// A command that opens the port closes it again on the byte stream, whatever the answer.
TEST_F(SamCommandEdges, CommandsThatOpenTheComPortCloseItOnEveryResult) {
  vantel_test::TransportRig rig(Via::kSerial);
  Device().gComBaud = 115200;  // known: the open asks nothing
  Settings().gComTimeout = 200;
  rig.sim().SetStandingFault(vantel_test::FaultPlan{vantel_test::Fault::kSilence});
  EXPECT_EQ(GetSamStatus(rig.Port(), 1), -5);
  EXPECT_FALSE(rig.SerialLineHeld());
  // The answer the first still owes keeps the second from asking: nothing is written.
  unsigned char out[280];
  unsigned length = 0;
  EXPECT_EQ(ReadNewAppMsg(rig.Port(), out, &length, 1), 3);
  EXPECT_FALSE(rig.SerialLineHeld());
}

// A status answer over HID stating a length no SAM answer has: more than any (FFFF, with
// reports of 64 frame bytes and of 7, the answer followed by nothing) or too few to hold its
// status words and check byte (0 to 3, its status words then in the report's padding). A
// failure at once, whatever follows it dropped, and the next command has its own answer. The
// longest length a SAM answer has (090A) is an answer like any other.
TEST_F(SamCommandEdges, AHidAnswerStatingALengthNoAnswerHasFailsAtOnce) {
  using vantel_test::Fault;
  using vantel_test::FaultPlan;
  FaultPlan statusAlone{Fault::kShortBody};
  statusAlone.missingBytes = 7 + 0xFFFF - 10;  // AA AA AA 96 69 FF FF 00 00 90
  FaultPlan stated{Fault::kStatedLength};
  const struct {
    const char* name;
    std::uint16_t reportLength;
    std::size_t dataBytes;
    std::optional<FaultPlan> fault;
    int expected;
  } rows[] = {
      {"FFFF, 64-byte reports", 65, 0xFFFF - 4, statusAlone, 3},
      {"FFFF, 7-byte reports", 8, 0xFFFF - 4, statusAlone, 3},
      {"0", 65, 0, FaultPlan{Fault::kStatedLength}, 3},
      {"3", 65, 0, [&stated] { stated.statedLength = 3; return stated; }(), 3},
      {"090A, the longest", 65, 0x090A - 4, std::nullopt, 144},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vantel_test::TransportRig rig(Via::kHid);
    vantel_test::SimulatedHidReader& reader = rig.hid.Readers().front();
    reader.inputReportLength = row.reportLength;
    ASSERT_EQ(OpenPort(rig.Port()), 144);
    bool answered = false;
    rig.sim().OnSamCommand(0x11, 0xFF, [&answered, &row](const SamRequest&) {
      const bool first = !answered;
      answered = true;
      return first ? SamAnswer{0, 0, 0x90, vantel_test::Bytes(row.dataBytes, 0)} : SamAnswer{};
    });
    if (row.fault) rig.sim().QueueFault(*row.fault);
    const int requestsBefore = reader.inputReportRequests;
    EXPECT_EQ(GetSamStatus(rig.Port(), 0), row.expected);
    if (row.expected != 144) EXPECT_LT(reader.inputReportRequests - requestsBefore, 8);
    EXPECT_EQ(GetSamStatus(rig.Port(), 0), 144);
  }
}

// An answer that does not start with the SAM preamble is no answer, whatever stands where the
// status words would: over HID status and reset read it as a missing answer (0); the network
// reader refuses it as a failed receive (5) and connects anew. The next command has its own.
TEST_F(SamCommandEdges, AnAnswerWithoutThePreambleIsNoAnswer) {
  const struct {
    Via via;
    int status;
    int reset;
  } rows[] = {{Via::kHid, 0, 0}, {Via::kNetwork, 5, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(vantel_test::ViaName(row.via));
    vantel_test::TransportRig rig(row.via);
    VANTEL_SKIP_UNLESS_CI(rig.failure());
    ASSERT_EQ(OpenPort(rig.Port()), 144);
    rig.sim().QueueFault({vantel_test::Fault::kWrongPreamble});
    EXPECT_EQ(GetSamStatus(rig.Port(), 0), row.status);
    if (row.via == Via::kHid) rig.sim().QueueFault({vantel_test::Fault::kWrongPreamble});
    EXPECT_EQ(ResetSam(rig.Port(), 0), row.reset);
    EXPECT_EQ(GetSamStatus(rig.Port(), 0), 144);
  }
}

// A reader trickling the reports of a long SAM answer: the exchange ends when the caller's
// time-out of 300 ms has run out, a few reports in, not after all 32 the answer states (each
// 100 ms after its read asked); with a reader slower than that, the first read ends there.
TEST_F(SamCommandEdges, AHidAnswerTrickledInReportsHoldsItsCallerOneAnswerWait) {
  const struct {
    std::uint32_t reportDelayMs;
    int expected;
    int mostReportsServed;
  } rows[] = {{100, 3, 5}, {1000, 0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reportDelayMs);
    vantel_test::TransportRig rig(Via::kHid);
    ASSERT_EQ(OpenPort(rig.Port()), 144);
    Settings().table[kHidReportMode] = 0;
    Settings().gComTimeout = 300;
    vantel_test::SimulatedHidReader& reader = rig.hid.Readers().front();
    reader.reportDelayMs = row.reportDelayMs;
    rig.sim().OnSamCommand(0x11, 0xFF, [](const SamRequest&) {
      return SamAnswer{0, 0, 0x90, vantel_test::Bytes(2000, 0x33)};
    });
    const int servedBefore = reader.inputReportsServed;
    EXPECT_EQ(GetSamStatus(rig.Port(), 0), row.expected);
    EXPECT_LE(reader.inputReportsServed - servedBefore, row.mostReportsServed);
  }
}

}  // namespace
}  // namespace vantel
