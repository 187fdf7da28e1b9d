#include "shell/CLOlderBuilds.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "core/CLAlertManager.h"
#include "core/CLCommon.h"
#include "library/CLAlertsTable.h"
#include "library/CLApplicationRegistry.h"
#include "platform/Assert.h"
#include "platform/Bundle.h"
#include "platform/DirectoryWalk.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAnswerAction = "onRemoveOlderBuildsAlertResponse:";


std::mutex gRootsLock;
std::optional<std::vector<std::string>> gRoots;

std::vector<std::string> rootsInUse() {
  std::lock_guard lock(gRootsLock);
  return gRoots ? *gRoots : CLOlderBuildsStandardSearchRoots();
}

// The same folder however it is named (links and ".." resolved).
std::string canonical(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(path, ec);
  return ec ? fs::path(path).lexically_normal().string() : p.string();
}

// When the folder was made: its birth time, else its last change.
double birthTime(const std::string& path) {
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME, &sx) != 0) return 0;
  const struct statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The candidates that an installed package names in its file list.
std::set<std::string> packageOwned(const std::vector<std::string>& candidates, const std::string& listsFolder) {
  std::set<std::string> owned;
  if (candidates.empty() || listsFolder.empty()) return owned;
  const std::set<std::string> wanted(candidates.begin(), candidates.end());
  std::error_code ec;
  for (fs::directory_iterator it(listsFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".list") continue;
    std::ifstream in(it->path());
    std::string line;
    while (std::getline(in, line))
      if (wanted.count(line)) owned.insert(line);
  }
  return owned;
}

}  // namespace

std::optional<CLOlderBuildsOffer> CLOlderBuildsOfferFor(const std::string& ownVersion,
                                                        const std::string& ownShortVersion,
                                                        const std::vector<CLClientCopy>& copies) {
  CLOlderBuildsOffer offer;
  std::string lines;
  for (const CLClientCopy& copy : copies) {
    if (copy.path.empty() || ownVersion.empty() || copy.version.empty()) continue;
    if (CompareVersionStrings(ownVersion, copy.version) != 1) continue;
    if (offer.paths.size() < kCLOlderBuildsListed)
      lines += platform::format("%@ v%@\n", fs::path(copy.path).stem().string(), copy.shortVersion);
    offer.paths.push_back(copy.path);
  }
  if (offer.paths.empty()) return std::nullopt;
  if (offer.paths.size() > kCLOlderBuildsListed)
    lines += platform::format("%@\n", platform::format(CLAlertsText("(%d more)"),
                                                       static_cast<int>(offer.paths.size() - kCLOlderBuildsListed)));
  offer.title = platform::format(CLAlertsText("You are currently running Varnholt version %@"), ownShortVersion);
  offer.message = platform::format(
      CLAlertsText("The following older versions of this software were found on your Mac:\n\n%@\nWe recommend that you "
             "always run the latest version of the Varnholt app. Would you like to move these older versions to the "
             "Trash now?"),
      lines);
  return offer;
}

std::vector<std::string> CLOlderBuildsStandardSearchRoots() {
  const std::string home = platform::homeDirectory();
  std::vector<std::string> roots{home + "/Applications", home + "/Downloads", home + "/Desktop", "/opt"};
  if (const char* user = g_get_user_name(); user && *user && std::string(user).find('/') == std::string::npos)
    roots.push_back(std::string("/media/") + user);
  return roots;
}

std::vector<CLClientCopy> CLFindClientCopies(const CLOlderBuildsSearch& search) {
  const std::string running = search.runningBundlePath.empty() ? "" : canonical(search.runningBundlePath);
  std::vector<std::string> paths;
  for (const std::string& path :
       CLApplicationRegistry::allPathsForAppBundlesWithIdentifier(search.bundleIdentifier, search.roots)) {
    const std::string real = canonical(path);
    if (real == running || std::find(paths.begin(), paths.end(), real) != paths.end()) continue;
    paths.push_back(real);
  }
  const std::set<std::string> owned = packageOwned(paths, search.packageFileLists);
  std::vector<std::pair<double, CLClientCopy>> found;
  for (const std::string& path : paths) {
    if (owned.count(path)) continue;
    platform::Bundle bundle(path);
    found.push_back({birthTime(path), CLClientCopy{path, bundle.version(), bundle.shortVersion()}});
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CLClientCopy> copies;
  for (auto& f : found) copies.push_back(std::move(f.second));
  return copies;
}

// ---- The query ----

std::shared_ptr<CLOlderBuildsQuery> CLOlderBuildsQuery::start(Gathered gathered,
                                                              std::optional<CLOlderBuildsSearch> search) {
  CL_ASSERT_MAIN_THREAD();
  std::shared_ptr<CLOlderBuildsQuery> query(new CLOlderBuildsQuery());
  query->gathered_ = std::move(gathered);
  if (!search) {
    const platform::Bundle& own = platform::Bundle::mainBundle();
    search = CLOlderBuildsSearch{own.bundleIdentifier(), rootsInUse(), own.bundlePath()};
  }
  std::weak_ptr<CLOlderBuildsQuery> weak = query;
  std::thread([weak, search = std::move(*search)] {
    std::vector<CLClientCopy> copies = CLFindClientCopies(search);
    platform::postToMain([weak, copies = std::move(copies)] {
      if (auto q = weak.lock()) q->queryForOlderBuildsDidFinishGathering(copies);
    });
  }).detach();
  return query;
}

void CLOlderBuildsQuery::setSearchRootsForTesting(std::optional<std::vector<std::string>> roots) {
  std::lock_guard lock(gRootsLock);
  gRoots = std::move(roots);
}

CLOlderBuildsQuery::~CLOlderBuildsQuery() = default;

void CLOlderBuildsQuery::queryForOlderBuildsDidFinishGathering(const std::vector<CLClientCopy>& copies) {
  CL_ASSERT_MAIN_THREAD();
  const platform::Bundle& own = platform::Bundle::mainBundle();
  if (std::optional<CLOlderBuildsOffer> offer = CLOlderBuildsOfferFor(own.version(), own.shortVersion(), copies)) {
    mRemindMoveOldBuildsToTrash = platform::UserDefaults::standardUserDefaults().boolForKey(RemindMoveOldBuildsToTrash);
    platform::Array paths;
    for (const std::string& p : offer->paths) paths.push_back(p);
    CLQueueAlertSheetWithReminderExt(offer->title, offer->message, CLAlertsText("Move to Trash"), CLAlertsText("Cancel"),
                                     std::nullopt, shared_from_this(), kAnswerAction, platform::Value(std::move(paths)),
                                     RemindMoveOldBuildsToTrash);
  }
  if (Gathered gathered = std::move(gathered_)) gathered();
}

void CLOlderBuildsQuery::onRemoveOlderBuildsAlertResponse(const platform::Value& argument) {
  CL_ASSERT_MAIN_THREAD();
  const platform::Array* pair = argument.array();
  CL_ASSERT(pair && pair->size() == 2 && pair->at(1).array());
  if (pair->at(0).toInt() == 1) {
    std::vector<std::string> paths;
    for (const platform::Value& v : *pair->at(1).array()) paths.push_back(v.toString());
    // The moves read the disk: they run on a worker thread, and what they
    // report is queued from there.
    std::thread([paths = std::move(paths), silenced = mRemindMoveOldBuildsToTrash] {
      std::optional<std::string> firstError;
      for (const std::string& path : paths) {
        std::string error;
        if (MoveItemToTrash(path, &error) != 0 && !firstError) firstError = error;
      }
      if (silenced) return;
      if (firstError)
        CLQueueAlertSheet(*firstError, "", CLAlertsText("OK"));
      else
        CLQueueAlertSheet(CLAlertsText("Move Complete"),
                          CLAlertsText("All older versions of the Varnholt app have been moved to the Trash."),
                          CLAlertsText("OK"));
    }).detach();
  }
  if (auto manager = CLAlertManager::existingManager()) manager->showQueuedAlertSheet();
}

bool CLOlderBuildsQuery::respondsToAction(std::string_view name) const { return name == kAnswerAction; }

bool CLOlderBuildsQuery::performAction(std::string_view name, const platform::Value& argument) {
  if (name != kAnswerAction) return platform::Object::performAction(name, argument);
  onRemoveOlderBuildsAlertResponse(argument);
  return true;
}
