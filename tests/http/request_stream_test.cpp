// A connection's bytes, in whatever pieces they come, cut into requests.
#include "service/net/request_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace lumarin {
namespace {

// The heads taken from `pieces` received one after another, then the status the refusal is
// answered with ("!400", "!431", "!501") when the stream refused, or "+" when bytes of a next
// request are left over.
std::vector<std::string> Heads(const std::vector<std::string>& pieces) {
  RequestStream stream;
  std::vector<std::string> heads;
  for (const std::string& piece : pieces) {
    for (std::size_t at = 0; at < piece.size();) {
      const std::size_t count = std::min(piece.size() - at, stream.RoomSize());
      if (count == 0) {
        ADD_FAILURE() << "more is wanted, and there is no room for it";
        return heads;
      }
      std::memcpy(stream.Room(), piece.data() + at, count);
      stream.Received(count);
      at += count;
      for (RequestStream::Next next = stream.Take(); next != RequestStream::Next::kMore;
           next = stream.Take()) {
        if (next != RequestStream::Next::kRequest) {
          heads.push_back(next == RequestStream::Next::kHeadTooLarge     ? "!431"
                          : next == RequestStream::Next::kNotImplemented ? "!501"
                                                                         : "!400");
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

// A chunk of a chunked body holding `data`.
std::string Chunk(const std::string& data) {
  char size[20];
  std::snprintf(size, sizeof size, "%x\r\n", static_cast<unsigned>(data.size()));
  return size + data + "\r\n";
}

TEST(RequestStream, EachRequestIsItsHeadAndItsBodyWhateverThePieces) {
  const std::string get = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string post = "POST /b HTTP/1.1\r\ncontent-LENGTH:  5 \r\n\r\n";
  const std::string chunked = "POST /b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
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
      {{"POST /b HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nxxx"}, {"!400"}},
      {{"POST /b HTTP/1.1\r\nContent-Length: -1\r\n\r\n"}, {"!400"}},
      {{"POST /b HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n"}, {"!400"}},
      {{"POST /b HTTP/1.1\r\nContent-Length:\r\n\r\n"}, {"!400"}},
      {{"POST /b HTTP/1.1\r\nContent-Length: 1234567890123456789\r\n\r\n"}, {"!400"}},
      {{"POST /b HTTP/1.1\r\nContent-Length : 5\r\n\r\n" + get}, {"!400"}},
      {{"POST /b HTTP/1.1\r\nHost: x\r\n Content-Length: 5\r\n\r\n" + get}, {"!400"}},
      // A head in pieces, its last piece with a short request behind it.
      {{"GET /a HTTP/1.1\r\nHost: x\r\n", "\r\nGET / HTTP/1.1\r\n\r\n"},
       {get, "GET / HTTP/1.1\r\n\r\n"}},
      // Chunked bodies, the requests in them never taken.
      {{chunked + "1", "A;name=\"v;x\"\r\n" + std::string(26, 'g'), "\r\n0 ;e\r\nTrailer: t\r",
        "\n", "\r", "\n" + get},
       {chunked, get}},
      {{"POST /b HTTP/1.1\nTRANSFER-encoding: , Chunked \n\n5\nhello\n00\n\n" + get},
       {"POST /b HTTP/1.1\nTRANSFER-encoding: , Chunked \n\n", get}},
      {{chunked + Chunk(get) + Chunk("\r\n" + get) + "0\r\n"}, {"+"}},  // no trailers' end yet
      {{"POST /b HTTP/1.1\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
       {"!400"}},
      {{"POST /b HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n" + get}, {"!400"}},
      {{"POST /b HTTP/1.1\r\nTransfer-Encoding: gzip\r\ntransfer-encoding: chunked\r\n\r\n"},
       {"!501"}},
      {{chunked + ";x\r\n"}, {"!400"}},
      {{chunked + "5\r\nhello0\r\n\r\n"}, {"!400"}},  // no line end behind the data
      {{chunked + "5\r\nhello\r", "0\r\n\r\n"}, {"!400"}},
      {{chunked + "10000000000000000\r\n"}, {"!400"}},
      {{chunked + "5 x\r\n"}, {"!400"}},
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
  EXPECT_EQ(Heads({"x" + longest}), std::vector<std::string>{"!431"});
  // No end at all: refused once the limit is reached, however the bytes come.
  EXPECT_EQ(Heads({start, std::string(kMaxRequestHead, 'r')}), std::vector<std::string>{"!431"});
  // A body far larger than the stream holds passes through it.
  const std::string post = "POST /b HTTP/1.1\r\nContent-Length: 100000\r\n\r\n";
  EXPECT_EQ(Heads({post, std::string(100000, 'b') + start + "\r\n\r\n"}),
            (std::vector<std::string>{post, start + "\r\n\r\n"}));
}

// Behind a short head and the longest, a chunk-size line and the trailers are each taken up
// to their limit.
TEST(RequestStream, AChunkLineAndTheTrailersAreTakenUpToTheirLimits) {
  const std::string start = "POST /b HTTP/1.1\r\nTransfer-Encoding: chunked\r\nReferer: ";
  const std::string get = "GET /a HTTP/1.1\r\n\r\n";
  // The trailers' limit counts the last chunk's line feed and the empty line.
  const auto body = [](std::size_t lineMore, std::size_t trailersMore) {
    return "1;" + std::string(kMaxChunkLine - 4 + lineMore, 'e') + "\r\nx\r\n0\r\nT: " +
           std::string(kMaxTrailers - 8 + trailersMore, 't') + "\r\n\r\n";
  };
  for (std::size_t referer : {std::size_t{1}, kMaxRequestHead - start.size() - 4}) {
    const std::string head = start + std::string(referer, 'r') + "\r\n\r\n";
    SCOPED_TRACE(head.size());
    EXPECT_EQ(Heads({head + body(0, 0) + get}), (std::vector<std::string>{head, get}));
    EXPECT_EQ(Heads({head + body(1, 0) + get}), std::vector<std::string>{"!400"});
    EXPECT_EQ(Heads({head + body(0, 1) + get}), std::vector<std::string>{"!431"});
  }
}

// Requests with bodies of every framing, whose bytes look like requests, in random pieces:
// the heads alone are taken, in order.
TEST(RequestStream, NoByteOfABodyIsTakenForARequestWhateverThePieces) {
  const std::string get = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string filler = "GET /body HTTP/1.1\r\n\r\n0\r\n\r\n";
  std::mt19937 random(49);
  const auto below = [&random](std::size_t bound) { return random() % bound; };
  const auto bodyText = [&](std::size_t size) {
    std::string text;
    while (text.size() < size) text += filler;
    return text.substr(below(filler.size()) % (text.size() - size + 1), size);
  };
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    std::vector<std::string> heads;
    for (std::size_t request = 1 + below(4); request > 0; --request) {
      const std::string lineEnd = below(4) == 0 ? "\n" : "\r\n";
      const std::size_t size = below(300);
      std::string head;
      std::string body;
      switch (below(3)) {
        case 0:
          head = get;
          break;
        case 1:
          head = "POST /b HTTP/1.1\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
          body = bodyText(size);
          break;
        default:
          head = "POST /b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
          for (std::size_t chunks = below(4); chunks > 0; --chunks) {
            const std::string data = bodyText(1 + below(300));
            char sizeLine[32];
            std::snprintf(sizeLine, sizeof sizeLine, below(2) ? "%x" : "%X",
                          static_cast<unsigned>(data.size()));
            body += sizeLine + std::string(below(3) == 0 ? ";x=\"a;b\"" : "") + lineEnd + data +
                    lineEnd;
          }
          body += "0" + lineEnd;
          if (below(2)) body += "Trailer: GET /t HTTP/1.1" + lineEnd;
          body += lineEnd;
      }
      heads.push_back(head);
      bytes += head + body;
    }
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t count = 1 + below(below(2) ? 8 : 400);
      pieces.push_back(bytes.substr(at, count));
      at += count;
    }
    SCOPED_TRACE(bytes);
    ASSERT_EQ(Heads(pieces), heads) << round;
  }
}

}  // namespace
}  // namespace lumarin
