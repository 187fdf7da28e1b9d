// Runs a command-line tool to its end on the calling thread: feeds it standard
// input, collects its standard output, and answers that output only when the tool
// exited with status 0. The install flows attach disk images with it on their
// worker threads.
//
// The tool is always started from its path and an argument vector, never through
// a shell, so no argument can change what runs. Its standard error is ours.
// A tool that exits (or closes its input) before reading everything we give it
// ends the writing quietly; it never raises SIGPIPE in this process.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

class CLSynchronousTask : public platform::Object {
 public:
  // The tool's standard output when it exited with status 0, else nothing (also
  // when it could not be started or ended by a signal). `directory` empty: ours.
  static std::optional<platform::Data> task(const std::string& path, const std::string& directory,
                                            const std::vector<std::string>& args,
                                            const std::optional<platform::Data>& input);

  CLSynchronousTask();
  ~CLSynchronousTask() override;

  // The run itself; the fields below hold what it found.
  void run(const std::string& path, const std::string& directory, const std::vector<std::string>& args,
           const std::optional<platform::Data>& input);

  pid_t task() const { return mv_task; }
  const platform::Data& output() const { return mv_output; }
  bool done() const { return mv_done; }
  // The exit status, or the signal number for a tool that a signal ended; 0
  // until known, and 0 after a failed launch (which has no output either).
  int32_t result() const { return mv_result; }
  bool launched() const { return mLaunched; }

 private:
  void pumpPipes(int inFd, int outFd, const std::optional<platform::Data>& input);

  pid_t mv_task = -1;
  platform::Data mv_output;
  bool mv_done = false;
  int32_t mv_result = 0;
  bool mLaunched = false;
};
