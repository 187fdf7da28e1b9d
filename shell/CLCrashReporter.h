// The crash reporter: what the client configures it with, and the two answers a
// crash report would carry (the application log and the user identifier).
//
// This build collects and sends no crash reports; the reporter keeps its
// settings so the preferences and the start-up can set and read them, and
// builds both answers from its delegate on request.
#pragma once

#include <optional>
#include <string>

#include "platform/Value.h"

class CLCrashReporterDelegate {
 public:
  virtual ~CLCrashReporterDelegate() = default;
  virtual std::string applicationLogForCrashReporter() = 0;
  virtual std::string userIDForCrashReporter() = 0;
};

class CLCrashReporter {
 public:
  // The default under which the client notes when crash reports were last looked for.
  static constexpr const char* kLastCrashCheckKey = "CLCrashReporterLastCrashCheck";
  // The client's identifier at the crash-report service (a build setting).
  static std::string buildApplicationIdentifier();

  // The process-wide reporter.
  static CLCrashReporter& sharedCrashReporter();

  // The delegate is not owned and must outlive the reporter's use of it.
  void configure(const std::string& applicationIdentifier, CLCrashReporterDelegate* delegate);
  void setAutoSubmitCrashReport(bool on) { autoSubmit_ = on; }
  void setCrashManagerDisabled(bool disabled) { crashManagerDisabled_ = disabled; }
  void startManager() { started_ = true; }

  const std::string& applicationIdentifier() const { return applicationIdentifier_; }
  CLCrashReporterDelegate* delegate() const { return delegate_; }
  bool autoSubmitCrashReport() const { return autoSubmit_; }
  bool crashManagerDisabled() const { return crashManagerDisabled_; }
  bool isStarted() const { return started_; }

  // A report's two answers, asked of the delegate; empty without one.
  std::string applicationLog() const;
  std::string userID() const;

  // Back to the state of a new process. For tests.
  void resetForTesting();

 private:
  std::string applicationIdentifier_;
  CLCrashReporterDelegate* delegate_ = nullptr;
  bool autoSubmit_ = false;
  bool crashManagerDisabled_ = false;
  bool started_ = false;
};

// The application log of a crash report: the lines of the client's log file
// (`logText`, lines "YYYY-MM-DD HH:MM:SS ..." in local time) written in the 24
// hours before `now`, then the four list files as they are on disk in Base64,
// "%@\n\nGames.plist:\n%@\n\nDemos.plist:\n%@\n\nLocals.plist:\n%@\n\nPreOrders.plist:\n%@".
// A line without a time stamp goes with the line before it; a missing file
// gives an empty part.
struct CLCrashReportListFiles {
  std::optional<platform::Data> games, demos, locals, preOrders;
};
std::string CLCrashReportApplicationLog(const std::string& logText, platform::Date now,
                                        const CLCrashReportListFiles& lists);
