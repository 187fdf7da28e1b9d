// Older copies of the client: each time the client goes online it looks for
// other copies of itself (application bundles with its own bundle identifier)
// and, when some have a lower build version, offers in a sheet of the main
// window to move them to the Trash. The user may silence the offer for good
// ("Don't show this message again" with "Move to Trash"); later launches then
// move older copies without asking.
//
// Because a silenced offer moves copies without a word, the search stays in a
// few places where people keep downloaded applications: the user's
// Applications, Downloads and Desktop folders, /opt and the user's removable
// volumes (/media/<user>), a few levels deep, links never followed. The
// running copy is never listed, nor a copy that an installed package owns.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

// One copy found: its bundle folder and its two version texts.
struct CLClientCopy {
  std::string path;
  std::string version;       // CFBundleVersion
  std::string shortVersion;  // CFBundleShortVersionString
};

// The offer for the copies found (oldest first): the older ones' folders and
// the sheet's texts.
struct CLOlderBuildsOffer {
  std::vector<std::string> paths;
  std::string title;
  std::string message;
};

// How many copies the sheet names; the rest are counted in one more line.
inline constexpr size_t kCLOlderBuildsListed = 6;

// The copies older than the running one (both versions non-empty and ours the
// higher), and the sheet naming them; nothing when there is none.
std::optional<CLOlderBuildsOffer> CLOlderBuildsOfferFor(const std::string& ownVersion,
                                                        const std::string& ownShortVersion,
                                                        const std::vector<CLClientCopy>& copies);

// Where the copies are looked for.
std::vector<std::string> CLOlderBuildsStandardSearchRoots();
// The folder of the package manager's file lists; a copy named in one of them
// belongs to an installed package.
inline constexpr const char* kCLPackageFileListsDirectory = "/var/lib/dpkg/info";

// What one search looks at.
struct CLOlderBuildsSearch {
  std::string bundleIdentifier;
  std::vector<std::string> roots;
  std::string runningBundlePath;
  std::string packageFileLists = kCLPackageFileListsDirectory;
};

// The copies below the roots with the identifier, oldest first by the time
// their folder was made (its change time where the file system keeps no
// birth time), without the running copy and the packages' copies. Safe from
// any thread; it reads the disk.
std::vector<CLClientCopy> CLFindClientCopies(const CLOlderBuildsSearch& search);

// One search, on a worker thread, and the offer it leads to. The answer to the
// sheet comes back to this object ("onRemoveOlderBuildsAlertResponse:"),
// which the alert queue keeps until then.
class CLOlderBuildsQuery : public platform::Object {
 public:
  using Gathered = std::function<void()>;

  // Starts the search with this process's bundle and the standard roots
  // unless the search is given; `gathered` runs on the main thread once the
  // results are in and the offer (if any) is queued. The returned query stops
  // being heard of when its last copy goes before it gathered.
  static std::shared_ptr<CLOlderBuildsQuery> start(Gathered gathered,
                                                   std::optional<CLOlderBuildsSearch> search = std::nullopt);
  // The roots searched when none are given; std::nullopt restores the standard ones.
  static void setSearchRootsForTesting(std::optional<std::vector<std::string>> roots);

  ~CLOlderBuildsQuery() override;

  // Main thread: the results are in.
  void queryForOlderBuildsDidFinishGathering(const std::vector<CLClientCopy>& copies);
  // Main thread: the sheet's answer, [answer, [path...]].
  void onRemoveOlderBuildsAlertResponse(const platform::Value& argument);

  bool respondsToAction(std::string_view name) const override;
  bool performAction(std::string_view name, const platform::Value& argument) override;

 private:
  CLOlderBuildsQuery() = default;

  Gathered gathered_;
  bool mRemindMoveOldBuildsToTrash = false;
};
