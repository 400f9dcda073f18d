#pragma once
// A connection's bytes cut into requests: each is its head, up to the empty line that ends
// it, then its body, framed by the head's Content-Length or by chunks (Transfer-Encoding:
// chunked), which is received and dropped (the handlers take their parameters from the query
// alone): no byte of a body is ever taken for a request. Requests that came together are
// taken one after another. Bytes in, heads out: no sockets here.
#include <cstddef>
#include <cstdint>

namespace lumarin {

// The longest head taken, its empty line included (a browser's head with a long Referer and
// the cookies of other local servers fits): a longer one is answered with an error.
constexpr std::size_t kMaxRequestHead = 8192;
// The longest chunk-size line (its extensions and line end included) of a chunked body, and
// the longest trailer section (the last chunk's line feed and the empty line included).
constexpr std::size_t kMaxChunkLine = 1024;
constexpr std::size_t kMaxTrailers = 1024;

class RequestStream {
 public:
  enum class Next {
    kRequest,         // a whole request: Head() holds its head until Done()
    kMore,            // bytes of it are still to come
    kHeadTooLarge,    // no end within kMaxRequestHead bytes, or trailers beyond kMaxTrailers
    kBadFraming,      // a body whose end cannot be told for sure, or a header name with a blank
    kNotImplemented,  // another transfer coding before chunked
  };

  RequestStream() = default;
  RequestStream(const RequestStream&) = delete;
  RequestStream& operator=(const RequestStream&) = delete;

  // Where the next receive goes and how much it may take: never nothing while Take gives kMore.
  char* Room() { return data_ + size_; }
  std::size_t RoomSize() const { return kCapacity - size_; }
  void Received(std::size_t count) { size_ += count; }

  // What the bytes received so far hold next. After a refusal the connection is to end.
  Next Take();
  // The head of the request Take found, NUL-terminated (a NUL in it ends it early).
  const char* Head() const { return data_; }
  // The request has been answered: the bytes behind it begin the next one.
  void Done();
  // Whether bytes of a next request are held (line ends between requests do not count).
  bool HoldsBytes() const { return size_ > 0; }

 private:
  // A head at its longest and a receive's room behind it, for its body or the next request:
  // a chunk-size line or the trailers at their longest fit there.
  static constexpr std::size_t kCapacity = kMaxRequestHead + 1024;
  static_assert(kMaxChunkLine <= kCapacity - kMaxRequestHead &&
                    kMaxTrailers <= kCapacity - kMaxRequestHead,
                "a chunk-size line or the trailers at their longest fit behind the longest head");

  // Which part of the body comes next.
  enum class Body { kNone, kLength, kChunkSize, kChunkData, kChunkEnd, kTrailers };

  void SkipLineEnds();
  // The end of the first empty line from scanned_ on (the head's, or the trailers' behind the
  // last chunk's line feed) when the bytes hold it, else 0.
  std::size_t FindEmptyLine();
  // How the head frames its body; kRequest when it is usable.
  Next ReadFraming();
  // Drops the body bytes received so far: kRequest once the body is over.
  Next DropBody();
  // Drops what has come of the bodyLeft_ bytes still owed; true once none is left.
  bool DropCounted();
  // The steps of a chunked body that need whole lines: kRequest when one was taken.
  Next TakeChunkSize();
  Next TakeChunkEnd();
  Next TakeTrailers();
  // The length of the first line behind the head, its line feed included; 0 when it has not
  // come whole within `limit` bytes.
  std::size_t LineBehindHead(std::size_t limit) const;
  // Drops `count` bytes right behind the head.
  void DropBehindHead(std::size_t count);

  char data_[kCapacity + 1];
  std::size_t size_ = 0;
  std::size_t scanned_ = 0;  // how far the search for the head's or trailers' end has gone
  std::size_t headEnd_ = 0;  // 0 until the head is whole
  Body body_ = Body::kNone;
  std::uint64_t bodyLeft_ = 0;  // of the Content-Length or the chunk
  char behindHead_ = 0;  // the byte the head's NUL stands on while it is taken
  bool taken_ = false;
};

}  // namespace lumarin
