#include "core/CLSynchronousTask.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileUtil.h"
#include "platform/Log.h"

extern char** environ;

namespace {

// Closes a descriptor once; -1 means already closed.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// While it lives, SIGPIPE is held back on this thread. A write to a pipe whose
// reader has gone then fails with EPIPE instead of ending the process, and the
// signal it raised is taken off the thread before the old mask comes back.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeBlock() {
    if (raised_ && !wasPending_) {
      struct timespec zero {};
      while (sigtimedwait(&set_, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void noteRaised() { raised_ = true; }

 private:
  sigset_t set_, old_;
  bool wasPending_ = false;
  bool raised_ = false;
};

}  // namespace

CLSynchronousTask::CLSynchronousTask() = default;
CLSynchronousTask::~CLSynchronousTask() = default;

std::optional<platform::Data> CLSynchronousTask::task(const std::string& path, const std::string& directory,
                                                      const std::vector<std::string>& args,
                                                      const std::optional<platform::Data>& input) {
  CLSynchronousTask t;
  t.run(path, directory, args, input);
  if (!t.launched() || !t.done() || t.result() != 0) return std::nullopt;
  return t.output();
}

void CLSynchronousTask::pumpPipes(int inFd, int outFd, const std::optional<platform::Data>& input) {
  SigpipeBlock sigpipe;
  size_t written = 0;
  const size_t toWrite = input ? input->size() : 0;
  if (toWrite == 0) closeFd(inFd);
  if (inFd >= 0) fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);

  uint8_t buffer[65536];
  while (outFd >= 0) {
    struct pollfd fds[2];
    nfds_t n = 0;
    fds[n++] = {outFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      CLLog("CLSynchronousTask: poll failed: %@", platform::errnoText(errno));
      break;
    }
    if (n == 2 && fds[1].revents) {
      ssize_t w = ::write(inFd, input->data() + written, toWrite - written);
      if (w > 0) {
        written += static_cast<size_t>(w);
        if (written == toWrite) closeFd(inFd);
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        // The tool stopped reading (EPIPE, or its input end went away): what it
        // did not take is dropped; its output and status still count.
        if (errno == EPIPE) sigpipe.noteRaised();
        closeFd(inFd);
      }
    }
    if (fds[0].revents) {
      ssize_t r = ::read(outFd, buffer, sizeof buffer);
      if (r > 0) {
        mv_output.insert(mv_output.end(), buffer, buffer + r);
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        closeFd(outFd);
      }
    }
  }
  closeFd(inFd);
  closeFd(outFd);
}

void CLSynchronousTask::run(const std::string& path, const std::string& directory,
                            const std::vector<std::string>& args, const std::optional<platform::Data>& input) {
  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) {
    CLLog("CLSynchronousTask: cannot make pipes for %@: %@", path, platform::errnoText(errno));
    closeFd(inPipe[0]);
    closeFd(inPipe[1]);
    return;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  // The tool gets standard input, output and error and nothing else of ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int err = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  closeFd(inPipe[0]);
  closeFd(outPipe[1]);
  if (err != 0) {
    if (directory.empty())
      CLLog("CLSynchronousTask: cannot launch %@: %@", path, platform::errnoText(err));
    else
      CLLog("CLSynchronousTask: cannot launch %@ in %@: %@", path, directory, platform::errnoText(err));
    closeFd(inPipe[1]);
    closeFd(outPipe[0]);
    return;
  }
  mLaunched = true;
  mv_task = pid;

  pumpPipes(inPipe[1], outPipe[0], input);
  mv_done = true;

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      CLLog("CLSynchronousTask: cannot wait for %@: %@", path, platform::errnoText(errno));
      mv_result = -1;
      return;
    }
  }
  if (WIFEXITED(status))
    mv_result = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    mv_result = WTERMSIG(status);
  else
    mv_result = -1;
}
