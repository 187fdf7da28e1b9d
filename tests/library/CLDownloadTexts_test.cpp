// The texts beside a download's progress bar: sizes at the unit boundaries,
// the time left in each of its ranges, the progress line for every state in
// its order, and the sidebar's count.
#include "library/CLDownloadTexts.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using CLDownloadTexts::Progress;
using CLDownloadTexts::State;

TEST(CLDownloadTextsTest, SizesChangeUnitJustAboveEachBoundary) {
  struct Case {
    int64_t bytes;
    const char* received;
    const char* expected;
  };
  const Case cases[] = {
      {0, "0 bytes", "0 bytes"},  // before the size is known
      {1024, "1024 bytes", "1024 bytes"},
      {1025, "1.00 KB", "1.00 KB"},
      {1048576, "1024.00 KB", "1024.00 KB"},
      {1048577, "1.00 MB", "1.00 MB"},
      {5368709120, "5120.00 MB", "5120.00 MB"},
      {-1, "-1 bytes", "0"},  // the server gave no length
      {std::numeric_limits<int64_t>::min(), "-2147483648 bytes", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(CLDownloadTexts::receivedStringWithBytes(c.bytes), c.received);
    EXPECT_EQ(CLDownloadTexts::expectedStringWithBytes(c.bytes), c.expected);
  }
}

TEST(CLDownloadTextsTest, TimeLeftInItsFiveRanges) {
  struct Case {
    double seconds;
    const char* text;
  };
  const Case cases[] = {
      {3961, "1.1 hours remaining"},
      {3960, "about 1 hour remaining"},
      {3601, "about 1 hour remaining"},
      {3600, "60 minutes remaining"},  // the minutes format, not "about 1 hour"
      {91, "2 minutes remaining"},
      {90, "about 1 minute remaining"},
      {61, "about 1 minute remaining"},
      {60, "less than 1 minute remaining"},
      {0, "less than 1 minute remaining"},
      {-30, "less than 1 minute remaining"},  // more received than expected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(CLDownloadTexts::remainingTimeText(c.seconds), c.text);
  }
}

TEST(CLDownloadTextsTest, TimeLeftFromBytesAndSpeed) {
  struct Case {
    int64_t expected, received;
    double speed;
    const char* text;
  };
  const Case cases[] = {
      {3961000, 0, 1000, "1.1 hours remaining"},
      {200000, 20000, 2000, "about 1 minute remaining"},  // 90 s
      {100, 0, 0, "unknown"},
      {100, 0, -5, "unknown"},
      {100, 0, std::numeric_limits<double>::quiet_NaN(), "unknown"},
      {-1, 5000, 1000, "less than 1 minute remaining"},  // no length from the server
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CLDownloadTexts::remainingTimeText(c.expected, c.received, c.speed), c.text);
  }
}

TEST(CLDownloadTextsTest, ProgressTextOfEachStateInItsOrder) {
  auto with = [](State state, bool hasRecord, bool connecting, int64_t received, int64_t expected, double speed) {
    Progress p;
    p.state = state;
    p.hasRecord = hasRecord;
    p.isConnecting = connecting;
    p.receivedBytes = received;
    p.expectedBytes = expected;
    p.bytesPerSecond = speed;
    return p;
  };
  struct Case {
    const char* name;
    Progress progress;
    const char* text;
  };
  const Case cases[] = {
      {"connecting", with(State::Downloading, true, true, 0, 0, 0), "Contacting Server. Please wait..."},
      {"downloading", with(State::Downloading, true, false, 1048577, 10485760, 104857.6),
       "1.00 MB of 10.00 MB downloaded - about 1 minute remaining"},
      {"downloading at no speed", with(State::Downloading, true, false, 512, 2048, 0),
       "512 bytes of 2.00 KB downloaded - unknown"},
      {"downloading without a length", with(State::Downloading, true, false, 2048, -1, 100),
       "2.00 KB of 0 downloaded - less than 1 minute remaining"},
      {"verifying", with(State::Verifying, true, true, 10, 10, 5), "Validating"},
      {"failed", with(State::Failed, true, false, 10, 100, 0), "Failed"},
      {"paused", with(State::Paused, true, false, 10, 100, 0), "Paused"},
      {"no record", with(State::Other, false, false, 10, 100, 0), "Unknown"},
      {"queued", with(State::Other, true, false, 0, 100, 0), "Queued"},
      {"otherwise", with(State::Other, true, false, 1025, 2048, 0), "1.00 KB of 2.00 KB downloaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CLDownloadTexts::progressText(c.progress), c.text);
  }
}

TEST(CLDownloadTextsTest, DownloadsRemaining) {
  for (auto [rows, text] : {std::pair<int64_t, const char*>{0, "1 download remaining..."},
                            {1, "1 download remaining..."},
                            {2, "2 downloads remaining..."},
                            {12, "12 downloads remaining..."}}) {
    SCOPED_TRACE(rows);
    EXPECT_EQ(CLDownloadTexts::downloadsRemainingText(rows), text);
  }
}

}  // namespace
