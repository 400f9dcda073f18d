#pragma once
// The HID attachment of the reader simulator: an in-process double of HID devices at the
// platform seam, so the same HID tests run on every system. Reports are 64 bytes after
// report id 0, as the readers send them.
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "support/reader_sim.h"

namespace vantel_test {


constexpr std::size_t kHidPayloadSize = 64;
constexpr std::uint16_t kHidReportLength = kHidPayloadSize + 1;

// The reader side: takes the 64 payload bytes of one output report and returns the answer
// bytes due (none while a request spread over several reports is incomplete).
using ReportAnswerer = std::function<Bytes(const Bytes& payload)>;
// The same with the answer's delivery over time: each piece starts a report of its own.
using ReplyAnswerer = std::function<Reply(const Bytes& payload)>;

using SimClock = std::chrono::steady_clock;

// An input report the reader has made, and from when it can be had.
struct PendingReport {
  Bytes bytes;
  SimClock::time_point readyAt;
};

struct SimulatedHidReader {
  std::string path;
  std::uint16_t vendorId = 0x0425;
  std::uint16_t productId = 0x8159;
  ReplyAnswerer answerer;
  // The input report length the reader declares, report id included; its answers come cut
  // into reports of that length.
  std::uint16_t inputReportLength = kHidReportLength;
  // All-zero input reports the reader sends before each answer.
  int zeroReportsBeforeAnswer = 0;
  // A reader that stops answering fails every input report request.
  bool answering = true;
  // A reader that fails every input report request once it has served this many (-1: never).
  int inputReportsBeforeFailure = -1;
  // A reader whose output reports all fail.
  bool refusesOutput = false;
  // A reader trickling its reports: each is there this long after the one before it (the
  // first this long after the request). A read gets a report that is there at once, waits
  // for one still to come up to its own limit (overlapped), or gets an all-zero report
  // (report calls).
  std::uint32_t reportDelayMs = 0;
  // A busy system: a read or report call that takes a report the reader sent ends this long
  // after.
  std::uint32_t handOverDelayMs = 0;

  // What happened, for the tests to look at.
  std::vector<Bytes> outputReports;  // whole reports, report id included
  int refusedOutputTries = 0;
  int inputReportsServed = 0;
  int inputReportRequests = 0;  // report calls and reads, whether they got a report or not

  std::list<PendingReport> pendingInputReports;
};

// Installs itself as the library's HID devices for its lifetime.
class HidAttachment : public platform::HidProvider {
 public:
  HidAttachment();
  ~HidAttachment() override;
  HidAttachment(const HidAttachment&) = delete;
  HidAttachment& operator=(const HidAttachment&) = delete;

  // A matching reader with the given answerer; the reference stays valid.
  SimulatedHidReader& AddReader(ReportAnswerer answerer);
  SimulatedHidReader& AddReader(ReplyAnswerer answerer);
  // A HID device of another kind (a keyboard, say).
  SimulatedHidReader& AddOtherDevice(std::uint16_t vendorId, std::uint16_t productId);

  std::list<SimulatedHidReader>& Readers() { return readers_; }

  std::vector<std::string> DevicePaths() override;
  std::unique_ptr<platform::HidDevice> Open(const std::string& path,
                                            platform::HidAccess access) override;

 private:
  std::list<SimulatedHidReader> readers_;
};

// The simulator's answers to the request frames that the output reports carry; a request
// longer than one report is gathered until it is complete.
ReplyAnswerer AnswerThrough(ReaderSim& sim);

// The answer bytes cut into input reports: report id 0, `payload` bytes each, the last
// zero-padded.
std::vector<Bytes> InputReportsFor(const Bytes& answer, std::size_t payload = kHidPayloadSize);

}  // namespace vantel_test
