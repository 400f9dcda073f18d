/*
 * Checks a line number against this program's allowed lines in the environment, and fails the
 * current test on a mismatch.
 */
#include "support/serial_peer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace vantel_test {

bool IsProgramSerialLine(int portNumber) {
  const char* lines = std::getenv("VANTEL_TEST_SERIAL_LINES");
  if (!lines) return true;
  std::istringstream list(lines);
  // Entries are compared as whole text, so 8 matches neither "18" nor " 8".
  for (std::string number; std::getline(list, number, ',');)
    if (number == std::to_string(portNumber)) return true;
  ADD_FAILURE() << "COM" << portNumber << " is not among this program's serial lines (\""
                << lines << "\"); tests/CMakeLists.txt names them";
  return false;
}

}  // namespace vantel_test
