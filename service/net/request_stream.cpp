#include "service/net/request_stream.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace lumarin {
namespace {

constexpr char kLengthName[] = "content-length";
constexpr char kCodingName[] = "transfer-encoding";
constexpr char kChunked[] = "chunked";
// More digits than any body could have; the value is then not taken for a length.
constexpr std::size_t kMaxLengthDigits = 18;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool NameIs(const char* name, std::size_t length, const char* lowerName) {
  if (length != std::strlen(lowerName)) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != lowerName[i]) return false;
  }
  return true;
}

// A header's value as a decimal number; false when it is none.
bool ParseLength(const char* value, const char* end, std::uint64_t& length) {
  while (value < end && IsBlank(*value)) ++value;
  while (end > value && IsBlank(end[-1])) --end;
  if (value == end || static_cast<std::size_t>(end - value) > kMaxLengthDigits) return false;
  length = 0;
  for (; value < end; ++value) {
    if (*value < '0' || *value > '9') return false;
    length = length * 10 + static_cast<std::uint64_t>(*value - '0');
  }
  return true;
}

// Counts the codings of one Transfer-Encoding value (a list; empty elements do not count)
// and notes whether the last one is chunked.
void ReadCodings(const char* value, const char* end, std::size_t& codings, bool& chunkedLast) {
  while (value < end) {
    const char* comma = std::find(value, end, ',');
    const char* first = value;
    const char* last = comma;
    while (first < last && IsBlank(*first)) ++first;
    while (last > first && IsBlank(last[-1])) --last;
    if (first < last) {
      ++codings;
      chunkedLast = NameIs(first, last - first, kChunked);
    }
    value = comma == end ? end : comma + 1;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A chunk-size line up to its line feed: hex digits, then nothing or extensions (ignored);
// false when it is none or the size would not fit.
bool ParseChunkSize(const char* line, const char* end, std::uint64_t& size) {
  if (end > line && end[-1] == '\r') --end;
  size = 0;
  const char* at = line;
  for (; at < end && HexValue(*at) >= 0; ++at) {
    if (size >> 60 != 0) return false;
    size = size * 16 + static_cast<std::uint64_t>(HexValue(*at));
  }
  if (at == line) return false;
  while (at < end && IsBlank(*at)) ++at;
  return at == end || *at == ';';
}

}  // namespace

RequestStream::Next RequestStream::Take() {
  if (taken_) return Next::kRequest;
  if (headEnd_ == 0) {
    SkipLineEnds();
    headEnd_ = FindEmptyLine();
    if (headEnd_ == 0) return size_ >= kMaxRequestHead ? Next::kHeadTooLarge : Next::kMore;
    if (headEnd_ > kMaxRequestHead) return Next::kHeadTooLarge;
    const Next framing = ReadFraming();
    if (framing != Next::kRequest) return framing;
  }
  const Next body = DropBody();
  if (body != Next::kRequest) return body;
  behindHead_ = data_[headEnd_];
  data_[headEnd_] = '\0';
  taken_ = true;
  return Next::kRequest;
}

void RequestStream::Done() {
  if (!taken_) return;
  data_[headEnd_] = behindHead_;
  size_ -= headEnd_;
  std::memmove(data_, data_ + headEnd_, size_);
  headEnd_ = 0;
  scanned_ = 0;
  taken_ = false;
  SkipLineEnds();
}

// Empty lines before a request line are passed over, as a client may send one after a body.
void RequestStream::SkipLineEnds() {
  std::size_t skipped = 0;
  while (skipped < size_ && (data_[skipped] == '\r' || data_[skipped] == '\n')) ++skipped;
  if (skipped == 0) return;
  size_ -= skipped;
  std::memmove(data_, data_ + skipped, size_);
  scanned_ = 0;
}

// An empty line is a line feed, then another, with or without a carriage return in front of
// it: the search goes on from scanned_, which stands on a line feed or at the start.
std::size_t RequestStream::FindEmptyLine() {
  const char* const end = data_ + size_;
  for (const char* at = data_ + scanned_; at < end;) {
    const char* feed = static_cast<const char*>(std::memchr(at, '\n', end - at));
    if (!feed) break;
    if (feed + 1 < end && feed[1] == '\n') return feed + 2 - data_;
    if (feed + 2 < end && feed[1] == '\r' && feed[2] == '\n') return feed + 3 - data_;
    if (feed + 2 >= end) {
      scanned_ = feed - data_;  // the rest of the empty line may yet come
      return 0;
    }
    at = feed + 1;
  }
  scanned_ = size_;
  return 0;
}

// A body's end must be certain, or a byte of it could be taken for a request: a
// Transfer-Encoding beside a Content-Length, one whose last coding is not chunked, or a
// header name with a blank before its colon (its header would be no header) is refused. Of
// the transfer codings only chunked is known.
RequestStream::Next RequestStream::ReadFraming() {
  bool lengthFound = false;
  bool codingFound = false;
  bool chunkedLast = false;
  std::size_t codings = 0;
  bodyLeft_ = 0;
  const char* const end = data_ + headEnd_;
  const char* line = static_cast<const char*>(std::memchr(data_, '\n', headEnd_));
  while (line && ++line < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', end - line));
    if (!lineEnd) lineEnd = end;
    const char* colon = static_cast<const char*>(std::memchr(line, ':', lineEnd - line));
    if (colon) {
      if (std::find_if(line, colon, IsBlank) != colon) return Next::kBadFraming;
      const char* valueEnd = lineEnd > colon + 1 && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
      if (NameIs(line, colon - line, kLengthName)) {
        std::uint64_t length = 0;
        if (!ParseLength(colon + 1, valueEnd, length) || (lengthFound && length != bodyLeft_))
          return Next::kBadFraming;
        bodyLeft_ = length;
        lengthFound = true;
      } else if (NameIs(line, colon - line, kCodingName)) {
        ReadCodings(colon + 1, valueEnd, codings, chunkedLast);
        codingFound = true;
      }
    }
    line = lineEnd;
  }
  if (codingFound) {
    if (lengthFound || !chunkedLast) return Next::kBadFraming;
    if (codings > 1) return Next::kNotImplemented;
    body_ = Body::kChunkSize;
  } else if (bodyLeft_ > 0) {
    body_ = Body::kLength;
  }
  return Next::kRequest;
}

RequestStream::Next RequestStream::DropBody() {
  for (;;) {
    Next step = Next::kRequest;
    switch (body_) {
      case Body::kNone:
        return Next::kRequest;
      case Body::kLength:
        if (!DropCounted()) return Next::kMore;
        body_ = Body::kNone;
        break;
      case Body::kChunkData:
        if (!DropCounted()) return Next::kMore;
        body_ = Body::kChunkEnd;
        break;
      case Body::kChunkSize:
        step = TakeChunkSize();
        break;
      case Body::kChunkEnd:
        step = TakeChunkEnd();
        break;
      case Body::kTrailers:
        step = TakeTrailers();
        break;
    }
    if (step != Next::kRequest) return step;
  }
}

bool RequestStream::DropCounted() {
  const std::size_t dropped =
      static_cast<std::size_t>(std::min<std::uint64_t>(bodyLeft_, size_ - headEnd_));
  DropBehindHead(dropped);
  bodyLeft_ -= dropped;
  return bodyLeft_ == 0;
}

// The last chunk (size 0) keeps its line feed, from which the trailers' empty line is sought.
RequestStream::Next RequestStream::TakeChunkSize() {
  const std::size_t length = LineBehindHead(kMaxChunkLine);
  if (length == 0)
    return size_ - headEnd_ >= kMaxChunkLine ? Next::kBadFraming : Next::kMore;
  std::uint64_t size = 0;
  if (!ParseChunkSize(data_ + headEnd_, data_ + headEnd_ + length - 1, size))
    return Next::kBadFraming;
  if (size == 0) {
    DropBehindHead(length - 1);
    scanned_ = headEnd_;
    body_ = Body::kTrailers;
  } else {
    DropBehindHead(length);
    bodyLeft_ = size;
    body_ = Body::kChunkData;
  }
  return Next::kRequest;
}

// A chunk's data ends with a line end.
RequestStream::Next RequestStream::TakeChunkEnd() {
  const char* const at = data_ + headEnd_;
  const std::size_t behind = size_ - headEnd_;
  std::size_t length = 0;
  if (behind >= 1 && at[0] == '\n')
    length = 1;
  else if (behind >= 2 && at[0] == '\r' && at[1] == '\n')
    length = 2;
  else if (behind >= 2 || (behind == 1 && at[0] != '\r'))
    return Next::kBadFraming;
  if (length == 0) return Next::kMore;
  DropBehindHead(length);
  body_ = Body::kChunkSize;
  return Next::kRequest;
}

// The trailers are dropped unread, up to the empty line that ends them.
RequestStream::Next RequestStream::TakeTrailers() {
  const std::size_t end = FindEmptyLine();
  if (end == 0)
    return size_ - headEnd_ >= kMaxTrailers ? Next::kHeadTooLarge : Next::kMore;
  if (end - headEnd_ > kMaxTrailers) return Next::kHeadTooLarge;
  DropBehindHead(end - headEnd_);
  body_ = Body::kNone;
  return Next::kRequest;
}

std::size_t RequestStream::LineBehindHead(std::size_t limit) const {
  const char* const at = data_ + headEnd_;
  const char* feed =
      static_cast<const char*>(std::memchr(at, '\n', std::min(size_ - headEnd_, limit)));
  return feed ? feed + 1 - at : 0;
}

void RequestStream::DropBehindHead(std::size_t count) {
  if (count == 0) return;
  std::memmove(data_ + headEnd_, data_ + headEnd_ + count, size_ - headEnd_ - count);
  size_ -= count;
}

}  // namespace lumarin
