#pragma once
// The far end of a serial line that the library opens as a COM port: natively a real
// pseudo-terminal, under wine a line that the test script maps to a COM port. Under wine
// all test programs share those lines: each program attaches only to the lines that
// tests/CMakeLists.txt names for it, and programs that name the same line take turns.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantel_test {

class SerialPeer {
 public:
  // Null when no line can be had for `portNumber`, or when it is not the program's own.
  static std::unique_ptr<SerialPeer> Attach(int portNumber);
  virtual ~SerialPeer() = default;
  virtual bool Send(const std::vector<std::uint8_t>& bytes) = 0;
  // What arrives within `waitMs`, at most `atMost` bytes; returns early once that many came.
  virtual std::vector<std::uint8_t> Receive(std::size_t atMost, int waitMs) = 0;
  // Whether the library's end of the line is still open.
  virtual bool IsHeldOpen() = 0;
};

// Whether this program may attach to line `portNumber`: one of those in its environment's
// VANTEL_TEST_SERIAL_LINES (numbers separated by commas), which CTest sets; any line without
// it (a program run by hand). A line not its own fails the test.
bool IsProgramSerialLine(int portNumber);

}  // namespace vantel_test
