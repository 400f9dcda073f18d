#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// One converter per direction, opened at its first use and closed only as the program ends or
// the library is unloaded: opening one loads its encodings' module and closing the last one
// unloads it again, and conversions on many threads at once then raced inside the dynamic
// loader. A converter keeps state while it works, so one thread at a time uses it; a thread
// still ending after it was closed gets no text.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    std::lock_guard<std::mutex> hold(lock_);
    if (handle_ != kClosed) iconv_close(handle_);
    handle_ = kClosed;
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts, skipping input that the source encoding does not allow (`unit` bytes at a time).
  std::string Convert(const char* data, size_t length, size_t unit) {
    std::lock_guard<std::mutex> hold(lock_);
    if (handle_ == kClosed) return std::string();
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // from the initial state
    std::string result;
    std::vector<char> out(4 * length + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = length;
    while (inLeft > 0) {
      char* outPtr = out.data();
      size_t outLeft = out.size();
      size_t done = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
      result.append(out.data(), out.size() - outLeft);
      if (done != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: drop one unit of the source and go on.
      size_t skip = inLeft < unit ? inLeft : unit;
      in += skip;
      inLeft -= skip;
    }
    return result;
  }

 private:
  static inline const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);  // also a failed open
  std::mutex lock_;
  iconv_t handle_;
};

std::u16string ToU16(const std::string& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return text;
}

std::string FromU16(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view ansi) {
  static Converter fromAnsi("UTF-16LE", "GBK");
  return ToU16(fromAnsi.Convert(ansi.data(), ansi.size(), 1));
}

std::string Utf16ToAnsi(std::u16string_view text) {
  std::string bytes = FromU16(text);
  static Converter toAnsi("GBK", "UTF-16LE");
  return toAnsi.Convert(bytes.data(), bytes.size(), 2);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string bytes = FromU16(text);
  static Converter toUtf8("UTF-8", "UTF-16LE");
  return toUtf8.Convert(bytes.data(), bytes.size(), 2);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  static Converter fromUtf8("UTF-16LE", "UTF-8");
  return ToU16(fromUtf8.Convert(utf8.data(), utf8.size(), 1));
}

}  // namespace platform
