// The game library's install from a disk image: the trigger on a finished
// download, the worker that runs the install steps on a thread of its own, and
// the completions that bring its outcome back to the main thread.
//
// Every finished download gets its own worker at once; installs are not queued,
// so two downloads that finish together install side by side, each at its own
// mount point. The worker changes only the record (its status and its paths,
// through the record's thread-safe setters): change notices of those come on the
// worker's thread, so observers that touch the table or GTK hop to the main
// thread. The list, the table, the alert queue and the notifications are the
// main thread's business.
//
// Mount folders that a quit or crash left behind are swept at launch by the
// shell (platform::DiskImage::sweepLeftovers), before any install starts.
#include <algorithm>
#include <system_error>
#include <thread>

#include "downloader/CLDownloadCell2.h"
#include "library/CLInstallSteps.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLSuperProfile.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

using platform::Array;
using platform::Dictionary;
using platform::Notification;
using platform::Value;

namespace {

// The store's own applications as this client names them: its bundle, the
// helper's and the older product's, found on images as "<Name>.app".
const std::vector<std::string> kStoreAppAllWords = {".app"};
const std::vector<std::string> kStoreAppAnyWords = {"Varnholt", "Tamberlin"};

// A setting's words; nothing when it is not a list of words (an empty list
// included, which would make the any-of list match nothing or the all-of list
// match everything).
std::optional<std::vector<std::string>> wordsSetting(const char* key) {
  auto array = platform::UserDefaults::standardUserDefaults().arrayForKey(key);
  if (!array || array->empty()) return std::nullopt;
  std::vector<std::string> words;
  for (const Value& v : *array) {
    if (!v.isString() || v.string()->empty()) return std::nullopt;
    words.push_back(*v.string());
  }
  return words;
}

}  // namespace

CLInstallUtilities::StoreAppTest CLSuperProfile::storeAppTest() {
  auto allOf = wordsSetting(kCLStoreAppAllWordsKey);
  auto anyOf = wordsSetting(kCLStoreAppAnyWordsKey);
  // The words go together: one list of the settings alone keeps the other built in.
  return CLInstallUtilities::storeAppTestWithWords(allOf.value_or(kStoreAppAllWords),
                                                   anyOf.value_or(kStoreAppAnyWords));
}

bool CLSuperProfile::isTamberlin(std::string_view nameOrRelativePath) { return storeAppTest()(nameOrRelativePath); }

// ---- Trigger ----

void CLSuperProfile::onDownloadFinish(const Notification& notification) {
  CLGameRef game = productDictOf(notification);
  if (!game) return;
  std::lock_guard lock(_itemsLock);
  if (std::find(_items.begin(), _items.end(), game) == _items.end()) return;
  ++mDownloadCount;
  saveProfile();
  reloadTable();
  // A game that is its own installer is installed by the user through it.
  if (!game->isSelfInstaller()) startInstallWorker(notification.userInfo);
}

void CLSuperProfile::startInstallWorker(const Dictionary& request) {
  auto self = std::dynamic_pointer_cast<CLSuperProfile>(weak_from_this().lock());
  CL_ASSERT(self);
  try {
    std::thread([self, request]() mutable {
      self->installWithUserInfoDict(request);
      // The completions hold the list too; the last hold goes on the main
      // thread, so the list never ends on this one.
      platform::postToMain([keep = std::move(self)] {});
    }).detach();
  } catch (const std::system_error& e) {
    // The record stays finished downloading, so "Finish Install" tries again.
    CLGameRef game = request.get(CLProductDict).objectAs<CLGame>();
    CLLog("%@: cannot start the install of %@: %@", className(), game ? game->title() : "", std::string(e.what()));
  }
}

// ---- Worker ----

CLInstallSteps::Policy CLSuperProfile::installPolicy() const {
  CLInstallSteps::Policy policy;
  policy.isStoreApp = storeAppTest();
  // A free space that cannot be read is no reason to refuse: the copy finds
  // out whether the data fits.
  policy.unknownFreeSpaceFails = false;
  return policy;
}

void CLSuperProfile::installWithUserInfoDict(const Dictionary& request) {
  CLGameRef game = request.get(CLProductDict).objectAs<CLGame>();
  // The callers install only records this list holds.
  CL_ASSERT(game && containsProductDict(*game));
  auto self = std::dynamic_pointer_cast<CLSuperProfile>(weak_from_this().lock());
  CL_ASSERT(self);

  game->setStatus(CLStatusInstallBegin);
  platform::postToMain([self] { self->installWithUserInfoDict_NotifyInstallBegin(); });

  CLInstallSteps::Result result =
      CLInstallSteps::installFromDiskImage(*game, request.get(CLIsDemo).toBool(), installPolicy());

  if (result.code == kCL_Err_None)
    platform::postToMain([self, request] { self->setInstallFinishAndNotify(request); });
  else
    platform::postToMain([self, failure = Array{Value(game), Value(result.code)}] {
      self->setInstallFailAndNotify(failure);
    });
}

// ---- Completions ----

void CLSuperProfile::installWithUserInfoDict_NotifyInstallBegin() {
  CL_ASSERT_MAIN_THREAD();
  platform::NotificationCenter::defaultCenter().post(CLInstallBegin, selfValue());
}

void CLSuperProfile::setInstallFinishAndNotify(const Dictionary& request) {
  CL_ASSERT_MAIN_THREAD();
  CLGameRef game = request.get(CLProductDict).objectAs<CLGame>();
  CL_ASSERT(game);
  game->setStatus(CLStatusInstallFinish);
  saveProfile();
  platform::NotificationCenter::defaultCenter().post(CLInstallFinish, selfValue(), request);
}

void CLSuperProfile::setInstallFailAndNotify(const Array& failure) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(failure.size() == 2);
  CLGameRef game = failure[0].objectAs<CLGame>();
  CL_ASSERT(game && game->isInstallBegin());
  const int code = static_cast<int>(failure[1].toInt());
  CLInstallSteps::queueErrorAlert(game->title(), code);
  game->setStatus(CLInstallSteps::statusAfterError(code));
  platform::NotificationCenter::defaultCenter().post(CLInstallFail, selfValue(),
                                                     Dictionary{{CLProductDict, Value(game)}});
}
