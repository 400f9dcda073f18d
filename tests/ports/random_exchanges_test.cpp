// A reader that misbehaves at random. For each transport the simulator drives, seeded runs of
// exchanges over the SAM status, new-address, base-message, fingerprint and APDU commands, the
// answer to each given a fault drawn at random: late past the caller's time-out or within it,
// paused after some bytes or reports, its reports failing for a while, repeated, followed by
// noise, a wrong preamble, a length no answer has. After every call: a success carries exactly
// the bytes the reader made for this call, never an earlier call's nor any answer twice; the
// call returned within the caller's time-out and a small bound; and, as every later call is held
// to the same, nothing a call left behind changes a later answer. At the end of a run the
// reader answers again. A failing run names its seed; VANTEL_RANDOM_SEED reruns one,
// VANTEL_RANDOM_SEEDS adds that many seeds drawn from the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "library/cards/fingerprint/fp_read.h"
#include "library/cards/idcard/base_msg_read.h"
#include "library/device/apdu.h"
#include "library/device/device_state.h"
#include "library/device/port_api.h"
#include "library/device/sam_commands.h"
#include "support/environment.h"
#include "support/transport_rig.h"

namespace vantel {
namespace {

using vantel_test::Bytes;
using vantel_test::Fault;
using vantel_test::FaultPlan;
using vantel_test::SamAnswer;
using vantel_test::Via;

enum class Kind { kStatus, kNewAddress, kBaseMsg, kFingerprint, kApdu };

// One answer the reader made: its number, the command's result in it and its data.
struct Made {
  Kind kind;
  int number;
  int result;
  Bytes data;
};

// Every answer the reader made, in order; the reader's thread adds to it.
class AnswerLog {
 public:
  Made Add(Kind kind, int result, Bytes data) {
    std::lock_guard<std::mutex> lock(mutex_);
    all_.push_back(Made{kind, static_cast<int>(all_.size()), result, std::move(data)});
    return all_.back();
  }
  std::size_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_.size();
  }
  // The last answer of `kind` made from `from` on, if any.
  const Made* LastSince(std::size_t from, Kind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = all_.size(); i > from; --i)
      if (all_[i - 1].kind == kind) return &all_[i - 1];
    return nullptr;
  }

 private:
  std::mutex mutex_;
  std::vector<Made> all_;
};

// Bytes that tell answer `number` from every other.
Bytes Numbered(std::size_t size, int number, std::uint8_t salt) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + number * 31 + salt);
  if (size >= 2) {
    bytes[0] = static_cast<std::uint8_t>(number);
    bytes[1] = static_cast<std::uint8_t>(number >> 8);
  }
  return bytes;
}

Bytes BigEndian16(std::size_t value) {
  return Bytes{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The reader's answers: each numbered, logged before it goes out.
void AnswerNumbered(vantel_test::ReaderSim& sim, AnswerLog& log) {
  sim.OnSamCommand(0x11, 0xFF, [&log](const vantel_test::SamRequest&) {
    const int number = static_cast<int>(log.Size());
    const auto sw3 = static_cast<std::uint8_t>(0x60 + number % 0xA0);
    log.Add(Kind::kStatus, sw3, {});
    return SamAnswer{0, 0, sw3, {}};
  });
  sim.OnSamCommand(0x30, 0x03, [&log](const vantel_test::SamRequest&) {
    const int number = static_cast<int>(log.Size());
    Bytes record = Numbered(1 + (number * 37) % 280, number, 0x11);
    log.Add(Kind::kNewAddress, 0x90, record);
    return SamAnswer{0, 0, 0x90, record};
  });
  sim.OnSamCommand(0x30, 0x01, [&log](const vantel_test::SamRequest&) {
    const int number = static_cast<int>(log.Size());
    const Bytes text = Numbered(256, number, 0x22), photo = Numbered(1024, number, 0x33);
    log.Add(Kind::kBaseMsg, 0x90, Join({text, photo}));
    return SamAnswer{0, 0, 0x90, Join({BigEndian16(256), BigEndian16(1024), text, photo})};
  });
  sim.OnSamCommand(0x30, 0x10, [&log](const vantel_test::SamRequest&) {
    const int number = static_cast<int>(log.Size());
    const Bytes text = Numbered(256, number, 0x44), photo = Numbered(1024, number, 0x55),
                print = Numbered(1024, number, 0x66);
    log.Add(Kind::kFingerprint, 0x90, Join({text, photo, print}));
    return SamAnswer{0, 0, 0x90, Join({BigEndian16(256), BigEndian16(1024), BigEndian16(1024),
                                       text, photo, print})};
  });
  sim.OnVendorCommand(0x51, [&log](const Bytes&) -> std::optional<Bytes> {
    const int number = static_cast<int>(log.Size());
    Bytes response = Join({Numbered(2 + (number * 13) % 50, number, 0x77), {0x90, 0x00}});
    log.Add(Kind::kApdu, 1, response);
    return Join({{0x51, 0xFF}, response});
  });
}

// What a call gave its caller.
struct Given {
  bool success;
  int result;
  Bytes data;
};

Given Call(Kind kind, int port) {
  switch (kind) {
    case Kind::kStatus: {
      const int result = GetSamStatus(port, 0);
      return {result >= 0x60, result, {}};
    }
    case Kind::kNewAddress: {
      unsigned char out[280];
      unsigned length = 0;
      const int result = ReadNewAppMsg(port, out, &length, 0);
      return {result == 0x90, result, Bytes(out, out + std::min(length, 280u))};
    }
    case Kind::kBaseMsg: {
      unsigned char text[256], photo[1024];
      unsigned textLength = 0, photoLength = 0;
      const int result = ReadBaseMsg(port, text, &textLength, photo, &photoLength, 0);
      if (result != 0x90) return {false, result, {}};
      return {true, result, Join({Bytes(text, text + textLength), Bytes(photo, photo + photoLength)})};
    }
    case Kind::kFingerprint: {
      unsigned char text[256], photo[1024], print[1024];
      unsigned lengths[3] = {};
      const int result = ReadFPBaseMsg(
          port, FPBaseMsgOut{text, &lengths[0], photo, &lengths[1], print, &lengths[2]}, 0);
      if (result != 0x90) return {false, result, {}};
      return {true, result,
              Join({Bytes(text, text + lengths[0]), Bytes(photo, photo + lengths[1]),
                    Bytes(print, print + lengths[2])})};
    }
    case Kind::kApdu: {
      unsigned char out[kApduAnswerCapacity];
      int length = 0;
      const int result = SendApdu("0084000008", out, &length);
      if (result != 1) return {false, result, {}};
      return {true, result, Bytes(out, out + length)};
    }
  }
  return {};
}

struct RigSetup {
  const char* name;
  Via via;
  int reportMode;  // HID: 1 report calls, 0 overlapped reads
  std::uint16_t reportLength;
  int timeoutMs;
  int exchanges;  // per seed
  bool apdu;
};

// A fault for the next answer, or none; HID report faults go to the reader double itself.
struct Draw {
  std::optional<FaultPlan> plan;
  int failingReportsAfter = -1;  // HID: report reads fail once this many more came
  const char* what = "none";
};

Draw DrawFault(std::mt19937& random, const RigSetup& setup) {
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const bool hid = setup.via == Via::kHid;
  const std::size_t unit = hid ? setup.reportLength - 1u : 1u;
  const int past = setup.timeoutMs * (13 + pick(12)) / 10;
  FaultPlan plan;
  switch (pick(16)) {
    case 0:
      plan.fault = Fault::kLate;
      plan.pieceDelayMs = past;
      return {plan, -1, "late past the time-out"};
    case 1:
      plan.fault = Fault::kLate;
      plan.pieceDelayMs = setup.timeoutMs / 4;
      return {plan, -1, "late within the time-out"};
    case 2:
      // A report call finding nothing held gets zeros, which after an answer's first report
      // are its data: a reader that pauses within an answer cannot be told there.
      if (hid && setup.reportMode == 1) return {};
      plan.fault = Fault::kPause;
      plan.pieceSize = unit * static_cast<std::size_t>(1 + pick(hid ? 8 : 300));
      plan.pieceDelayMs = pick(2) ? past : setup.timeoutMs / 4;
      return {plan, -1, "paused"};
    case 3:
      plan.fault = Fault::kTrailing;
      plan.noiseBytes = static_cast<std::size_t>(1 + pick(40));
      return {plan, -1, "noise after"};
    case 4:
      plan.fault = Fault::kRepeated;
      return {plan, -1, "repeated"};
    case 5:
      plan.fault = Fault::kWrongPreamble;
      return {plan, -1, "wrong preamble"};
    case 6:
      plan.fault = Fault::kStatedLength;
      plan.statedLength = pick(2) ? static_cast<unsigned>(pick(4)) : 0x090Bu + static_cast<unsigned>(pick(0xF000));
      return {plan, -1, "a length no answer has"};
    case 7:
      if (hid) return {std::nullopt, pick(6), "reports failing for a while"};
      return {};
    default:
      return {};
  }
}

// Seeds: the fixed ones, or the one asked for, and as many more from the clock as asked.
std::vector<unsigned> Seeds() {
  if (const char* one = std::getenv("VANTEL_RANDOM_SEED")) return {static_cast<unsigned>(std::stoul(one))};
  std::vector<unsigned> seeds{1, 2, 3};
  if (const char* more = std::getenv("VANTEL_RANDOM_SEEDS")) {
    const auto base = static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
    for (int i = 0; i < std::atoi(more); ++i) seeds.push_back(base + static_cast<unsigned>(i) * 7919u);
  }
  return seeds;
}

class RandomExchanges : public ::testing::TestWithParam<RigSetup> {
 protected:
  void RunSeed(unsigned seed, int exchanges);
};

// Seeds that once found a fault over HID, each within its first exchanges (a success taken
// from a frame of LEN 0 over report calls; an answer whose request went out as the call's wait
// ran out, taken by the next APDU over overlapped reads).
constexpr unsigned kFoundFaultSeeds[] = {2472667796u, 673385933u};
constexpr int kFoundFaultExchanges = 80;

// Far more than any call may overrun its caller's time-out (a busy machine holds a thread
// back for a while), far less than the default wait or one read's own limit.
constexpr int kOverrunBoundMs = 2000;

void RandomExchanges::RunSeed(unsigned seed, int exchanges) {
  const RigSetup& setup = GetParam();
  vantel_test::TransportRig rig(setup.via);
  VANTEL_SKIP_UNLESS_CI(rig.failure());
  if (setup.via == Via::kHid) {
    Settings().table[kHidReportMode] = setup.reportMode;
    rig.hid.Readers().front().inputReportLength = setup.reportLength;
  }
  ASSERT_EQ(OpenPort(rig.Port()), 144);
  Device().gMute = 1;  // no beeps: their exchanges are no part of a read
  Settings().gComTimeout = setup.timeoutMs;
  AnswerLog log;
  AnswerNumbered(rig.sim(), log);
  std::set<int> handedOut;
  std::mt19937 random(seed);
  std::vector<Kind> kinds{Kind::kStatus, Kind::kNewAddress, Kind::kBaseMsg, Kind::kFingerprint};
  if (setup.apdu) kinds.push_back(Kind::kApdu);

  auto check = [&](Kind kind, std::size_t from, const Given& given, const std::string& what) {
    SCOPED_TRACE(what);
    if (!given.success) return;
    const Made* made = log.LastSince(from, kind);
    ASSERT_NE(made, nullptr) << "a success without an answer made for this call: result "
                             << given.result;
    EXPECT_EQ(given.result, made->result);
    EXPECT_EQ(given.data, made->data) << "answer " << made->number << ", given " << given.data.size() << " bytes";
    EXPECT_TRUE(handedOut.insert(made->number).second) << "answer " << made->number << " twice";
  };

  for (int exchange = 0; exchange < exchanges && !HasFailure(); ++exchange) {
    const Kind kind = kinds[random() % kinds.size()];
    const Draw draw = DrawFault(random, setup);
    if (draw.plan) rig.sim().QueueFault(*draw.plan);
    vantel_test::SimulatedHidReader* reader =
        setup.via == Via::kHid ? &rig.hid.Readers().front() : nullptr;
    if (reader && draw.failingReportsAfter >= 0)
      reader->inputReportsBeforeFailure = reader->inputReportsServed + draw.failingReportsAfter;
    const std::size_t from = log.Size();
    const auto start = std::chrono::steady_clock::now();
    const Given given = Call(kind, rig.Port());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start).count();
    if (reader) reader->inputReportsBeforeFailure = -1;
    const std::string what = "exchange " + std::to_string(exchange) + ", command " +
                             std::to_string(static_cast<int>(kind)) + ", fault: " + draw.what;
    check(kind, from, given, what);
    EXPECT_LE(took, setup.timeoutMs + kOverrunBoundMs) << what;
  }
  // However the reader misbehaved, it is heard again once it behaves: within the time an
  // answer still owed is looked for.
  if (HasFailure()) return;
  // With the default answer wait: an answer that a loaded machine (wine) delivers past the
  // short time-out is owed again each time, and the reader would look silent.
  Settings().gComTimeout = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(15000);
  bool answered = false;
  while (!answered && !HasFailure() && std::chrono::steady_clock::now() < end) {
    const std::size_t from = log.Size();
    const Given given = Call(Kind::kStatus, rig.Port());
    check(Kind::kStatus, from, given, "after the run");
    answered = given.success;
  }
  EXPECT_TRUE(answered) << "the reader is not heard again";
}

TEST_P(RandomExchanges, EverySuccessIsThisCallsWholeAnswerInTime) {
  for (unsigned seed : Seeds()) {
    SCOPED_TRACE("VANTEL_RANDOM_SEED=" + std::to_string(seed));
    RunSeed(seed, GetParam().exchanges);
    if (HasFailure()) return;
  }
  if (std::getenv("VANTEL_RANDOM_SEED") || GetParam().via != Via::kHid) return;
  for (unsigned seed : kFoundFaultSeeds) {
    SCOPED_TRACE("VANTEL_RANDOM_SEED=" + std::to_string(seed));
    RunSeed(seed, std::min(kFoundFaultExchanges, GetParam().exchanges));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachTransport, RandomExchanges,
    ::testing::Values(RigSetup{"HidReportCalls65", Via::kHid, 1, 65, 80, 150, true},
                      RigSetup{"HidReportCalls33", Via::kHid, 1, 33, 80, 150, true},
                      RigSetup{"HidOverlapped65", Via::kHid, 0, 65, 80, 150, true},
                      RigSetup{"HidOverlapped33", Via::kHid, 0, 33, 80, 150, true},
                      RigSetup{"Serial", Via::kSerial, 0, 0, 300, 40, true},
                      RigSetup{"UsbPipes", Via::kUsbPipes, 0, 0, 150, 120, false},
                      RigSetup{"UsbDriver", Via::kUsbDriver, 0, 0, 150, 120, true},
                      RigSetup{"Network", Via::kNetwork, 0, 0, 120, 150, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantel
