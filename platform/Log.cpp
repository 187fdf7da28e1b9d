#include "platform/Log.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/Paths.h"

namespace platform {

namespace {

struct LogState {
  std::mutex mutex;
  std::string identity;
  FILE* file = nullptr;
  std::string path;
  std::map<int, LogSink> sinks;
  int nextToken = 1;
  bool systemLog = !std::getenv(kNoSystemLogVariable) || std::string_view(std::getenv(kNoSystemLogVariable)) != "1";
};

LogState& state() {
  static LogState* s = new LogState;  // lives for the whole process, used from every thread
  return *s;
}

}  // namespace

void setLogIdentity(const std::string& programName, bool writeLogFile) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.identity = programName;
  openlog(s.identity.c_str(), LOG_PID, LOG_USER);
  if (s.file) {
    fclose(s.file);
    s.file = nullptr;
  }
  s.path.clear();
  if (!writeLogFile) return;
  std::filesystem::path dir = std::filesystem::path(dataHome()) / "VarnholtWeb" / "Logs";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  s.path = (dir / (programName + ".log")).string();
  s.file = fopen(s.path.c_str(), "a");
  if (s.file) setvbuf(s.file, nullptr, _IOLBF, 0);
}

void setSystemLogCopy(bool on) {
  std::lock_guard lock(state().mutex);
  state().systemLog = on;
}

std::string logFilePath() {
  std::lock_guard lock(state().mutex);
  return state().path;
}

void logLine(std::string_view line) {
  LogState& s = state();
  std::string text(line);
  std::map<int, LogSink> sinks;
  {
    std::lock_guard lock(s.mutex);
    if (s.systemLog) syslog(LOG_NOTICE, "%s", text.c_str());
    if (s.file) {
      char stamp[32];
      time_t now = time(nullptr);
      struct tm tm;
      localtime_r(&now, &tm);
      strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
      fprintf(s.file, "%s %s[%d] %s\n", stamp, s.identity.c_str(), static_cast<int>(getpid()), text.c_str());
    } else {
      fprintf(stderr, "%s\n", text.c_str());
    }
    sinks = s.sinks;
  }
  for (auto& [token, sink] : sinks) sink(text);
}

int addLogSink(LogSink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  int token = s.nextToken++;
  s.sinks[token] = std::move(sink);
  return token;
}

void removeLogSink(int token) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(token);
}

struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
  auto st = state_;
  token_ = addLogSink([st](const std::string& line) {
    std::lock_guard lock(st->mutex);
    st->lines.push_back(line);
  });
}

LogCapture::~LogCapture() { removeLogSink(token_); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

size_t LogCapture::count(std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  size_t n = 0;
  for (const auto& l : state_->lines)
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

void LogCapture::clear() {
  std::lock_guard lock(state_->mutex);
  state_->lines.clear();
}

}  // namespace platform
