#include "helper/HelperEndpoint.h"

#include <civetweb.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "core/CLProductIdentifier.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/URL.h"

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The served folder itself, or anything below it.
bool isInside(const std::string& path, const std::string& root) {
  return !root.empty() && (path == root || platform::isPathInside(path, root));
}

// The version comes from a file on disk; it is shown as text, never as markup.
std::string htmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The library's worker threads have small stacks; what the helper does for a
// request (property lists, bus calls, starting programs) runs on a thread with
// an ordinary stack, and the reply waits for it.
void onFullStack(const std::function<void()>& work) { std::thread(work).join(); }

void writeText(mg_connection* conn, const std::string& text) { mg_write(conn, text.data(), text.size()); }

}  // namespace

HelperEndpoint::HelperEndpoint(Config config, HelperEndpointDelegate* delegate)
    : config_(std::move(config)), delegate_(delegate) {}

HelperEndpoint::~HelperEndpoint() { stop(); }

bool HelperEndpoint::start() {
  static std::once_flag init;
  std::call_once(init, [] { mg_init_library(0); });
  realDocumentRoot_ = realPath(config_.documentRoot);
  realCgiRoot_ = realPath(config_.cgiRoot);
  // The served folders are given whole; the virtual pages and the cross-origin
  // lines are added by beginRequest. The library's own cross-origin answers, its
  // directory listings, CGI programs and server-side includes stay off.
  //
  // A browser opens connections ahead of need (six per host, and 127.0.0.1 and
  // localhost are two hosts) and each holds a worker while it says nothing.
  // With more workers than that, and a connection closed when no complete
  // request has come within a second, no page can hold up the store's calls.
  const char* options[] = {"listening_ports", config_.listeningAddress.c_str(),
                           "document_root", config_.documentRoot.c_str(),
                           "num_threads", "16",
                           "enable_directory_listing", "no",
                           "index_files", "index.html,index.htm",
                           "cgi_pattern", "",
                           "ssi_pattern", "",
                           "enable_keep_alive", "no",
                           "max_request_size", "16384",
                           "request_timeout_ms", "1000",
                           "access_control_allow_origin", "",
                           "access_control_allow_methods", "",
                           "access_control_allow_headers", "",
                           "authentication_domain", "Varnholt Helper",
                           nullptr};
  mg_callbacks callbacks{};
  callbacks.begin_request = &HelperEndpoint::beginRequest;
  callbacks.http_error = &HelperEndpoint::httpError;
  callbacks.log_message = [](const mg_connection*, const char*) { return 1; };
  // Requests are answered only once the port is known; until then every Host
  // is refused.
  context_ = mg_start(&callbacks, this, options);
  if (!context_) return false;
  mg_server_port ports[1] = {};
  if (mg_get_server_ports(context_, 1, ports) < 1) {
    stop();
    return false;
  }
  port_ = ports[0].port;
  // Pages of other sites that a hostile name server points at 127.0.0.1 send
  // their own name as Host; only the loopback names are answered.
  std::string port = std::to_string(port_);
  std::lock_guard lock(hostsMutex_);
  allowedHosts_ = {"127.0.0.1:" + port, "localhost:" + port};
  return true;
}

void HelperEndpoint::stop() {
  if (context_) mg_stop(context_);
  context_ = nullptr;
  port_ = 0;
}

int HelperEndpoint::beginRequest(mg_connection* conn) {
  auto* self = static_cast<HelperEndpoint*>(mg_get_request_info(conn)->user_data);
  return self->handleRequest(conn);
}

int HelperEndpoint::httpError(mg_connection* conn, int status, const char*) {
  sendError(conn, status);
  return 0;
}

void HelperEndpoint::sendError(mg_connection* conn, int code) {
  mg_printf(conn, "HTTP/1.1 %d XX\r\nConntection: close\r\n\r\n", code);
  mg_printf(conn, "Error: [%d]", code);
}

bool HelperEndpoint::hostIsLoopback(const mg_connection* conn) const {
  const char* host = mg_get_header(conn, "Host");
  if (!host) return false;
  std::string h = lower(host);
  std::lock_guard lock(hostsMutex_);
  return std::find(allowedHosts_.begin(), allowedHosts_.end(), h) != allowedHosts_.end();
}

bool HelperEndpoint::checkConnForAllowedOrigin(const mg_connection* conn, std::string* origin) const {
  const char* value = mg_get_header(conn, "Origin");
  if (origin) *origin = value ? value : "";
  if (!value) return false;
  // Judged whole: a longer text never passes by its first characters.
  if (std::strlen(value) > 63) return false;
  std::optional<platform::URL> url = platform::URL::parse(value);
  return url && url->isOrigin() && platform::isStoreHost(*url);
}

std::string HelperEndpoint::corsLines(const mg_connection* conn, bool* allowed, std::string* origin) const {
  *allowed = checkConnForAllowedOrigin(conn, origin);
  std::string lines;
  // The echoed origin equals an allowed one, so it holds no line breaks.
  if (*allowed) lines += "Access-Control-Allow-Origin: " + *origin + "\r\n";
  lines += "Access-Control-Max-Age: 3628800\r\nAccess-Control-Allow-Methods: GET, POST\r\n";
  return lines;
}

void HelperEndpoint::sendSuccess(mg_connection* conn, const std::string& origin, bool allowed, const std::string& body) {
  std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  if (allowed) head += "Access-Control-Allow-Origin: " + origin + "\r\n";
  head += "Access-Control-Max-Age: 3628800\r\nAccess-Control-Allow-Methods: GET, POST\r\n";
  head += "Content-Type: text/html; charset=utf-8\r\n\r\n";
  writeText(conn, head + body);
}

int HelperEndpoint::handleRequest(mg_connection* conn) {
  const mg_request_info* ri = mg_get_request_info(conn);
  const std::string method = ri->request_method ? ri->request_method : "";
  // PUT and DELETE get the library's authentication challenge, CONNECT its
  // refusal; preflights and every other method are refused here.
  if (method == "PUT" || method == "DELETE" || method == "CONNECT") return 0;
  if (method != "GET" && method != "POST" && method != "HEAD") {
    sendError(conn, 400);
    return 400;
  }
  if (!hostIsLoopback(conn)) {
    sendError(conn, 403);
    return 403;
  }
  // The library's cleaned path: decoded, without "." and ".." segments.
  if (!ri->local_uri || ri->local_uri[0] != '/') {
    sendError(conn, 400);
    return 400;
  }
  std::string uri = ri->local_uri;
  if (uri.find("/../") != std::string::npos || uri.ends_with("/..")) {
    sendError(conn, 400);
    return 400;
  }
  std::string path = uri.starts_with("/cgi") ? config_.cgiRoot + uri.substr(4) : config_.documentRoot + uri;

  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    // Whatever exists must really lie in one of the two folders (no link out).
    std::string real = realPath(path);
    if (!isInside(real, realDocumentRoot_) && !isInside(real, realCgiRoot_)) {
      sendError(conn, 404);
      return 404;
    }
    bool allowed = false;
    std::string origin;
    std::string cors = corsLines(conn, &allowed, &origin);
    if (serveExisting(conn, real, cors)) return 200;
    sendError(conn, 403);
    return 403;
  }
  if (handleURL(conn, path)) return 200;
  sendError(conn, 404);
  return 404;
}

bool HelperEndpoint::serveExisting(mg_connection* conn, const std::string& path, const std::string& cors) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  std::string file = path;
  if (S_ISDIR(st.st_mode)) {
    file.clear();
    for (const char* index : {"index.html", "index.htm"}) {
      std::string candidate = path + "/" + index;
      struct stat is {};
      if (stat(candidate.c_str(), &is) == 0 && S_ISREG(is.st_mode) && isInside(realPath(candidate), path)) {
        file = candidate;
        break;
      }
    }
    if (file.empty()) return false;  // no listing of folders
  } else if (!S_ISREG(st.st_mode)) {
    return false;
  }
  mg_send_mime_file2(conn, file.c_str(), nullptr, cors.c_str());
  return true;
}

std::vector<std::string> HelperEndpoint::productListFromQuery(const std::string& rawQuery) {
  std::vector<std::string> list;
  bool found = false;
  size_t start = 0;
  while (start <= rawQuery.size()) {
    size_t end = rawQuery.find('&', start);
    if (end == std::string::npos) end = rawQuery.size();
    std::string part = rawQuery.substr(start, end - start);
    if (part.starts_with("pid=")) {
      // A later "pid=" replaces an earlier one.
      found = true;
      list.clear();
      std::string rest = part.substr(4);
      size_t s = 0;
      while (true) {
        size_t e = rest.find("%2C", s);
        list.push_back(rest.substr(s, e == std::string::npos ? std::string::npos : e - s));
        if (e == std::string::npos) break;
        s = e + 3;
      }
    }
    start = end + 1;
  }
  if (!found) list.clear();
  return list;
}

bool HelperEndpoint::isProductIdentifier(const std::string& id) { return CLIsProductIdentifier(id); }

bool HelperEndpoint::handleURL(mg_connection* conn, const std::string& path) {
  if (!conn || path.empty()) return false;
  std::string origin;
  const bool allowed = checkConnForAllowedOrigin(conn, &origin);
  const mg_request_info* ri = mg_get_request_info(conn);

  if (path.ends_with("launch.html")) {
    if (allowed) onFullStack([this] { delegate_->launchAndNotifyClient(); });
    sendSuccess(conn, origin, allowed, "");
    return true;
  }
  if (path.ends_with("installgame.html")) {
    if (!ri->query_string) return false;
    std::vector<std::string> ids = productListFromQuery(ri->query_string);
    if (ids.empty()) return false;
    // Only store identifiers travel on to the client; any other text refuses
    // the whole request.
    for (const auto& id : ids) {
      if (!isProductIdentifier(id)) {
        CLLog("handleURL: refused installgame.html with a product ID that is not an identifier");
        sendError(conn, 400);
        return true;
      }
    }
    platform::Dictionary products;
    for (const auto& id : ids) products.set(id, "");
    // A request that never reached the client is not reported as queued.
    bool handedOver = false;
    if (allowed) onFullStack([&] { handedOver = delegate_->requestDownloads(products); });
    sendSuccess(conn, origin, allowed, handedOver ? "AOK" : "ERR");
    return true;
  }
  if (path.ends_with("version.html")) {
    std::optional<std::string> version;
    onFullStack([&] { version = delegate_->watchedAppVersion(); });
    std::string body = "<html><head><title>Version</title><style>th {text-align: left;}</style></head><body><h1>";
    body += version ? htmlEscaped(*version) : "Unknown";
    body += "</h1></body></html>";
    sendSuccess(conn, origin, allowed, body);
    return true;
  }
  if (path.ends_with("quit.html")) {
    if (allowed) onFullStack([this] { delegate_->quitFromEndpoint(); });
    return false;
  }
  return false;
}
