// Arbitrary bytes of an HTTP connection (NULs included), received in pieces whose size the
// first byte chooses, cut into requests and each parsed and answered, with a handler that
// echoes its parameters and the log on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "service/net/request_answer.h"
#include "service/net/request_stream.h"

namespace {

void EchoHandler(lumarin::ParamMap& params, char* result) {
  std::string text;
  for (const auto& [name, value] : params) text += name + "=" + value + ";";
  std::memcpy(result, text.data(), text.size());  // a head's parameters are far below the size
}

void DropLine(const char* line) {
  if (std::strlen(line) > 1023) std::abort();
}

const lumarin::RouteTable& Routes() {
  static lumarin::RouteTable routes;
  const lumarin::ApiHandler e = EchoHandler;
  routes.Fill({e, e, e, e, e, e, e, e, e, e, e, e, e, e, e});
  return routes;
}

// Answers every request the stream holds; false once it refused the bytes.
bool AnswerAll(lumarin::RequestStream& stream) {
  for (;;) {
    const lumarin::RequestStream::Next next = stream.Take();
    if (next == lumarin::RequestStream::Next::kMore) {
      if (stream.RoomSize() == 0) std::abort();  // more is wanted, and no room to take it
      return true;
    }
    if (next != lumarin::RequestStream::Next::kRequest) return false;
    if (std::strlen(stream.Head()) > lumarin::kMaxRequestHead) std::abort();
    lumarin::AnswerBuffer buffer;
    const lumarin::AnswerText answer =
        lumarin::AnswerRequest(stream.Head(), Routes(), DropLine, buffer);
    if (answer.bytes && std::strncmp(answer.bytes, "HTTP/1.1 ", 9) != 0) std::abort();
    stream.Done();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] * 64u;
  lumarin::RequestStream stream;
  for (std::size_t at = 1; at < size;) {
    const std::size_t count = std::min({piece, size - at, stream.RoomSize()});
    std::memcpy(stream.Room(), data + at, count);
    stream.Received(count);
    at += count;
    if (!AnswerAll(stream)) break;
  }
  return 0;
}
