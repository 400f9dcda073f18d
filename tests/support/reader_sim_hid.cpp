/*
 * Simulates HID card readers behind the library's HID provider seam. HidAttachment installs itself
 * as the provider, keeps a list of SimulatedHidReader records, and Open gives out a handle bound
 * to one record by its path. A write through the handle stores the report, passes its 64 payload
 * bytes to the record's answerer, and queues the reply as input reports, each with a ready time.
 * Report calls and reads take those reports in order once they are ready. All state lives in the
 * record, so every handle opened on the same path shares it.
 */
#include "support/reader_sim_hid.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/reader_sim.h"

namespace vantel_test {
namespace {

class SimulatedHidHandle : public platform::HidDevice {
 public:
  explicit SimulatedHidHandle(SimulatedHidReader& reader) : reader_(reader) {}

  bool SetInputBufferCount(std::uint32_t) override { return true; }

  bool Attributes(platform::HidAttributes* attributes) override {
    *attributes = {reader_.vendorId, reader_.productId};
    return true;
  }

  bool Capabilities(platform::HidCapabilities* capabilities) override {
    *capabilities = {reader_.inputReportLength, kHidReportLength};
    return true;
  }

  bool SetOutputReport(const std::uint8_t* report, std::size_t length) override {
    if (reader_.refusesOutput) {
      ++reader_.refusedOutputTries;
      return false;
    }
    Receive(report, length);
    return true;
  }

  // Nothing there yet: the reader hands out an all-zero report.
  bool GetInputReport(std::uint8_t* report, std::size_t length) override {
    ++reader_.inputReportRequests;
    // inputReportsServed starts at 0 and only grows, so the default limit of -1 is never reached.
    if (!reader_.answering || reader_.inputReportsServed == reader_.inputReportsBeforeFailure)
      return false;
    const bool there = ReportThere();
    // The caller's buffer is zeroed first, so a report shorter than the buffer leaves the rest as
    // zeros.
    Bytes next = there ? TakeInputReport() : Bytes(reader_.inputReportLength, 0);
    std::fill(report, report + length, std::uint8_t{0});
    std::copy_n(next.begin(), std::min(length, next.size()), report);
    if (there) std::this_thread::sleep_for(std::chrono::milliseconds(reader_.handOverDelayMs));
    return true;
  }

  platform::HidTransfer WriteReport(const std::uint8_t* report, std::size_t length,
                                    std::uint32_t) override {
    return SetOutputReport(report, length) ? platform::HidTransfer::kDone
                                           : platform::HidTransfer::kFailed;
  }

  // A report still to come is waited for up to the limit. With none made, none can come
  // while the read waits (the double's requests come from the reading thread): the read
  // ends after a short wait instead of its whole limit.
  platform::HidTransfer ReadReport(std::uint8_t* report, std::size_t length,
                                   std::uint32_t limitMs) override {
    constexpr std::uint32_t kEmptyReadMs = 10;
    const SimClock::time_point end = SimClock::now() + std::chrono::milliseconds(limitMs);
    // With an empty queue no report can arrive during the wait, so the read counts itself and
    // sleeps at most 10 ms. With a 500 ms limit it times out after about 10 ms.
    if (reader_.pendingInputReports.empty()) {
      ++reader_.inputReportRequests;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(limitMs, kEmptyReadMs)));
      return platform::HidTransfer::kTimedOut;
    }
    // Waits until the earlier of the limit and the front report's ready time. A report still not
    // ready at the limit makes ReportThere fail, so the read times out. GetInputReport is what
    // counts this read as a request.
    const SimClock::time_point readyAt = reader_.pendingInputReports.front().readyAt;
    // A sleep may end a little early: the read ends no sooner than the report or its limit.
    while (SimClock::now() < std::min(end, readyAt)) std::this_thread::sleep_until(std::min(end, readyAt));
    if (!ReportThere() || !GetInputReport(report, length)) return platform::HidTransfer::kTimedOut;
    return platform::HidTransfer::kDone;
  }

 private:
  void Receive(const std::uint8_t* report, std::size_t length) {
    reader_.outputReports.emplace_back(report, report + length);
    Bytes payload(kHidPayloadSize, 0);
    // Byte 0 is the report id and is skipped. A short report is zero-padded to 64 payload bytes.
    std::copy_n(report + 1, std::min(length - 1, kHidPayloadSize), payload.begin());
    const Reply reply = reader_.answerer ? reader_.answerer(payload) : Reply{};
    if (reply.pieces.empty()) return;
    // The zero reports are ready at once. Each piece adds its own delay, and each report within it
    // adds reportDelayMs. For example, with a 5 ms report delay, a 100-byte piece with no delay
    // becomes two 65-byte reports, ready at +5 and +10 ms.
    SimClock::time_point at = SimClock::now();
    for (int i = 0; i < reader_.zeroReportsBeforeAnswer; ++i)
      reader_.pendingInputReports.push_back({Bytes(reader_.inputReportLength, 0), at});
    for (const Piece& piece : reply.pieces) {
      at += std::chrono::milliseconds(piece.delayMs);
      for (Bytes& bytes : InputReportsFor(piece.bytes, reader_.inputReportLength - 1u)) {
        at += std::chrono::milliseconds(reader_.reportDelayMs);
        reader_.pendingInputReports.push_back({std::move(bytes), at});
      }
    }
  }

  bool ReportThere() const {
    return !reader_.pendingInputReports.empty() &&
           reader_.pendingInputReports.front().readyAt <= SimClock::now();
  }

  Bytes TakeInputReport() {
    Bytes next = std::move(reader_.pendingInputReports.front().bytes);
    reader_.pendingInputReports.pop_front();
    ++reader_.inputReportsServed;
    return next;
  }

  SimulatedHidReader& reader_;
};

}  // namespace

ReplyAnswerer AnswerThrough(ReaderSim& sim) {
  auto gathered = std::make_shared<Bytes>();
  // gathered is shared by every call of this answerer, so a request spread over several reports
  // builds up across calls. When no frame size can be read from it, the gathered bytes are
  // dropped. Once a frame is complete, the bytes after it (such as the zero padding) are dropped
  // too.
  return [&sim, gathered](const Bytes& payload) -> Reply {
    gathered->insert(gathered->end(), payload.begin(), payload.end());
    const std::size_t length = RequestFrameSize(*gathered, 0);
    if (length == 0) {
      gathered->clear();
      return {};
    }
    if (gathered->size() < length) return {};
    Bytes frame(gathered->begin(), gathered->begin() + static_cast<std::ptrdiff_t>(length));
    gathered->clear();
    return sim.AnswerReply(frame);
  };
}

std::vector<Bytes> InputReportsFor(const Bytes& answer, std::size_t payload) {
  std::vector<Bytes> reports;
  // For example, 130 bytes with a payload of 64 give three 65-byte reports holding 64, 64 and 2
  // bytes. An empty answer gives no reports.
  for (std::size_t at = 0; at < answer.size(); at += payload) {
    Bytes report(payload + 1, 0);
    const std::size_t piece = std::min(payload, answer.size() - at);
    std::copy_n(answer.begin() + static_cast<std::ptrdiff_t>(at), piece, report.begin() + 1);
    reports.push_back(std::move(report));
  }
  return reports;
}

HidAttachment::HidAttachment() { platform::SetHidProvider(this); }

HidAttachment::~HidAttachment() { platform::SetHidProvider(nullptr); }

SimulatedHidReader& HidAttachment::AddReader(ReportAnswerer answerer) {
  // An empty answer from the answerer becomes an empty Reply, so Receive queues nothing for it.
  if (!answerer) return AddReader(ReplyAnswerer{});
  return AddReader([answerer](const Bytes& payload) {
    Bytes answer = answerer(payload);
    return answer.empty() ? Reply{} : Reply{{{std::move(answer), 0}}, false};
  });
}

SimulatedHidReader& HidAttachment::AddReader(ReplyAnswerer answerer) {
  // A std::list keeps earlier references valid as readers are added. Paths are numbered from 1 by
  // the list's size.
  readers_.emplace_back();
  SimulatedHidReader& reader = readers_.back();
  reader.path = "sim-hid-" + std::to_string(readers_.size());
  reader.answerer = std::move(answerer);
  return reader;
}

SimulatedHidReader& HidAttachment::AddOtherDevice(std::uint16_t vendorId, std::uint16_t productId) {
  // With no answerer, this device's output reports are stored but never answered.
  SimulatedHidReader& device = AddReader(ReplyAnswerer{});
  device.vendorId = vendorId;
  device.productId = productId;
  return device;
}

std::vector<std::string> HidAttachment::DevicePaths() {
  std::vector<std::string> paths;
  for (const SimulatedHidReader& reader : readers_) paths.push_back(reader.path);
  return paths;
}

std::unique_ptr<platform::HidDevice> HidAttachment::Open(const std::string& path,
                                                         platform::HidAccess) {
  for (SimulatedHidReader& reader : readers_)
    if (reader.path == path) return std::make_unique<SimulatedHidHandle>(reader);
  return nullptr;
}

}  // namespace vantel_test
