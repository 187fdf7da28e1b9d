#include "core/CLHelperRequests.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/CLProductIdentifier.h"
#include "core/NSFileManagerExtensions.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

namespace {

// The names in the folder, in byte order, so that passes act alike on every
// file system.
std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The request's dictionary. Only a plain file is read: a link is never
// followed and a special file (a pipe) never opened.
std::optional<platform::Dictionary> readRequest(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::optional<platform::Value> plist = platform::readPropertyListFile(path);
  if (!plist || !plist->dictionary()) return std::nullopt;
  return *plist->dictionary();
}

}  // namespace

std::string CLHelperRequestFileName(std::string_view type, std::string_view unique) {
  std::string name(type);
  name += '.';
  name += unique;
  name += '.';
  name += kRequestFileExtension;
  return name;
}

std::optional<std::string> CLHelperRequestTypeOfFileName(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.substr(dot + 1) != kRequestFileExtension) return std::nullopt;
  for (const char* type : {kRequestTypeDownload, kRequestTypeLocationURL}) {
    const std::string prefix = std::string(type) + ".";
    if (name.starts_with(prefix)) return std::string(type);
  }
  return std::nullopt;
}

std::string CLHelperRequestPageURL(const std::string& httpBase, const std::string& value) {
  return value.starts_with("/") ? httpBase + value : httpBase + "/" + value;
}

bool CLProcessHelperRequests(const std::string& folder, bool showDownloads, const std::string& httpBase,
                             const CLHelperRequestActions& actions) {
  bool showedDownloads = false;
  std::set<std::string> queued;
  std::set<std::string> shown;
  for (const std::string& name : entriesOf(folder)) {
    const std::string path = folder + "/" + name;
    CLLog("Processing %@", name);
    const std::optional<std::string> type = CLHelperRequestTypeOfFileName(name);
    std::optional<platform::Dictionary> request = type ? readRequest(path) : std::nullopt;
    if (request && *type == kRequestTypeDownload) {
      for (const auto& [productID, unused] : *request) {
        if (!CLIsProductIdentifier(productID)) {
          CLLog("A download request of the helper names no product ID; it is passed over");
          continue;
        }
        if (queued.insert(productID).second && actions.download) actions.download(productID);
      }
      if (showDownloads) {
        if (actions.showDownloads) actions.showDownloads();
        showedDownloads = true;
      }
    } else if (request && *type == kRequestTypeLocationURL && !request->empty()) {
      // The file holds one entry; its key takes no part.
      if (const std::string* value = request->begin()->second.string()) {
        const std::string url = CLHelperRequestPageURL(httpBase, *value);
        if (shown.insert(url).second && actions.showPage) actions.showPage(url);
      }
    }
    // Whatever the entry was, it goes; one that stays is read again next time.
    NSFileManagerExtensions::safeRemoveItemAtPath(path, folder);
  }
  return showedDownloads;
}
