// What a log line holds once written, and the log file's rotation.
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

class LogTest : public testsupport::TempHomeTest {
 protected:
  void TearDown() override {
    platform::setLogFileLimitForTesting(0);
    platform::setLogIdentity("varnholt-test", false);
    TempHomeTest::TearDown();
  }
};

TEST(Log, ControlCharactersAreWrittenEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, caf\xc3\xa9", "plain text, caf\xc3\xa9"},
      {"line\nforged line", "line\\nforged line"},
      {"a\r\tb", "a\\r\\tb"},
      {std::string("nul\0bell\x07" "esc\x1b[31m del\x7f", 22), "nul\\x00bell\\x07esc\\x1b[31m del\\x7f"},
      {"c1 \xc2\x9b" "31m", "c1 \\u009b31m"},
      {"\xc2\xa0 stays", "\xc2\xa0 stays"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform::escapedLogText(in), out);
}

TEST_F(LogTest, TheFileHoldsOneLinePerLineAndIsRotatedOnce) {
  platform::setLogIdentity("rotation");
  std::string path = platform::logFilePath();
  ASSERT_FALSE(path.empty());
  platform::log("from the server: %@", "x\n2024-01-01 00:00:00 rotation[1] forged");
  std::ifstream first(path);
  std::string line;
  size_t lines = 0;
  while (std::getline(first, line)) ++lines;
  EXPECT_EQ(lines, 1u);

  platform::setLogFileLimitForTesting(4096);
  for (int i = 0; i < 200; ++i) platform::log("line %d of a log that grows past its limit", i);
  EXPECT_TRUE(fs::exists(path + ".1"));
  EXPECT_FALSE(fs::exists(path + ".2"));
  EXPECT_LE(fs::file_size(path), 4096u + 200u);
  EXPECT_LE(fs::file_size(path + ".1"), 4096u + 200u);
  // The newest line is in the current file.
  std::ifstream current(path);
  std::string all((std::istreambuf_iterator<char>(current)), {});
  EXPECT_NE(all.find("line 199 of"), std::string::npos);
}
