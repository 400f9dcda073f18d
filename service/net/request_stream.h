#pragma once
// A connection's bytes cut into requests: each is its head, up to the empty line that ends
// it, then the body its Content-Length states, which is received and dropped (the handlers
// take their parameters from the query alone). Requests that came together are taken one
// after another. Bytes in, heads out: no sockets here.
#include <cstddef>
#include <cstdint>

namespace lumarin {

// The longest head taken, its empty line included (a browser's head with a long Referer and
// the cookies of other local servers fits): a longer one is answered with an error.
constexpr std::size_t kMaxRequestHead = 8192;

class RequestStream {
 public:
  enum class Next {
    kRequest,       // a whole request: Head() holds its head until Done()
    kMore,          // bytes of it are still to come
    kHeadTooLarge,  // no end within kMaxRequestHead bytes
    kBadLength,     // a Content-Length that is no decimal number, or two that differ
  };

  RequestStream() = default;
  RequestStream(const RequestStream&) = delete;
  RequestStream& operator=(const RequestStream&) = delete;

  // Where the next receive goes and how much it may take: never nothing while Take gives kMore.
  char* Room() { return data_ + size_; }
  std::size_t RoomSize() const { return kCapacity - size_; }
  void Received(std::size_t count) { size_ += count; }

  // What the bytes received so far hold next.
  Next Take();
  // The head of the request Take found, NUL-terminated (a NUL in it ends it early).
  const char* Head() const { return data_; }
  // The request has been answered: the bytes behind it begin the next one.
  void Done();
  // Whether bytes of a next request are held (line ends between requests do not count).
  bool HoldsBytes() const { return size_ > 0; }

 private:
  // A head at its longest and a receive's room behind it, for its body or the next request.
  static constexpr std::size_t kCapacity = kMaxRequestHead + 1024;

  void SkipLineEnds();
  // The end of the head (behind its empty line) when the bytes hold it, else 0.
  std::size_t FindHeadEnd();
  // Reads the body's length from the head; false when it is unusable.
  bool ReadBodyLength();
  // Drops the body bytes received so far.
  void DropBody();

  char data_[kCapacity + 1];
  std::size_t size_ = 0;
  std::size_t scanned_ = 0;  // how far the search for the head's end has gone
  std::size_t headEnd_ = 0;  // 0 until the head is whole
  std::uint64_t bodyLeft_ = 0;
  char behindHead_ = 0;  // the byte the head's NUL stands on while it is taken
  bool taken_ = false;
};

}  // namespace lumarin
