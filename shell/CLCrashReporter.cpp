#include "shell/CLCrashReporter.h"

#include <ctime>
#include <sstream>

#include "platform/Format.h"
#include "shell/CLUserAgent.h"

CLCrashReporter& CLCrashReporter::sharedCrashReporter() {
  static CLCrashReporter reporter;
  return reporter;
}

std::string CLCrashReporter::buildApplicationIdentifier() { return VH_CRASH_REPORTER_APP_ID; }

void CLCrashReporter::configure(const std::string& applicationIdentifier, CLCrashReporterDelegate* delegate) {
  applicationIdentifier_ = applicationIdentifier;
  delegate_ = delegate;
}

std::string CLCrashReporter::applicationLog() const {
  return delegate_ ? delegate_->applicationLogForCrashReporter() : "";
}

std::string CLCrashReporter::userID() const { return delegate_ ? delegate_->userIDForCrashReporter() : ""; }

void CLCrashReporter::resetForTesting() { *this = CLCrashReporter(); }

namespace {

// The time of a log line that begins with "YYYY-MM-DD HH:MM:SS" (local time).
std::optional<double> lineTime(const std::string& line) {
  if (line.size() < 19) return std::nullopt;
  std::tm tm{};
  const char* end = strptime(line.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  if (!end || end != line.c_str() + 19) return std::nullopt;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<double>(t);
}

std::string base64Part(const std::optional<platform::Data>& data) {
  if (!data) return "";
  return CLBase64Encode(std::string(data->begin(), data->end()));
}

}  // namespace

std::string CLCrashReportApplicationLog(const std::string& logText, platform::Date now,
                                        const CLCrashReportListFiles& lists) {
  const double since = now.secondsSince1970 - 24 * 60 * 60;
  std::string recent;
  bool keep = false;
  std::istringstream in(logText);
  for (std::string line; std::getline(in, line);) {
    if (auto t = lineTime(line)) keep = *t >= since;
    if (keep) recent += line + "\n";
  }
  return platform::format("%@\n\nGames.plist:\n%@\n\nDemos.plist:\n%@\n\nLocals.plist:\n%@\n\nPreOrders.plist:\n%@",
                          recent, base64Part(lists.games), base64Part(lists.demos), base64Part(lists.locals),
                          base64Part(lists.preOrders));
}
