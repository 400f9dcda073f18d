#include "platform/code_page.h"

#include <iconv.h>
#include <pthread.h>

#include <cerrno>
#include <type_traits>
#include <vector>

namespace platform {
namespace {

enum class ConverterState { kUnopened, kOpen, kFailed, kClosed };

// One converter per direction, opened at its first use and kept: opening one loads its
// encodings' module and closing the last one unloads it again, and conversions on many
// threads at once then raced inside the dynamic loader. A converter keeps state while it
// works, so one thread at a time uses it. Plain data, never destroyed: a connection's thread
// that outlives the exit's wait for it may still convert while the program ends.
struct Converter {
  const char* to;
  const char* from;
  pthread_mutex_t lock;
  iconv_t handle;
  ConverterState state;
};
static_assert(std::is_trivially_destructible_v<Converter>);

Converter gFromAnsi{"UTF-16LE", "GBK", PTHREAD_MUTEX_INITIALIZER, nullptr,
                    ConverterState::kUnopened};
Converter gToAnsi{"GBK", "UTF-16LE", PTHREAD_MUTEX_INITIALIZER, nullptr,
                  ConverterState::kUnopened};
Converter gToUtf8{"UTF-8", "UTF-16LE", PTHREAD_MUTEX_INITIALIZER, nullptr,
                  ConverterState::kUnopened};
Converter gFromUtf8{"UTF-16LE", "UTF-8", PTHREAD_MUTEX_INITIALIZER, nullptr,
                    ConverterState::kUnopened};

class Hold {
 public:
  explicit Hold(pthread_mutex_t& lock) : lock_(lock) { pthread_mutex_lock(&lock_); }
  ~Hold() { pthread_mutex_unlock(&lock_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  pthread_mutex_t& lock_;
};

// Closes the kept converters as the program ends or the library is unloaded, where an open
// one would be left behind. Later conversions each open a converter of their own.
struct KeptConvertersCloser {
  ~KeptConvertersCloser() {
    for (Converter* converter : {&gFromAnsi, &gToAnsi, &gToUtf8, &gFromUtf8}) {
      Hold hold(converter->lock);
      if (converter->state == ConverterState::kOpen) iconv_close(converter->handle);
      converter->state = ConverterState::kClosed;
    }
  }
};

const iconv_t kFailedOpen = reinterpret_cast<iconv_t>(-1);

// Converts, skipping input that the source encoding does not allow (`unit` bytes at a time).
std::string Run(iconv_t handle, const char* data, size_t length, size_t unit) {
  iconv(handle, nullptr, nullptr, nullptr, nullptr);  // from the initial state
  std::string result;
  std::vector<char> out(4 * length + 16);
  char* in = const_cast<char*>(data);
  size_t inLeft = length;
  while (inLeft > 0) {
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t done = iconv(handle, &in, &inLeft, &outPtr, &outLeft);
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

// A converter of its own for one conversion after the kept ones were closed.
std::string RunOnce(const Converter& converter, const char* data, size_t length, size_t unit) {
  iconv_t handle = iconv_open(converter.to, converter.from);
  if (handle == kFailedOpen) return std::string();
  std::string result = Run(handle, data, length, unit);
  iconv_close(handle);
  return result;
}

std::string Convert(Converter& converter, const char* data, size_t length, size_t unit) {
  Hold hold(converter.lock);
  if (converter.state == ConverterState::kUnopened) {
    // Made with the first open: its end then comes with the program's or the library's.
    static KeptConvertersCloser closer;
    converter.handle = iconv_open(converter.to, converter.from);
    converter.state =
        converter.handle == kFailedOpen ? ConverterState::kFailed : ConverterState::kOpen;
  }
  switch (converter.state) {
    case ConverterState::kOpen:
      return Run(converter.handle, data, length, unit);
    case ConverterState::kClosed:
      return RunOnce(converter, data, length, unit);
    default:
      return std::string();
  }
}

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
  return ToU16(Convert(gFromAnsi, ansi.data(), ansi.size(), 1));
}

std::string Utf16ToAnsi(std::u16string_view text) {
  std::string bytes = FromU16(text);
  return Convert(gToAnsi, bytes.data(), bytes.size(), 2);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string bytes = FromU16(text);
  return Convert(gToUtf8, bytes.data(), bytes.size(), 2);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  return ToU16(Convert(gFromUtf8, utf8.data(), utf8.size(), 1));
}

}  // namespace platform
