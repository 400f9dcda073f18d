/*
 * Drives the HID transport against simulated readers added to an attachment, checking enumeration,
 * selection among several readers, exchanges split over fixed-length reports, and how failures
 * close the link. Each test places a request frame in Device().OutputReport after the report id
 * byte, calls HIDTransact or the lower write and read calls, then compares what the simulated
 * reader recorded and what Device().InputReport holds. Device().hid and the report mode are
 * global, so the fixture resets them around every test, and tests that loop over cases reset them
 * again on each pass.
 */
#include "library/device/hid_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "library/device/device_state.h"
#include "library/exports/hid_exports.h"
#include "platform/clock.h"
#include "support/reader_sim.h"
#include "support/reader_sim_hid.h"

namespace vantel {
namespace {

using vantel_test::Bytes;
using vantel_test::HidAttachment;
using vantel_test::SimulatedHidReader;

const Bytes kStatusRequest{0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x11, 0xFF, 0xED};
// Shifted past the report id, this answer's byte at index 9 (0x90) lands in InputReport[10].
const Bytes kStatusAnswer{0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x04, 0x00, 0x00, 0x90, 0x94};

// Answers every report with the same bytes.
vantel_test::ReportAnswerer AlwaysAnswer(Bytes answer) {
  // The answer is captured by value, so the lambda holds its own copy once AlwaysAnswer returns;
  // the request it is given is ignored.
  return [answer](const Bytes&) { return answer; };
}

class HidTransport : public ::testing::Test {
 protected:
  // Each test starts with no reader enumerated or selected, both reports zero, and report mode 1.
  void SetUp() override {
    Device().hid = HidState{};
    ClearReports();
    Settings().table[kHidReportMode] = 1;
  }
  // Restores the same state, so a test that changed the report mode or left a reader selected does
  // not affect the next one.
  void TearDown() override {
    Device().hid = HidState{};
    Settings().table[kHidReportMode] = 1;
  }

  // Zeroing both reports keeps bytes from an earlier exchange from passing for part of a new
  // request or answer.
  static void ClearReports() {
    std::memset(Device().OutputReport, 0, sizeof Device().OutputReport);
    std::memset(Device().InputReport, 0, sizeof Device().InputReport);
  }

  // Byte 0 of the output report stays zero as the report id, and the frame starts at byte 1; the
  // rest of the report is zero from ClearReports.
  static void PutRequest(const Bytes& frame) {
    ClearReports();
    std::copy(frame.begin(), frame.end(), Device().OutputReport + 1);
  }

  static Bytes InputReport(std::size_t length = vantel_test::kHidReportLength) {
    return Bytes(Device().InputReport, Device().InputReport + length);
  }

  // The first input report the simulator builds for `answer`, which is what InputReport() should
  // equal after one read.
  static Bytes Padded(const Bytes& answer) { return vantel_test::InputReportsFor(answer).at(0); }

  // Readers added here are what the enumeration finds; the fixture destroys it after each test.
  HidAttachment hid_;
};

TEST_F(HidTransport, WithoutAReaderNothingIsSentAndTheInputReportStaysZero) {
  // A device that is not a reader, which the enumeration must pass over.
  hid_.AddOtherDevice(0x046D, 0xC31C);
  PutRequest(kStatusRequest);
  HIDTransact();
  EXPECT_EQ(Device().hid.gHidOpen, 0);
  EXPECT_EQ(GetHIDCount(), 0);
  EXPECT_EQ(InputReport(sizeof Device().InputReport), Bytes(sizeof Device().InputReport, 0));
}

TEST_F(HidTransport, OneReaderIsSelectedAndAnExchangeCarriesTheFrameBothWays) {
  hid_.AddOtherDevice(0x046D, 0xC31C);
  SimulatedHidReader& reader = hid_.AddReader(AlwaysAnswer(kStatusAnswer));
  PutRequest(kStatusRequest);
  HIDTransact();

  EXPECT_EQ(Device().hid.gHidOpen, 1);
  EXPECT_EQ(GetHIDCount(), 1);
  ASSERT_EQ(reader.outputReports.size(), 1u);
  Bytes sent = reader.outputReports[0];
  ASSERT_EQ(sent.size(), vantel_test::kHidReportLength);
  EXPECT_EQ(sent[0], 0);  // report id
  EXPECT_TRUE(std::equal(kStatusRequest.begin(), kStatusRequest.end(), sent.begin() + 1));
  EXPECT_EQ(InputReport(), Padded(kStatusAnswer));
  EXPECT_EQ(Device().InputReport[10], 0x90);  // SW3 where the commands look for it
}

// ReaderSim answers the status request by itself; the vendor handler for command 0x42 answers 0x56
// followed by the payload length, so 100 payload bytes give {0x56, 100}.
TEST_F(HidTransport, TheSimulatedReaderAnswersRequestsSpreadOverSeveralReports) {
  vantel_test::ReaderSim sim;
  sim.OnVendorCommand(0x42, [](const Bytes& payload) -> std::optional<Bytes> {
    return Bytes{0x56, static_cast<std::uint8_t>(payload.size())};
  });
  hid_.AddReader(vantel_test::AnswerThrough(sim));
  PutRequest(kStatusRequest);
  HIDTransact();
  EXPECT_EQ(InputReport(), Padded(vantel_test::SamAnswerFrame(0x00, 0x00, 0x90)));

  // A vendor request of 100 payload bytes goes out as two reports.
  Bytes payload(100, 0x11);
  payload[0] = 0x42;
  const Bytes frame = vantel_test::VendorFrame(payload);
  // The first 64 frame bytes go out as one report, the rest as a second; the simulator must join
  // them before answering.
  PutRequest(Bytes(frame.begin(), frame.begin() + 64));
  HIDWriteReport();
  PutRequest(Bytes(frame.begin() + 64, frame.end()));
  HIDWriteReport();
  HIDGetReport();
  EXPECT_EQ(InputReport(), Padded(vantel_test::VendorFrame({0x56, 100})));
  EXPECT_EQ(sim.Requests().back(), frame);
}

TEST_F(HidTransport, TwoReadersAreCountedButNoneIsSelectedUntilTheCallerChooses) {
  SimulatedHidReader& first = hid_.AddReader(AlwaysAnswer({0x01}));
  SimulatedHidReader& second = hid_.AddReader(AlwaysAnswer({0x02}));
  EXPECT_TRUE(HIDEnumerate());
  EXPECT_EQ(GetHIDCount(), 2);
  EXPECT_EQ(Device().hid.gHidDevice, nullptr);

  // Selection is 1-based: with two readers, 0 and 3 are refused and 2 picks the second.
  EXPECT_EQ(HIDSelect(0), 0);
  EXPECT_EQ(HIDSelect(3), 0);
  EXPECT_EQ(::HIDSelect(2), 1);  // through the export as well
  // Marks the link open by hand so the exchange goes to the chosen reader.
  Device().hid.gHidOpen = 1;
  PutRequest(kStatusRequest);
  HIDTransact();
  EXPECT_TRUE(first.outputReports.empty());
  EXPECT_EQ(second.outputReports.size(), 1u);
  // InputReport[1] is the first answer byte, so 0x02 shows the second reader answered.
  EXPECT_EQ(Device().InputReport[1], 0x02);
}

TEST_F(HidTransport, AnUnselectedPairOfReadersFailsTheExchangeSilently) {
  hid_.AddReader(AlwaysAnswer({0x01}));
  hid_.AddReader(AlwaysAnswer({0x02}));
  PutRequest(kStatusRequest);
  HIDTransact();
  EXPECT_EQ(Device().hid.gHidOpen, 0);
  EXPECT_EQ(InputReport(), Bytes(vantel_test::kHidReportLength, 0));
}

// The enumeration after a failed exchange: a selected reader still there stays selected
// (also among several), one that is gone is dropped; either way its read and write handles
// are the selection's, closed with it, never left open and in use without one.
TEST_F(HidTransport, AnEnumerationKeepsTheSelectedReaderOrDropsItWithItsHandles) {
  // `change` runs between two exchanges; `reportsToFirst` is what the first reader then has
  // received: 2 when it stays selected, 1 when it is dropped.
  const struct {
    const char* name;
    std::function<void(SimulatedHidReader&)> change;
    std::size_t reportsToFirst;
  } cases[] = {
      {"second reader plugged in",
       [this](SimulatedHidReader&) { hid_.AddReader(AlwaysAnswer({0x02})); }, 2},
      {"selected reader gone", [](SimulatedHidReader& first) { first.productId = 0x0001; }, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Device().hid = HidState{};
    hid_.Readers().clear();
    SimulatedHidReader& first = hid_.AddReader(AlwaysAnswer(kStatusAnswer));
    PutRequest(kStatusRequest);
    HIDTransact();
    ASSERT_EQ(first.outputReports.size(), 1u);

    c.change(first);
    // Clearing gHidOpen sends the next exchange through a new enumeration.
    Device().hid.gHidOpen = 0;
    PutRequest(kStatusRequest);
    HIDTransact();
    EXPECT_EQ(first.outputReports.size(), c.reportsToFirst);
    HIDCloseHandles();
    EXPECT_FALSE(Device().hid.gHidOutputHandle);
    EXPECT_FALSE(Device().hid.gHidInputHandle);
  }
}

TEST_F(HidTransport, TheTableHoldsSixteenReadersAndIgnoresTheRest) {
  // Twenty readers, of which only the first kHidTableSize enter the table; HIDSelect(16) is the
  // last index accepted.
  for (int i = 0; i < 20; ++i) hid_.AddReader(AlwaysAnswer({static_cast<std::uint8_t>(i)}));
  EXPECT_TRUE(HIDEnumerate());
  EXPECT_EQ(GetHIDCount(), kHidTableSize);
  EXPECT_EQ(HIDSelect(16), 1);
  EXPECT_EQ(HIDSelect(17), 0);
}

TEST_F(HidTransport, EmptyReportsBeforeTheAnswerArePassedOverOnlyWhereTheAnswerStarts) {
  SimulatedHidReader& reader = hid_.AddReader(AlwaysAnswer(kStatusAnswer));
  // The reader sends one all-zero report before its answer.
  reader.zeroReportsBeforeAnswer = 1;
  PutRequest(kStatusRequest);
  HIDTransact();
  EXPECT_EQ(InputReport(), Padded(kStatusAnswer));

  // A continuation report is taken as it comes, even when it is empty.
  PutRequest(kStatusRequest);
  HIDWriteReport();
  HIDGetLongReport(false);
  EXPECT_EQ(InputReport(), Bytes(vantel_test::kHidReportLength, 0));
  // The answer is still queued behind the empty report, so the next continuation read returns it.
  HIDGetLongReport(false);
  EXPECT_EQ(InputReport(), Padded(kStatusAnswer));

  // So is every report while empty reports count as answers.
  Device().hid.gAcceptEmptyReport = 1;
  PutRequest(kStatusRequest);
  HIDTransact();
  EXPECT_EQ(InputReport(), Bytes(vantel_test::kHidReportLength, 0));
  EXPECT_EQ(Device().hid.gHidOpen, 1);
}

TEST_F(HidTransport, ALongAnswerArrivesOverSeveralReports) {
  // 150 bytes numbered from 1, so an out-of-place or missing report shows up in the comparison.
  Bytes answer(150);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(i + 1);
  hid_.AddReader(AlwaysAnswer(answer));
  ASSERT_TRUE(HIDEnumerate());
  Device().hid.gHidOpen = 1;
  PutRequest(kStatusRequest);
  HIDWriteReport();
  Bytes joined;
  for (int report = 0; report < 3; ++report) {
    // Only the first read is flagged as the start of the answer; bytes 1 to 64 of each report are
    // payload.
    HIDGetLongReport(report == 0);
    joined.insert(joined.end(), Device().InputReport + 1, Device().InputReport + 65);
  }
  // Three reports carry 3 * kHidPayloadSize bytes, so the expected answer is the 150 bytes
  // followed by zero padding.
  answer.resize(3 * vantel_test::kHidPayloadSize, 0);
  EXPECT_EQ(joined, answer);
}

TEST_F(HidTransport, AReaderThatStopsAnsweringClosesTheLinkUntilTheNextEnumeration) {
  SimulatedHidReader& reader = hid_.AddReader(AlwaysAnswer(kStatusAnswer));
  PutRequest(kStatusRequest);
  HIDTransact();
  ASSERT_EQ(Device().hid.gHidOpen, 1);

  reader.answering = false;
  PutRequest(kStatusRequest);
  HIDTransact();
  EXPECT_EQ(Device().hid.gHidOpen, 0);
  EXPECT_EQ(InputReport(), Bytes(vantel_test::kHidReportLength, 0));

  reader.answering = true;
  // Drops any input reports still queued, so the next exchange reads only the answer to its own
  // request.
  reader.pendingInputReports.clear();
  PutRequest(kStatusRequest);
  HIDTransact();
  EXPECT_EQ(Device().hid.gHidOpen, 1);
  EXPECT_EQ(InputReport(), Padded(kStatusAnswer));
}

TEST_F(HidTransport, ARefusedOutputReportIsTriedElevenTimes) {
  SimulatedHidReader& reader = hid_.AddReader(AlwaysAnswer(kStatusAnswer));
  reader.refusesOutput = true;
  PutRequest(kStatusRequest);
  HIDTransact();
  // Eleven attempts in all before the exchange gives up and the link is closed.
  EXPECT_EQ(reader.refusedOutputTries, 11);
  EXPECT_EQ(Device().hid.gHidOpen, 0);
}

TEST_F(HidTransport, OverlappedModeExchangesAndCloseOnAMissingAnswer) {
  // Mode 0 is the overlapped report mode this test covers.
  Settings().table[kHidReportMode] = 0;
  SimulatedHidReader& reader = hid_.AddReader(AlwaysAnswer(kStatusAnswer));
  PutRequest(kStatusRequest);
  HIDTransact();
  EXPECT_EQ(Device().hid.gHidOpen, 1);
  EXPECT_EQ(InputReport(), Padded(kStatusAnswer));
  EXPECT_EQ(reader.outputReports.size(), 1u);

  reader.answering = false;
  PutRequest(kStatusRequest);
  HIDTransact();
  EXPECT_EQ(Device().hid.gHidOpen, 0);
  // A missing overlapped answer also clears the device and closes its input handle, not just
  // gHidOpen.
  EXPECT_EQ(Device().hid.gHidDevice, nullptr);
  EXPECT_FALSE(Device().hid.gHidInputHandle);
}

// With a reader chosen among two, however many reads fail in a row (an overlapped one that
// times out closes the handles, and the reads after it find no reader open), the next
// exchange's enumeration chooses it again, in either report mode.
TEST_F(HidTransport, AReaderChosenAmongSeveralStaysChosenAfterMissingAnswers) {
  for (int mode : {0, 1}) {
    for (int missed : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", missed " << missed);
      Device().hid = HidState{};
      hid_.Readers().clear();
      Settings().table[kHidReportMode] = mode;
      SimulatedHidReader& first = hid_.AddReader(AlwaysAnswer(kStatusAnswer));
      SimulatedHidReader& second = hid_.AddReader(AlwaysAnswer(kStatusAnswer));
      ASSERT_TRUE(HIDEnumerate());
      ASSERT_EQ(HIDSelect(2), 1);
      Device().hid.gHidOpen = 1;
      second.answering = false;
      PutRequest(kStatusRequest);
      HIDTransact();
      // With two misses, the reads after the first find no reader open.
      for (int read = 1; read < missed; ++read) HIDGetReport();
      ASSERT_EQ(Device().hid.gHidOpen, 0);

      second.answering = true;
      second.pendingInputReports.clear();
      PutRequest(kStatusRequest);
      HIDTransact();
      EXPECT_EQ(Device().hid.gHidOpen, 1);
      EXPECT_TRUE(first.outputReports.empty());
      // Two reports: one from the failed exchange and one from the retry, which the enumeration
      // sent to the same reader again.
      EXPECT_EQ(second.outputReports.size(), 2u);
      EXPECT_EQ(InputReport(), Padded(kStatusAnswer));
    }
  }
}

// An answer wait that has passed has nothing left, however long ago it passed: a wait that
// wrapped would hold a read for weeks.
TEST_F(HidTransport, APassedAnswerWaitLeavesNothing) {
  const AnswerDeadline deadline(5);
  const CallAnswerWait wait(5);
  // However long a sleep takes on a busy machine, wait for the clock itself to pass the
  // deadline.
  const std::uint32_t start = platform::TickCountMs();
  // At most 500 sleeps, so the loop ends even if the clock barely moves; unsigned subtraction of
  // tick counts stays correct across a wrap.
  for (int i = 0; i < 500 && platform::TickCountMs() - start < 30; ++i) platform::SleepMs(10);
  ASSERT_GE(platform::TickCountMs() - start, 30u);
  EXPECT_EQ(deadline.MsLeft(), 0u);
  // Even asked with 6000, the call wait of 5 ms that has passed leaves 0.
  EXPECT_EQ(CallMsLeft(6000), 0u);
  EXPECT_TRUE(CallWaitOver());
}

TEST_F(HidTransport, ClosedHandlesAreNotUsedAgain) {
  hid_.AddReader(AlwaysAnswer(kStatusAnswer));
  ASSERT_TRUE(HIDEnumerate());
  HIDCloseHandles();
  EXPECT_EQ(Device().hid.gHidDevice, nullptr);
  EXPECT_FALSE(Device().hid.gHidOutputHandle);
  // The closed reader's entry cannot be selected without a new enumeration.
  EXPECT_EQ(HIDSelect(1), 0);
  EXPECT_TRUE(HIDEnumerate());
  EXPECT_NE(Device().hid.gHidDevice, nullptr);
}

}  // namespace
}  // namespace vantel
