// The list's profile file: loadProfile and saveProfile of CLDefaultTableController.
#include <time.h>

#include <filesystem>

#include "core/CLConfigurationManager.h"
#include "library/CLDefaultTableController.h"
#include "platform/Assert.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Timers.h"

namespace fs = std::filesystem;

namespace {

bool pathIsThere(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// "20240501-130502": when the file was set aside, in UTC.
std::string setAsideStamp() {
  time_t seconds = static_cast<time_t>(platform::timers().now().secondsSince1970);
  struct tm parts {};
  gmtime_r(&seconds, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

}  // namespace

void CLDefaultTableController::loadedPartly(const std::string& reason) {
  CLLog("%@ did not load whole: %@; it is kept before the list is saved again", mProfilePath, reason);
  mKeepFileBeforeSave = true;
}

void CLDefaultTableController::loadProfile() {
  CL_ASSERT(!mProfilePath.empty());
  std::lock_guard lock(_itemsLock);
  _items.clear();
  mKeepFileBeforeSave = false;
  if (!pathIsThere(mProfilePath)) return;

  std::string error;
  std::optional<platform::Data> bytes = platform::readFileBytes(mProfilePath, &error);
  if (!bytes) {
    loadedPartly("it cannot be read (" + error + ")");
    return;
  }
  std::optional<platform::Value> root = platform::parsePropertyList(bytes->data(), bytes->size(), &error);
  if (!root) {
    CLLog("%@ loadProfile error = %@", mProfilePath, error);
    loadedPartly("it is not a property list");
    return;
  }
  const platform::Array* elements = root->array();
  if (!elements || elements->empty() || !elements->items().back().isString()) {
    loadedPartly("it is not a list of records");
    return;
  }
  const std::string version = *elements->items().back().string();
  const size_t recordCount = elements->size() - 1;
  size_t skipped = 0;
  if (version == "1") {
    // The first read of an older file keeps a copy in Previous/1; a copy that is
    // already there stays as it is.
    std::string backupFolder = CLConfigurationManager::defaultManager()->previous1Directory().value_or("");
    if (!backupFolder.empty()) {
      std::string backup = backupFolder + "/" + fs::path(mProfilePath).filename().string();
      if (!pathIsThere(backup)) platform::writeFileAtomically(backup, *bytes);
    }
    for (size_t i = 0; i < recordCount; ++i) {
      const platform::Dictionary* d = (*elements)[i].dictionary();
      if (!d) {
        ++skipped;
        continue;
      }
      platform::Dictionary serialized = *d;
      _items.push_back(CLGame::initWithSerializedDictionary(serialized));
    }
  } else if (version == "2") {
    for (size_t i = 0; i < recordCount; ++i) {
      const platform::Data* data = (*elements)[i].data();
      CLGameRef game = data ? CLGame::gameWithArchivedData(*data) : nullptr;
      if (game) _items.push_back(std::move(game));
      else ++skipped;
    }
  } else {
    loadedPartly(platform::format("its version \"%@\" is not one this program reads", version));
    return;
  }
  if (skipped)
    loadedPartly(platform::format("%u of its %u records could not be read", static_cast<unsigned>(skipped),
                                  static_cast<unsigned>(recordCount)));
}

bool CLDefaultTableController::setAsideUnreadFile() {
  if (!pathIsThere(mProfilePath)) return true;
  const std::string base = mProfilePath + ".unreadable-" + setAsideStamp();
  std::string aside = base;
  for (int n = 2; pathIsThere(aside); ++n) aside = platform::format("%@-%d", base, n);
  std::error_code ec;
  fs::rename(mProfilePath, aside, ec);
  if (ec) {
    CLLog("%@ saveProfile error = %@", mProfilePath,
          platform::format("the file that did not load whole could not be kept as %@: %@", aside, ec.message()));
    return false;
  }
  CLLog("%@ did not load whole and was kept as %@", mProfilePath, aside);
  return true;
}

void CLDefaultTableController::saveProfile() {
  CL_ASSERT(!mProfilePath.empty());
  platform::Array elements;
  {
    std::lock_guard lock(_itemsLock);
    for (const CLGameRef& game : _items) {
      std::optional<platform::Data> archive = game->archivedData();
      // Writing the others alone would lose this record for good.
      if (!archive) {
        CLLog("%@ saveProfile error = %@", mProfilePath,
              platform::format("the record %@ could not be archived", game->productID()));
        return;
      }
      elements.push_back(std::move(*archive));
    }
  }
  elements.push_back(mProfileVers);
  std::string error;
  std::optional<platform::Data> data =
      platform::serializePropertyList(platform::Value(std::move(elements)), platform::PlistFormat::XML, &error);
  if (!data) {
    CLLog("%@ saveProfile error = %@", mProfilePath, error);
    return;
  }
  if (mKeepFileBeforeSave) {
    if (!setAsideUnreadFile()) return;
    mKeepFileBeforeSave = false;
  }
  if (!platform::writeFileAtomically(mProfilePath, *data, &error))
    CLLog("%@ saveProfile error = %@", mProfilePath, error);
}
