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
#include "platform/ProcessState.h"

namespace platform {

namespace {

// The log file is rotated once it reaches this size; one older file is kept
// beside it as "<program>.log.1".
constexpr long kMaxLogFileBytes = 10L * 1024 * 1024;

struct LogState {
  std::mutex mutex;
  std::string identity;
  FILE* file = nullptr;
  std::string path;
  long maxFileBytes = kMaxLogFileBytes;
  bool writeLines = true;
  std::map<int, LogSink> sinks;
  int nextToken = 1;
  bool systemLog = !std::getenv(kNoSystemLogVariable) || std::string_view(std::getenv(kNoSystemLogVariable)) != "1";
};

LogState& state() {
  static LogState* s = new LogState;  // lives for the whole process, used from every thread
  return *s;
}

void openLogFile(LogState& s) {
  s.file = fopen(s.path.c_str(), "a");
  if (s.file) setvbuf(s.file, nullptr, _IOLBF, 0);
}

// Moves a full log file aside, replacing the older one, and starts a new file.
void rotateIfFull(LogState& s) {
  if (!s.file || ftell(s.file) < s.maxFileBytes) return;
  fclose(s.file);
  s.file = nullptr;
  std::string old = s.path + ".1";
  std::rename(s.path.c_str(), old.c_str());
  openLogFile(s);
}

void writeLine(LogState& s, const std::string& written) {
  if (s.systemLog) syslog(LOG_NOTICE, "%s", written.c_str());
  rotateIfFull(s);
  if (!s.file) {
    fprintf(stderr, "%s\n", written.c_str());
    return;
  }
  char stamp[32];
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  fprintf(s.file, "%s %s[%d] %s\n", stamp, s.identity.c_str(), static_cast<int>(getpid()), written.c_str());
}

}  // namespace

std::string escapedLogText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
      // The C1 controls, as UTF-8: terminals act on them too.
      out += "\\u00";
      out += kHex[next >> 4];
      out += kHex[next & 0xf];
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void setLogFileLimitForTesting(long bytes) {
  std::lock_guard lock(state().mutex);
  state().maxFileBytes = bytes > 0 ? bytes : kMaxLogFileBytes;
}

void setLogWritingForTesting(bool writeLines) {
  std::lock_guard lock(state().mutex);
  state().writeLines = writeLines;
}

const ProcessStateReset kReset([] {
  setLogFileLimitForTesting(0);
  setLogWritingForTesting(true);
});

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
  std::filesystem::path dir = logsDirectory();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  s.path = (dir / (programName + ".log")).string();
  openLogFile(s);
}

void setSystemLogCopy(bool on) {
  std::lock_guard lock(state().mutex);
  state().systemLog = on;
}

std::string logsDirectory() { return (std::filesystem::path(dataHome()) / "VarnholtWeb" / "Logs").string(); }

std::string logFilePath() {
  std::lock_guard lock(state().mutex);
  return state().path;
}

void logLine(std::string_view line) {
  LogState& s = state();
  std::string text(line);
  // Lines carry text from servers and files: with its control characters
  // escaped, no such text can start a line of its own or steer a terminal.
  std::string written = escapedLogText(text);
  std::map<int, LogSink> sinks;
  {
    std::lock_guard lock(s.mutex);
    if (s.writeLines) writeLine(s, written);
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
