#include "core/CLBoxshotCache.h"

#include <glib.h>

#include <deque>
#include <map>
#include <unordered_set>
#include <vector>

#include "platform/Assert.h"
#include "platform/ProcessState.h"

namespace {

struct Cache {
  std::vector<std::string> requests;
  std::unordered_set<std::string> seen;
  std::map<std::string, platform::Data> bodies;
  std::deque<std::string> bodyOrder;
  NSImageEx::ImageRef smallMissing;
  Cache() {
    requests.reserve(2000);
    seen.reserve(2000);
  }
};

Cache& cache() {
  static Cache* c = new Cache();
  return *c;
}

const platform::ProcessStateReset kReset([] { CLBoxshotCache::clear(); });

std::string lastPathComponent(const std::string& url) {
  std::string path = url;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri) {
    path = g_uri_get_path(uri);
    g_uri_unref(uri);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto slash = path.find_last_of('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  char* un = g_uri_unescape_string(last.c_str(), nullptr);
  if (un) {
    last = un;
    g_free(un);
  }
  return last;
}

}  // namespace

bool CLBoxshotCache::isSmallBoxshotURL(const std::string& url) {
  return url.find("images_boxshots") != std::string::npos && lastPathComponent(url).find("-S-") != std::string::npos;
}

void CLBoxshotCache::cacheRequest(const std::string& url) {
  CL_ASSERT_MAIN_THREAD();
  Cache& c = cache();
  if (c.seen.insert(url).second) c.requests.push_back(url);
}

void CLBoxshotCache::setResponseBody(const std::string& url, platform::Data body) {
  CL_ASSERT_MAIN_THREAD();
  Cache& c = cache();
  if (!c.seen.count(url)) return;
  if (c.bodies.find(url) == c.bodies.end()) {
    c.bodyOrder.push_back(url);
    while (c.bodyOrder.size() > kMaxBodies) {
      c.bodies.erase(c.bodyOrder.front());
      c.bodyOrder.pop_front();
    }
  }
  c.bodies[url] = std::move(body);
}

NSImageEx::ImageRef CLBoxshotCache::imageForBoxshotName(const std::string& name, bool substituteMissing) {
  CL_ASSERT_MAIN_THREAD();
  Cache& c = cache();
  for (const std::string& url : c.requests) {
    if (lastPathComponent(url) != name) continue;
    auto body = c.bodies.find(url);
    if (body == c.bodies.end() || body->second.empty()) continue;
    if (NSImageEx::ImageRef image = NSImageEx::Image::imageWithData(body->second)) return image;
  }
  if (!substituteMissing) return nullptr;
  if (!c.smallMissing) c.smallMissing = NSImageEx::resourceImageNamed("sb_boxshot_s_missing");
  return c.smallMissing;
}

platform::PageResourceWatch CLBoxshotCache::pageResourceWatch() {
  platform::PageResourceWatch watch;
  watch.wants = [](const std::string& url) {
    if (!isSmallBoxshotURL(url)) return false;
    cacheRequest(url);
    return true;
  };
  watch.received = [](const std::string& url, platform::Data body) { setResponseBody(url, std::move(body)); };
  return watch;
}

size_t CLBoxshotCache::requestCount() { return cache().requests.size(); }

void CLBoxshotCache::clear() {
  Cache& c = cache();
  c.requests.clear();
  c.seen.clear();
  c.bodies.clear();
  c.bodyOrder.clear();
}
