// Logging: every line goes to syslog and to the program's own log file, which the
// feedback report reads. Tests add a sink to read what was logged.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Format.h"

namespace platform {

// Names the program in syslog and picks its log file
// ($XDG_DATA_HOME/VarnholtWeb/Logs/<name>.log). Before this is called, lines
// go to syslog and standard error only.
void setLogIdentity(const std::string& programName, bool writeLogFile = true);
std::string logFilePath();
// The folder of the programs' log files, whether or not one is open.
std::string logsDirectory();

// Whether lines are also copied to syslog (on unless the environment variable
// below is set to "1" when the program starts). Test runs switch it off so they
// do not flood the machine's log.
void setSystemLogCopy(bool on);
inline constexpr const char* kNoSystemLogVariable = "VARNHOLT_NO_SYSLOG";

// Writes one line. Control characters (line breaks included) are written
// escaped, so text inside a line can never forge another. The log file is
// rotated at 10 MiB, keeping one older file ("<name>.log.1").
void logLine(std::string_view line);
// The text as a line shows it: control characters as \n, \r, \t, \xNN, \u00NN.
std::string escapedLogText(std::string_view text);
// Tests make the rotation happen sooner; 0 restores 10 MiB.
void setLogFileLimitForTesting(long bytes);
// Fuzzing runs millions of inputs: lines then reach only the sinks.
void setLogWritingForTesting(bool writeLines);

template <class... A>
void log(std::string_view fmt, const A&... args) {
  logLine(format(fmt, args...));
}

// Runs `work` and answers true, or logs an exception it throws (naming
// `where`) and answers false. Work called from GLib and libsoup callbacks and
// on worker threads runs this way, so nothing thrown there ends the program.
template <class F>
bool logExceptions(const char* where, F&& work) noexcept {
  try {
    work();
    return true;
  } catch (const std::exception& e) {
    logLine(std::string(where) + ": stopped by an error: " + e.what());
  } catch (...) {
    logLine(std::string(where) + ": stopped by an unknown error");
  }
  return false;
}

using LogSink = std::function<void(const std::string&)>;
int addLogSink(LogSink sink);
void removeLogSink(int token);

// Collects log lines while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines() const;
  bool contains(std::string_view text) const;
  size_t count(std::string_view text) const;
  void clear();

 private:
  struct State;
  std::shared_ptr<State> state_;
  int token_;
};

}  // namespace platform

// The client's log call: CLLog("[XR %d] ...", n).
#define CLLog(...) ::platform::log(__VA_ARGS__)
