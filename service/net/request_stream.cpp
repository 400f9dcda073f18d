#include "service/net/request_stream.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace lumarin {
namespace {

constexpr char kLengthName[] = "content-length";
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

}  // namespace

RequestStream::Next RequestStream::Take() {
  if (taken_) return Next::kRequest;
  if (headEnd_ == 0) {
    SkipLineEnds();
    headEnd_ = FindHeadEnd();
    if (headEnd_ == 0) return size_ >= kMaxRequestHead ? Next::kHeadTooLarge : Next::kMore;
    if (headEnd_ > kMaxRequestHead) return Next::kHeadTooLarge;
    if (!ReadBodyLength()) return Next::kBadLength;
  }
  DropBody();
  if (bodyLeft_ > 0) return Next::kMore;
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

// The head ends with an empty line: a line feed, then another, with or without a carriage
// return in front of it.
std::size_t RequestStream::FindHeadEnd() {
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

bool RequestStream::ReadBodyLength() {
  bodyLeft_ = 0;
  bool found = false;
  const char* const end = data_ + headEnd_;
  const char* line = static_cast<const char*>(std::memchr(data_, '\n', headEnd_));
  while (line && ++line < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', end - line));
    if (!lineEnd) lineEnd = end;
    const char* colon = static_cast<const char*>(std::memchr(line, ':', lineEnd - line));
    if (colon && NameIs(line, colon - line, kLengthName)) {
      std::uint64_t length = 0;
      const char* valueEnd = lineEnd > colon + 1 && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
      if (!ParseLength(colon + 1, valueEnd, length) || (found && length != bodyLeft_))
        return false;
      bodyLeft_ = length;
      found = true;
    }
    line = lineEnd;
  }
  return true;
}

void RequestStream::DropBody() {
  const std::size_t behind = size_ - headEnd_;
  const std::size_t dropped =
      static_cast<std::size_t>(std::min<std::uint64_t>(bodyLeft_, behind));
  if (dropped == 0) return;
  std::memmove(data_ + headEnd_, data_ + headEnd_ + dropped, behind - dropped);
  size_ -= dropped;
  bodyLeft_ -= dropped;
}

}  // namespace lumarin
