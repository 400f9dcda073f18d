#pragma once
// The HID reader (vendor 0x0425, product 0x8159): commands go out as OutputReport (report
// id 0, then the frame) and answers come back in InputReport (report id, then the frame).
// Failures are silent: they clear gHidOpen and leave InputReport as the caller cleared it.
#include <cstddef>
#include <cstdint>

#include "library/device/answer_deadline.h"

namespace vantel {

// The longest one report read waits, and a call's answer wait on this reader when neither the
// caller nor the command sets another.
constexpr std::uint32_t kHidReadLimitMs = 6000;

// Lists the matching readers into the table and selects the only one; true when any matched.
bool HIDEnumerate();
// Opens reader n (1-based) of the table; 1 when it opened, else 0.
int HIDSelect(int n);
int GetHIDCount();
// Closes the selected reader's handles; gHidOpen stays as it is.
void HIDCloseHandles();
// Sends OutputReport, after waiting out an answer the reader still owes (within the call's
// answer wait; when it does not come, nothing is sent and the reads after it fail) and
// dropping what it still holds of earlier answers.
void HIDWriteReport();
// Reads and drops the reports the reader holds already, without waiting for any: each answer
// among them whole (its stated length capped at the longest SAM answer), until it has none (a
// failed report call or read, or an all-zero report outside an answer), at most as many as two
// receive buffers of answers fill.
void HIDDropHeldReports();
// Notes that an answer broke off with `frameBytesLeft` of its bytes still at the reader, or
// that none of it came.
void HIDOweReports(std::size_t frameBytesLeft);
void HIDOweWholeAnswer();
// Frame bytes one input report of the selected reader carries after its report id, from the
// input report length it declares (0 while none is selected).
std::size_t HIDInputPayload();

// The reads below wait no longer than the call's answer wait leaves (CallAnswerWait), 6 s at
// most each; once it has run out they read nothing. A first report that does not come leaves
// the answer owed.
// Fills InputReport with the next answer; all-zero reports are passed over.
void HIDGetReport();
// Fills InputReport with one report of a long answer; only the first report of the answer
// passes over all-zero reports. A read that brings nothing leaves InputReport cleared, never
// holding the report before.
void HIDGetLongReport(bool first);
// Reads the next report of a long answer into InputReport: false when the read failed. A
// report that came is taken whatever its bytes: an all-zero one can be the answer's own.
bool HIDGetContinuationReport();
// Reads the reports after a long answer's first one until its `frameLength` bytes have come,
// each placed behind the one before in `frame` (whose first report is there already) as far
// as its `room` bytes reach. Every report of the answer is read, kept or not, so that none is
// left for a later command; all of them within the call's answer wait. Returns the frame bytes
// that came: fewer when a read failed or the wait ran out, the rest then owed.
std::size_t HIDGatherLongAnswer(std::uint8_t* frame, std::size_t frameLength, std::size_t room);
// One exchange: enumerates when no reader is open, then writes and reads, within the call's
// answer wait (the read's own 6 s when the call set none).
void HIDTransact();

}  // namespace vantel
