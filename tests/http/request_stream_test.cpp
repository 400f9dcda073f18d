// A connection's bytes, in whatever pieces they come, cut into requests.
#include "service/net/request_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace lumarin {
namespace {

// The heads taken from `pieces` received one after another, then "!large" or "!length" when
// the stream refused, or "+" when bytes of a next request are left over.
std::vector<std::string> Heads(const std::vector<std::string>& pieces) {
  RequestStream stream;
  std::vector<std::string> heads;
  for (const std::string& piece : pieces) {
    for (std::size_t at = 0; at < piece.size();) {
      const std::size_t count = std::min(piece.size() - at, stream.RoomSize());
      EXPECT_GT(count, 0u);
      std::memcpy(stream.Room(), piece.data() + at, count);
      stream.Received(count);
      at += count;
      for (RequestStream::Next next = stream.Take(); next != RequestStream::Next::kMore;
           next = stream.Take()) {
        if (next != RequestStream::Next::kRequest) {
          heads.push_back(next == RequestStream::Next::kHeadTooLarge ? "!large" : "!length");
          return heads;
        }
        heads.emplace_back(stream.Head());
        stream.Done();
      }
    }
  }
  if (stream.HoldsBytes()) heads.emplace_back("+");
  return heads;
}

TEST(RequestStream, EachRequestIsItsHeadAndItsBodyWhateverThePieces) {
  const std::string get = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string post = "POST /b HTTP/1.1\r\ncontent-LENGTH:  5 \r\n\r\n";
  const struct {
    std::vector<std::string> pieces;
    std::vector<std::string> heads;
  } rows[] = {
      {{"GET /a HTTP/1.1\r\n", "Host: x\r\n", "\r\n"}, {get}},
      {{"GET /a HTTP/1.1\r\nHost: x\r", "\n\r", "\n"}, {get}},
      {{"GET /a HTTP/1.1\nHost: x\n\n"}, {"GET /a HTTP/1.1\nHost: x\n\n"}},
      {{get + get + "OPTIONS"}, {get, get, "+"}},
      {{post + "hel", "lo" + get}, {post, get}},
      {{post, "hello", "\r\n" + get}, {post, get}},  // an empty line after a body is passed over
      {{post + "hell"}, {"+"}},                      // the body is not whole
      {{"\r\n\r\n" + get + "\r\n"}, {get}},
      {{"GET /c HTTP/1.1\r\nContent-Length: 0\r\n\r\n" + get},
       {"GET /c HTTP/1.1\r\nContent-Length: 0\r\n\r\n", get}},
      {{"POST /b HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nxx" + get},
       {"POST /b HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n", get}},
      {{"POST /b HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nxxx"}, {"!length"}},
      {{"POST /b HTTP/1.1\r\nContent-Length: -1\r\n\r\n"}, {"!length"}},
      {{"POST /b HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n"}, {"!length"}},
      {{"POST /b HTTP/1.1\r\nContent-Length:\r\n\r\n"}, {"!length"}},
      {{"POST /b HTTP/1.1\r\nContent-Length: 1234567890123456789\r\n\r\n"}, {"!length"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pieces[0]);
    EXPECT_EQ(Heads(row.pieces), row.heads);
  }
}

TEST(RequestStream, AHeadIsTakenUpToItsLimitWithItsEmptyLine) {
  const std::string start = "GET /a HTTP/1.1\r\nReferer: ";
  const std::string longest = start + std::string(kMaxRequestHead - start.size() - 4, 'r') + "\r\n\r\n";
  ASSERT_EQ(longest.size(), kMaxRequestHead);
  EXPECT_EQ(Heads({longest, longest}), (std::vector<std::string>{longest, longest}));
  EXPECT_EQ(Heads({"x" + longest}), std::vector<std::string>{"!large"});
  // No end at all: refused once the limit is reached, however the bytes come.
  EXPECT_EQ(Heads({start, std::string(kMaxRequestHead, 'r')}), std::vector<std::string>{"!large"});
  // A body far larger than the stream holds passes through it.
  const std::string post = "POST /b HTTP/1.1\r\nContent-Length: 100000\r\n\r\n";
  EXPECT_EQ(Heads({post, std::string(100000, 'b') + start + "\r\n\r\n"}),
            (std::vector<std::string>{post, start + "\r\n\r\n"}));
}

}  // namespace
}  // namespace lumarin
