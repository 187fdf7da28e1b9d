#include "library/CLDownloadTexts.h"

#include <algorithm>
#include <limits>

#include "platform/Format.h"
#include "platform/Strings.h"

namespace CLDownloadTexts {

namespace {

constexpr int64_t kMegabyte = 1048576;
constexpr int64_t kKilobyte = 1024;

// Up to an hour and six minutes the time is still "about 1 hour"; past a
// minute and a half the minutes are counted.
constexpr double kHoursAbove = 3960;
constexpr double kAboutAnHourAbove = 3600;
constexpr double kMinutesAbove = 90;
constexpr double kAboutAMinuteAbove = 60;

std::string text(const char* key) { return CLLocalizedString(key); }

}  // namespace

std::string receivedStringWithBytes(int64_t bytes) {
  if (bytes > kMegabyte) return platform::format(text("%.2f MB"), static_cast<double>(bytes) / kMegabyte);
  if (bytes > kKilobyte) return platform::format(text("%.2f KB"), static_cast<double>(bytes) / kKilobyte);
  // The count is shown as a 32-bit integer; only a negative count can lie outside it.
  const int32_t small =
      static_cast<int32_t>(std::max<int64_t>(bytes, std::numeric_limits<int32_t>::min()));
  return platform::format(text("%d bytes"), small);
}

std::string expectedStringWithBytes(int64_t bytes) {
  return bytes < 0 ? std::string("0") : receivedStringWithBytes(bytes);
}

std::string remainingTimeText(double seconds) {
  if (seconds > kHoursAbove) return platform::format(text("%.1f hours remaining"), seconds / 3600);
  if (seconds > kAboutAnHourAbove) return text("about 1 hour remaining");
  if (seconds > kMinutesAbove) return platform::format(text("%.0f minutes remaining"), seconds / 60);
  if (seconds > kAboutAMinuteAbove) return text("about 1 minute remaining");
  return text("less than 1 minute remaining");
}

std::string remainingTimeText(int64_t expectedBytes, int64_t receivedBytes, double bytesPerSecond) {
  if (!(bytesPerSecond > 0)) return text("unknown");
  const double left = static_cast<double>(expectedBytes) - static_cast<double>(receivedBytes);
  return remainingTimeText(left / bytesPerSecond);
}

std::string progressText(const Progress& p) {
  const std::string received = receivedStringWithBytes(p.receivedBytes);
  const std::string expected = expectedStringWithBytes(p.expectedBytes);
  switch (p.state) {
    case State::Downloading:
      if (p.isConnecting) return text("Contacting Server. Please wait...");
      return platform::format(text("%@ of %@ downloaded - %@"), received, expected,
                              remainingTimeText(p.expectedBytes, p.receivedBytes, p.bytesPerSecond));
    case State::Verifying: return text("Validating");
    case State::Failed: return text("Failed");
    case State::Paused: return text("Paused");
    case State::Other: break;
  }
  if (!p.hasRecord) return text("Unknown");
  if (p.receivedBytes == 0) return text("Queued");
  return platform::format(text("%@ of %@ downloaded"), received, expected);
}

std::string downloadsRemainingText(int64_t rows) {
  if (rows > 1) return platform::format(text("%d downloads remaining..."), rows);
  return text("1 download remaining...");
}

}  // namespace CLDownloadTexts
