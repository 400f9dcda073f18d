#pragma once
// An answer a command gave up waiting for. The reader may still send it, and SAM answers carry
// no echo of their command, so the next command on that reader first waits it out and drops
// it. It is looked for until the default answer wait, counted from the request that asked for
// it, has passed: a reader later than that is taken not to answer at all.
#include <cstddef>
#include <cstdint>

namespace vantel {

struct OwedAnswer {
  bool owed = false;
  int port = 0;               // the port number of the reader that owes it
  std::uint32_t since = 0;    // when its request went out
  std::size_t bytesLeft = 0;  // of its frame, once its head has come
  bool headCame = false;
  std::uint8_t head[7] = {};  // the head's bytes so far, on a byte stream
  std::size_t headHave = 0;
  std::uint32_t lastRequest = 0;  // when the last request went out, on any reader
};

// Notes that a request goes out now.
void NoteRequest();
// The answer to the last request is owed by the reader at `port`: the whole of it (unless an
// earlier answer is owed still, which comes first), or, once its head came, `bytesLeft` bytes
// of its frame.
void OweWholeAnswer(int port);
void OweFrameBytes(int port, std::size_t bytesLeft);
void ForgetOwedAnswer();
// Whether the reader at `port` owes an answer still looked for; one no longer looked for is
// forgotten.
bool AnswerOwedBy(int port);
// What is left of the time an owed answer is looked for.
std::uint32_t OwedWindowMsLeft();

// The size of the answer frame whose first `have` bytes are `head`: a SAM frame (its LEN
// capped at the longest SAM answer), a vendor frame (a long one, LEN FF, counts as its head
// alone), an encryption-chip frame or a base64 chunk. 0 when `head` starts none of them or
// `have` bytes do not tell yet.
std::size_t AnswerFrameSize(const std::uint8_t* head, std::size_t have);
// Takes the bytes of the owed answer among `length` bytes that came on a byte stream, noise
// before its head included; returns how many it took. The answer is no longer owed once
// its last byte came.
std::size_t TakeOwedBytes(const std::uint8_t* data, std::size_t length);
// The same for one HID report's `payload` bytes: a report that does not start the answer
// before its head came is noise; the report that ends it may be padded.
void TakeOwedReport(const std::uint8_t* payload, std::size_t payloadLength);

}  // namespace vantel
