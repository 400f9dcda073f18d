// The SAM commands without a reader, or with one of a particular kind.
#include "library/device/sam_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "library/device/device_state.h"
#include "library/device/port_api.h"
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
  unsigned char out[280];
  unsigned length = 0;
  EXPECT_EQ(ReadNewAppMsg(rig.Port(), out, &length, 1), -5);
  EXPECT_FALSE(rig.SerialLineHeld());
}

// A status answer over HID whose LEN states more than any SAM answer has (FFFF), followed by
// nothing: a failure at once, whatever follows it dropped, with reports of 64 frame bytes
// and of 7; the next command has its own answer.
TEST_F(SamCommandEdges, AHidAnswerStatingALengthNoAnswerHasFailsAtOnce) {
  for (std::uint16_t reportLength : {65, 8}) {
    SCOPED_TRACE(reportLength);
    vantel_test::TransportRig rig(Via::kHid);
    vantel_test::SimulatedHidReader& reader = rig.hid.Readers().front();
    reader.inputReportLength = reportLength;
    ASSERT_EQ(OpenPort(rig.Port()), 144);
    bool answered = false;
    rig.sim().OnSamCommand(0x11, 0xFF, [&answered](const SamRequest&) {
      const bool first = !answered;
      answered = true;
      return first ? SamAnswer{0, 0, 0x90, vantel_test::Bytes(0xFFFF - 4, 0)} : SamAnswer{};
    });
    vantel_test::FaultPlan statusAlone{vantel_test::Fault::kShortBody};
    statusAlone.missingBytes = 7 + 0xFFFF - 10;  // AA AA AA 96 69 FF FF 00 00 90
    rig.sim().QueueFault(statusAlone);
    const int requestsBefore = reader.inputReportRequests;
    EXPECT_EQ(GetSamStatus(rig.Port(), 0), 3);
    EXPECT_LT(reader.inputReportRequests - requestsBefore, 8);
    EXPECT_EQ(GetSamStatus(rig.Port(), 0), 144);
  }
}

// A HID report that does not start with the SAM preamble is no answer, whatever stands where
// the status words would: status and reset read it as a missing answer (0).
TEST_F(SamCommandEdges, AHidAnswerWithoutThePreambleReadsAsAMissingOne) {
  vantel_test::TransportRig rig(Via::kHid);
  ASSERT_EQ(OpenPort(rig.Port()), 144);
  rig.sim().QueueFault({vantel_test::Fault::kWrongPreamble});
  EXPECT_EQ(GetSamStatus(rig.Port(), 0), 0);
  rig.sim().QueueFault({vantel_test::Fault::kWrongPreamble});
  EXPECT_EQ(ResetSam(rig.Port(), 0), 0);
  EXPECT_EQ(GetSamStatus(rig.Port(), 0), 144);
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
