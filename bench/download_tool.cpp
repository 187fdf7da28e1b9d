// Downloads one URL with the client's download engine into a folder and prints
// what the comparison script reads: bytes, the download phase's wall time (first
// request until the last chunk is written and verified), the join's wall time,
// the whole wall time and the CPU time of the process.
//
//     vh-download URL FOLDER [--connections N] [--md5 HEX]
#include <glib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "downloader/CLDownloadFile.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run : CLDownloadFileDelegate {
  Clock::time_point start = Clock::now();
  Clock::time_point verifyStart{};
  Clock::time_point end{};
  bool done = false;
  bool ok = false;
  std::string failure;
  uint64_t bytes = 0;

  void downloadVerify(CLDownloadFile&) override { verifyStart = Clock::now(); }
  void downloadEnd(CLDownloadFile& f, const platform::Dictionary& result) override {
    end = Clock::now();
    ok = result.get("CLChunkJoinerSuccess").toBool();
    bytes = f.bytesReceived();
    if (!ok) failure = "checksum mismatch " + result.get("CLChunkJoinerResultingHash").toString();
    done = true;
  }
  void downloadFailed(CLDownloadFile&, const platform::Error& e) override {
    end = Clock::now();
    failure = e.domain + " " + std::to_string(e.code) + " " + e.localizedDescription;
    done = true;
  }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s URL FOLDER [--connections N] [--md5 HEX]\n", argv[0]);
    return 2;
  }
  std::string url = argv[1], folder = argv[2], md5;
  int connections = 4;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--connections") == 0) connections = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--md5") == 0) md5 = argv[i + 1];
  }
  platform::markMainThread();
  // The engine's own log lines would dominate a benchmark's output.
  platform::setLogIdentity("vh-download", false);
  platform::UserDefaults::setApplicationDomainName("com.varnholt.bench");
  platform::UserDefaults::standardUserDefaults().registerDefaults(
      platform::Dictionary{{"BandwidthAllocation", connections}});

  auto run = std::make_shared<Run>();
  auto file = CLDownloadFile::initWithURL(url, folder, md5, run);
  GMainContext* ctx = g_main_context_default();
  while (!run->done) g_main_context_iteration(ctx, TRUE);

  if (!run->ok) {
    std::fprintf(stderr, "download failed: %s\n", run->failure.c_str());
    return 1;
  }
  auto verify = run->verifyStart == Clock::time_point{} ? run->end : run->verifyStart;
  std::printf("bytes %llu\n", static_cast<unsigned long long>(run->bytes));
  std::printf("download_s %.3f\n", seconds(verify - run->start));
  std::printf("join_s %.3f\n", seconds(run->end - verify));
  std::printf("wall_s %.3f\n", seconds(run->end - run->start));
  std::printf("cpu_s %.3f\n", cpuSeconds());
  return 0;
}
