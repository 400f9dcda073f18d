/*
 * Tests the service log: InitServiceLog sets gServiceLogOn from a switch file beside the program,
 * and ServiceLogf and WriteServiceLog then add lines to server_debug.log in the folder named by
 * the temporary-folder variable. Each test points that variable at its own TempFolder through
 * TemporaryFolderVariable and sets gServiceLogOn back to 0 afterwards. The tests cover which
 * switch contents turn logging on, the time stamp and 255-character cut of each line, whole lines
 * from eight threads at once, and a folder that cannot be opened.
 */
#include "service/shell/service_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/module_paths.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace {

// The switch file beside the test program, as beside the service.
std::filesystem::path SwitchFile() {
  // The test writes the switch file here and removes it before each row and at the end, so no row
  // sees another row's file.
  return std::filesystem::path(platform::ProgramPath()).parent_path() / "kestor.ini";
}

// Points the temporary folder elsewhere for one test, and back afterwards.
class TemporaryFolderVariable {
 public:
#if defined(_WIN32)
  static constexpr const char* kName = "TMP";
#else
  static constexpr const char* kName = "TMPDIR";
#endif
  explicit TemporaryFolderVariable(const std::string& folder)
      : previous_(platform::EnvironmentVariable(kName)) {
    vantel_test::SetEnvironment(kName, folder);
  }
  ~TemporaryFolderVariable() {
    // An empty earlier value counts as unset, so a variable that was set to an empty string is
    // removed afterwards rather than restored.
    if (previous_.empty())
      vantel_test::UnsetEnvironment(kName);
    else
      vantel_test::SetEnvironment(kName, previous_);
  }

 private:
  std::string previous_;
};

std::string ReadWhole(const std::filesystem::path& path) {
  // Binary mode keeps any CR before each LF, so the pattern's optional CR can match Windows line
  // ends.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ServiceLog, OnlyTheSwitchValue1WritesTimeStampedLinesCutTo255) {
  vantel_test::TempFolder folder;
  TemporaryFolderVariable useFolder(folder.path().string());
  const std::filesystem::path log = folder.path() / "server_debug.log";
  const std::string longMessage(300, 'x');

  struct Row {
    const char* switchFile;  // null: no file
    bool on;
  };
  const Row rows[] = {
      {nullptr, false},
      {"[Set]\nLog=0\n", false},
      {"[Set]\nLog=yes\n", false},
      {"[Set]\nLog=\n", false},
      {"[Other]\nLog=1\n", false},
      {"[Set]\nLog=1\n", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.switchFile ? row.switchFile : "no switch file");
    std::filesystem::remove(SwitchFile());
    if (row.switchFile) std::ofstream(SwitchFile(), std::ios::binary) << row.switchFile;
    std::filesystem::remove(log);
    // Cleared before each row, so the flag checked below can only have been set by this row's
    // InitServiceLog.
    lumarin::gServiceLogOn = 0;

    lumarin::InitServiceLog();
    lumarin::ServiceLogf("%s", longMessage.c_str());
    lumarin::WriteServiceLog("second");

    EXPECT_EQ(lumarin::gServiceLogOn, row.on ? 1 : 0);
    if (!row.on) {
      EXPECT_FALSE(std::filesystem::exists(log));
      continue;
    }
    // A text-mode file: Windows ends its lines in CR LF.
    const std::string stamp = R"(\d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}: )";
    const std::string end = "\r?\n";
    // The 300-character message must come back as exactly 255 x's, then the second line, with
    // nothing else in the file.
    const std::regex expected(stamp + std::string(255, 'x') + end + stamp + "second" + end);
    const std::string written = ReadWhole(log);
    EXPECT_TRUE(std::regex_match(written, expected)) << written;
  }
  std::filesystem::remove(SwitchFile());
  lumarin::gServiceLogOn = 0;
}

// Threads that log at once: every line whole, none lost (the Windows runtime's appends of
// two threads overwrote each other's).
TEST(ServiceLog, LinesOfThreadsLoggingAtOnceAreEachWrittenWhole) {
  vantel_test::TempFolder folder;
  TemporaryFolderVariable useFolder(folder.path().string());
  lumarin::gServiceLogOn = 1;
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each line carries its thread and index plus 120 copies of that thread's letter, so text torn
    // or mixed between threads fails the pattern or the letter check.
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        lumarin::ServiceLogf("%d-%d %s", t, i, std::string(120, 'a' + t).c_str());
    });
  }
  for (std::thread& thread : threads) thread.join();
  lumarin::gServiceLogOn = 0;

  std::istringstream written(ReadWhole(folder.path() / "server_debug.log"));
  const std::regex whole(R"(\d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}: (\d)-(\d+) ([a-h])\3{119}\r?)");
  std::set<std::string> seen;
  std::string line;
  while (std::getline(written, line)) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(line, parts, whole)) << line;
    EXPECT_EQ(parts[3].str()[0], 'a' + std::stoi(parts[1].str())) << line;
    // A repeated thread and index pair would mean a line was written twice.
    EXPECT_TRUE(seen.insert(parts[1].str() + "-" + parts[2].str()).second) << line;
  }
  // 8 threads of 400 lines give 3200 distinct lines, so a smaller count means lines were lost.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST(ServiceLog, AnUnusableTemporaryFolderDropsTheLine) {
  vantel_test::TempFolder folder;
  // This 300-character folder name is never created, so the log file cannot be opened, and the
  // temporary folder must stay empty.
  const std::string missing = (folder.path() / std::string(300, 'd')).string();
  TemporaryFolderVariable useMissingFolder(missing);
  lumarin::gServiceLogOn = 1;
  lumarin::ServiceLogf("%d", 1);  // nothing to open: no crash, nothing written
  lumarin::gServiceLogOn = 0;
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
