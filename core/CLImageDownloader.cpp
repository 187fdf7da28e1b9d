#include "core/CLImageDownloader.h"

#include <glib.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/CLConfigurationManager.h"
#include "platform/Assert.h"
#include "platform/FileUtil.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/StoreSettings.h"

namespace {

struct InFlight {
  std::mutex lock;
  std::vector<std::string> names;
  // Names whose download failed in this run. Kept in memory only: a passing
  // outage must not leave a box shot missing for good.
  std::set<std::string> failed;
};

InFlight& inFlight() {
  static InFlight* list = new InFlight();
  return *list;
}

}  // namespace

std::string CLImageDownloader::boxshotURL(const std::string& name) {
  char* e = g_uri_escape_string(name.c_str(), nullptr, FALSE);
  std::string url = platform::format("%@/images_boxshots/%@", platform::storeHTTPBase(), e ? e : "");
  g_free(e);
  return url;
}

std::string CLImageDownloader::monochromeImageName(const std::string& name) {
  std::string base = name;
  if (auto dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  return base + "_m.png";
}

bool CLImageDownloader::isInFlight(const std::string& name) {
  InFlight& f = inFlight();
  std::lock_guard<std::mutex> g(f.lock);
  return std::find(f.names.begin(), f.names.end(), name) != f.names.end();
}

void CLImageDownloader::forgetFailures() {
  InFlight& f = inFlight();
  std::lock_guard<std::mutex> g(f.lock);
  f.failed.clear();
}

NSImageEx::ImageRef CLImageDownloader::requestImageNamed(const std::string& name, Redraw controlView) {
  CL_ASSERT_MAIN_THREAD();
  NSImageEx::ImageRef placeholder = NSImageEx::resourceImageNamed("tbl_boxshot_missing");
  if (!platform::isSafeFileNameComponent(name)) {
    CLLog("CLImageDownloader refuses the box-shot name %@", name);
    return placeholder;
  }
  {
    InFlight& f = inFlight();
    std::lock_guard<std::mutex> g(f.lock);
    if (f.failed.count(name) || std::find(f.names.begin(), f.names.end(), name) != f.names.end())
      return placeholder;
  }
  std::shared_ptr<CLImageDownloader> d(new CLImageDownloader(name, std::move(controlView)));
  std::weak_ptr<CLImageDownloader> weak = d;
  d->fetch_ = CLImageFetch::start(boxshotURL(name), [weak](const CLImageFetch::Result& r) {
    if (auto self = weak.lock()) self->finished(r);
  });
  if (d->fetch_) d->self_ = d;  // lives until its fetch ends; otherwise leaves the list again now
  return placeholder;
}

CLImageDownloader::CLImageDownloader(std::string name, Redraw redraw)
    : mImageName(std::move(name)), mControlView(std::move(redraw)) {
  InFlight& f = inFlight();
  std::lock_guard<std::mutex> g(f.lock);
  f.names.push_back(mImageName);
}

CLImageDownloader::~CLImageDownloader() {
  InFlight& f = inFlight();
  std::lock_guard<std::mutex> g(f.lock);
  if (auto it = std::find(f.names.begin(), f.names.end(), mImageName); it != f.names.end()) f.names.erase(it);
}

void CLImageDownloader::failed(const std::string& why) {
  CLLog("CLImageDownloader failed to download %@ with error: %@", mImageName, why);
  InFlight& f = inFlight();
  std::lock_guard<std::mutex> g(f.lock);
  f.failed.insert(mImageName);
}

void CLImageDownloader::finished(const CLImageFetch::Result& r) {
  auto keep = std::move(self_);
  if (!r.ok) {
    failed(r.error.localizedDescription);
    return;
  }
  if (r.status < 200 || r.status > 299) {
    failed(platform::format("HTTP status %d", r.status));
    return;
  }
  mImageDownloadData = r.body;
  // Only a body that makes an image is kept: an error page is no box shot.
  NSImageEx::ImageRef image = NSImageEx::Image::imageWithData(mImageDownloadData);
  if (!image) {
    failed("the response is not an image");
    return;
  }
  std::optional<std::string> cache = CLConfigurationManager::defaultManager()->imageCacheDirectory();
  std::string folder = cache.value_or("");
  if (folder.empty()) {
    failed("no image cache folder");
    return;
  }
  std::string error;
  if (!platform::writeFileAtomically(folder + "/" + mImageName, mImageDownloadData, &error)) {
    failed(error);
    return;
  }
  image->setName(mImageName);
  NSImageEx::ImageRef mono = NSImageEx::monochromeImageUsingSoftware(image);
  if (!mono) mono = NSImageEx::monochromeImageUsingHardware(image);
  if (std::optional<platform::Data> png = mono ? mono->pngData() : std::nullopt) {
    if (!platform::writeFileAtomically(folder + "/" + monochromeImageName(mImageName), *png, &error))
      CLLog("CLImageDownloader could not write the monochrome copy of %@: %@", mImageName, error);
  }
  if (mControlView) mControlView();
}
