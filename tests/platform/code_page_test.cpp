#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace platform {
namespace {

// "中文" in GBK and in UTF-8.
const std::string kGbk = "\xD6\xD0\xCE\xC4";
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";

TEST(CodePage, AnsiIsGbk) {
  EXPECT_EQ(AnsiToUtf16(kGbk), u"\u4E2D\u6587");
  EXPECT_EQ(Utf16ToAnsi(u"\u4E2D\u6587"), kGbk);
  EXPECT_EQ(AnsiToUtf16("abc"), u"abc");
}

TEST(CodePage, Utf8BothWays) {
  EXPECT_EQ(Utf16ToUtf8(u"\u4E2D\u6587 A"), kUtf8 + " A");
  EXPECT_EQ(Utf8ToUtf16(kUtf8), u"\u4E2D\u6587");
}

TEST(CodePage, EmptyTextsStayEmpty) {
  EXPECT_EQ(AnsiToUtf16(""), u"");
  EXPECT_EQ(Utf16ToAnsi(u""), "");
}

// Printable ASCII and the ideographs that GBK holds, in random runs.
std::u16string RandomText(std::mt19937& random) {
  std::u16string text(random() % 40, u'\0');
  for (char16_t& unit : text)
    unit = random() % 2 ? static_cast<char16_t>(0x20 + random() % 0x5F)
                        : static_cast<char16_t>(0x4E00 + random() % (0x9FA6 - 0x4E00));
  return text;
}

// Every direction round trip, many threads at once: they share the converters.
TEST(CodePage, RandomTextsRoundTripOnEightThreadsAtOnce) {
  constexpr int kThreads = 8, kTexts = 2000;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      std::mt19937 random(1234 + t);
      for (int i = 0; i < kTexts; ++i) {
        const std::u16string text = RandomText(random);
        if (AnsiToUtf16(Utf16ToAnsi(text)) != text || Utf8ToUtf16(Utf16ToUtf8(text)) != text)
          ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

// A thread still converting as the program ends (a connection's thread outlives the exit's
// wait for it) still gets its text, after the program has let its converters go: the check
// is registered before the first conversion, so it runs after what that conversion set up
// for the end. A new run of this program for it: in this one, other tests converted first.
void ConvertAsTheProgramEnds() {
  if (AnsiToUtf16(kGbk) == u"\u4E2D\u6587" && Utf16ToAnsi(u"\u4E2D\u6587") == kGbk &&
      Utf16ToUtf8(u"\u4E2D\u6587") == kUtf8 && Utf8ToUtf16(kUtf8) == u"\u4E2D\u6587")
    return;
  std::fputs("a conversion at the end lost its text\n", stderr);
  std::_Exit(1);
}

TEST(CodePage, ConversionsWorkWhileTheProgramEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(ConvertAsTheProgramEnds);
        ConvertAsTheProgramEnds();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The system's own texts are compiled into the ANSI code page.
TEST(CodePage, TextLiteralsAreCompiledAsGbk) {
#if defined(__GNUC__) && !defined(__clang__)
  EXPECT_EQ(std::string("中文"), kGbk);
  EXPECT_EQ(std::string(u8"中文"), kUtf8);
#else
  GTEST_SKIP() << "this compiler keeps literals in UTF-8";
#endif
}

}  // namespace
}  // namespace platform
