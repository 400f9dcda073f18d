// Arbitrary bytes of an HTTP connection (NULs included), received in pieces whose size the
// first byte chooses, cut into requests (bodies framed by Content-Length or chunks) and each
// parsed and answered, with a handler that echoes its parameters and the log on. The same
// bytes received one at a time must give the same heads and the same refusal: how a peer's
// bytes are split never changes what is taken for a request.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Takes every request the stream holds, answering each when `answer`; false once the stream
// refused the bytes, whose refusal then ends `heads`.
bool TakeAll(lumarin::RequestStream& stream, bool answer, std::vector<std::string>& heads) {
  for (;;) {
    const lumarin::RequestStream::Next next = stream.Take();
    if (next == lumarin::RequestStream::Next::kMore) {
      if (stream.RoomSize() == 0) std::abort();  // more is wanted, and no room to take it
      return true;
    }
    if (next != lumarin::RequestStream::Next::kRequest) {
      heads.emplace_back(1, static_cast<char>(next));
      return false;
    }
    if (std::strlen(stream.Head()) > lumarin::kMaxRequestHead) std::abort();
    heads.emplace_back(stream.Head());
    if (answer) {
      lumarin::AnswerBuffer buffer;
      const lumarin::AnswerText text =
          lumarin::AnswerRequest(stream.Head(), Routes(), DropLine, buffer);
      if (text.bytes && std::strncmp(text.bytes, "HTTP/1.1 ", 9) != 0) std::abort();
    }
    stream.Done();
  }
}

std::vector<std::string> Heads(const std::uint8_t* data, std::size_t size, std::size_t piece,
                               bool answer) {
  lumarin::RequestStream stream;
  std::vector<std::string> heads;
  for (std::size_t at = 0; at < size;) {
    const std::size_t count = std::min({piece, size - at, stream.RoomSize()});
    std::memcpy(stream.Room(), data + at, count);
    stream.Received(count);
    at += count;
    if (!TakeAll(stream, answer, heads)) break;
  }
  return heads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] * 64u;
  if (Heads(data + 1, size - 1, piece, true) != Heads(data + 1, size - 1, 1, false)) std::abort();
  return 0;
}
