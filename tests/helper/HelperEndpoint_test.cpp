#include "helper/HelperEndpoint.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/helper/HelperTestSupport.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using helpertest::get;
using helpertest::Reply;

namespace {

const std::string kHttps = "https://store.test";
const std::string kHttp = "http://store.test";
const std::string kErrorHead = "Conntection: close\r\n";

// Records what the endpoint asked the helper to do.
class RecordingDelegate : public HelperEndpointDelegate {
 public:
  std::optional<std::string> watchedAppPath() const override { return "/nowhere/Client.app"; }
  std::optional<std::string> watchedAppVersion() const override {
    std::lock_guard lock(mutex);
    return version;
  }
  bool requestDownloads(const platform::Dictionary& products) override {
    std::lock_guard lock(mutex);
    downloads.push_back(products);
    return true;
  }
  void launchAndNotifyClient() override {
    std::lock_guard lock(mutex);
    ++launches;
  }
  void quitFromEndpoint() override {
    std::lock_guard lock(mutex);
    ++quits;
  }
  mutable std::mutex mutex;
  std::optional<std::string> version;
  std::vector<platform::Dictionary> downloads;
  int launches = 0;
  int quits = 0;
};

class HelperEndpointTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    www_ = tempPath("www", true);
    fs::create_directories(www_ + "/vnt/folder");
    fs::create_directories(www_ + "/vnt/withindex");
    fs::create_directories(www_ + "/cgi");
    write(www_ + "/vnt/hello.txt", "hello file");
    write(www_ + "/vnt/withindex/index.html", "index page");
    write(www_ + "/cgi/tool.cgi", "#!/bin/sh\necho ran\n");
    write(tempPath("secret.txt"), "SECRET");
    fs::create_symlink(tempPath("secret.txt"), www_ + "/vnt/link.txt");
    // The store whose pages may act through the endpoint.
    environment_.set("VARNHOLT_STORE_URL", kHttps);
    environment_.set("VARNHOLT_STORE_HTTP_URL", kHttp);
    environment_.set("VARNHOLT_STORE_DOMAIN", "store.test");
    endpoint_ = std::make_unique<HelperEndpoint>(HelperEndpoint::Config{"127.0.0.1:0", www_ + "/vnt", www_ + "/cgi"},
                                                 &delegate_);
    ASSERT_TRUE(endpoint_->start());
    port_ = endpoint_->port();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    endpoint_.reset();
    environment_.restore();
    TempHomeTest::TearDown();
  }
  static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  std::string www_;
  int port_ = 0;
  RecordingDelegate delegate_;
  std::unique_ptr<HelperEndpoint> endpoint_;
  testsupport::ScopedEnvironment environment_;
};

std::string successHead(const std::string& origin) {
  std::string h = "Connection: close\r\n";
  if (!origin.empty()) h += "Access-Control-Allow-Origin: " + origin + "\r\n";
  return h + "Access-Control-Max-Age: 3628800\r\nAccess-Control-Allow-Methods: GET, POST\r\n"
             "Content-Type: text/html; charset=utf-8\r\n";
}

TEST_F(HelperEndpointTest, VirtualPagesFollowTheOriginRule) {
  const std::string longOrigin = kHttps + "/" + std::string(60, 'a');
  struct Case {
    std::string target, origin;
    std::string status;
    std::string echoed;  // the Access-Control-Allow-Origin value, empty for none
    std::string body;
    int launches, downloads, quits;
  };
  const std::vector<Case> cases = {
      {"/launch.html", kHttps, "HTTP/1.1 200 OK", kHttps, "", 1, 0, 0},
      {"/launch.html", "HTTPS://STORE.TEST", "HTTP/1.1 200 OK", "HTTPS://STORE.TEST", "", 1, 0, 0},
      {"/launch.html", kHttp, "HTTP/1.1 200 OK", kHttp, "", 1, 0, 0},
      {"/launch.html", "", "HTTP/1.1 200 OK", "", "", 0, 0, 0},
      {"/launch.html", "https://evil.test", "HTTP/1.1 200 OK", "", "", 0, 0, 0},
      {"/launch.html", "https://store.test.evil.test", "HTTP/1.1 200 OK", "", "", 0, 0, 0},
      {"/launch.html", "https://store.test:8443", "HTTP/1.1 200 OK", "", "", 0, 0, 0},
      {"/launch.html", "https://store.test:443", "HTTP/1.1 200 OK", "https://store.test:443", "", 1, 0, 0},
      {"/launch.html", "https://shop.store.test", "HTTP/1.1 200 OK", "https://shop.store.test", "", 1, 0, 0},
      {"/launch.html", "https://evilstore.test", "HTTP/1.1 200 OK", "", "", 0, 0, 0},
      {"/launch.html", "https://store.test/page", "HTTP/1.1 200 OK", "", "", 0, 0, 0},
      {"/launch.html", "https://evil.test@store.test", "HTTP/1.1 200 OK", "", "", 0, 0, 0},
      {"/launch.html", "ftp://store.test", "HTTP/1.1 200 OK", "", "", 0, 0, 0},
      {"/launch.html", "null", "HTTP/1.1 200 OK", "", "", 0, 0, 0},
      {"/launch.html", longOrigin, "HTTP/1.1 200 OK", "", "", 0, 0, 0},
      {"/relaunch.html", kHttps, "HTTP/1.1 200 OK", kHttps, "", 1, 0, 0},
      {"/cgi/launch.html", kHttps, "HTTP/1.1 200 OK", kHttps, "", 1, 0, 0},
      {"/installgame.html?pid=12%2C34%2C34", kHttps, "HTTP/1.1 200 OK", kHttps, "AOK", 0, 1, 0},
      {"/installgame.html?pid=12", "https://evil.test", "HTTP/1.1 200 OK", "", "ERR", 0, 0, 0},
      {"/installgame.html?pid=12", "", "HTTP/1.1 200 OK", "", "ERR", 0, 0, 0},
      {"/installgame.html", kHttps, "HTTP/1.1 404 XX", "", "Error: [404]", 0, 0, 0},
      {"/installgame.html?game=12", kHttps, "HTTP/1.1 404 XX", "", "Error: [404]", 0, 0, 0},
      {"/version.html", "", "HTTP/1.1 200 OK", "", "", 0, 0, 0},
      {"/version.html", kHttps, "HTTP/1.1 200 OK", kHttps, "", 0, 0, 0},
      {"/quit.html", "https://evil.test", "HTTP/1.1 404 XX", "", "Error: [404]", 0, 0, 0},
      {"/quit.html", kHttps, "HTTP/1.1 404 XX", "", "Error: [404]", 0, 0, 1},
      {"/missing.html", kHttps, "HTTP/1.1 404 XX", "", "Error: [404]", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " from " + c.origin);
    int launches0 = delegate_.launches, quits0 = delegate_.quits;
    size_t downloads0 = delegate_.downloads.size();
    Reply r = get(port_, c.target, c.origin);
    EXPECT_EQ(r.statusLine, c.status);
    if (c.status == "HTTP/1.1 200 OK") {
      EXPECT_EQ(r.headers, successHead(c.echoed));
      if (!c.target.starts_with("/version")) {
        EXPECT_EQ(r.body, c.body);
      }
    } else {
      EXPECT_EQ(r.headers, kErrorHead);
      EXPECT_EQ(r.body, c.body);
    }
    EXPECT_EQ(delegate_.launches - launches0, c.launches);
    EXPECT_EQ(delegate_.downloads.size() - downloads0, size_t(c.downloads));
    EXPECT_EQ(delegate_.quits - quits0, c.quits);
  }
  ASSERT_FALSE(delegate_.downloads.empty());
  EXPECT_EQ(delegate_.downloads[0], (platform::Dictionary{{"12", ""}, {"34", ""}}));
}

TEST_F(HelperEndpointTest, VersionPageShowsTheClientVersionOrUnknown) {
  EXPECT_EQ(get(port_, "/version.html").body,
            "<html><head><title>Version</title><style>th {text-align: left;}</style></head><body><h1>Unknown</h1>"
            "</body></html>");
  delegate_.version = "2.4.50";
  EXPECT_NE(get(port_, "/version.html").body.find("<h1>2.4.50</h1>"), std::string::npos);
  delegate_.version = "<b>1</b>";
  EXPECT_NE(get(port_, "/version.html").body.find("<h1>&lt;b&gt;1&lt;/b&gt;</h1>"), std::string::npos);
  // A file of that name in the web folder hides the virtual page.
  write(www_ + "/vnt/version.html", "the file");
  Reply r = get(port_, "/version.html", kHttps);
  EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.body, "the file");
}

TEST_F(HelperEndpointTest, ProductListsAreIdentifiersOnly) {
  struct Case {
    std::string query;
    std::string status;
    platform::Dictionary products;  // empty: nothing requested
  };
  const std::vector<Case> cases = {
      {"pid=7", "HTTP/1.1 200 OK", {{"7", ""}}},
      {"x=1&pid=1%2C2&y=2", "HTTP/1.1 200 OK", {{"1", ""}, {"2", ""}}},
      {"pid=1&pid=99", "HTTP/1.1 200 OK", {{"99", ""}}},
      {"pid=abc-DEF_9", "HTTP/1.1 200 OK", {{"abc-DEF_9", ""}}},
      {"pid=12,34", "HTTP/1.1 400 XX", {}},
      {"pid=12%2c34", "HTTP/1.1 400 XX", {}},
      {"pid=", "HTTP/1.1 400 XX", {}},
      {"pid=1%2C%2C2", "HTTP/1.1 400 XX", {}},
      {"pid=..%2F..%2Fetc", "HTTP/1.1 400 XX", {}},
      {"pid=%25s%25n", "HTTP/1.1 400 XX", {}},
      {"pid=1%00", "HTTP/1.1 400 XX", {}},
      {"pid=<script>", "HTTP/1.1 400 XX", {}},
      {"pid=" + std::string(65, '1'), "HTTP/1.1 400 XX", {}},
      {"pid=1%2C" + std::string(65, '2'), "HTTP/1.1 400 XX", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    size_t before = delegate_.downloads.size();
    Reply r = get(port_, "/installgame.html?" + c.query, kHttps);
    EXPECT_EQ(r.statusLine, c.status);
    if (c.products.empty()) {
      EXPECT_EQ(delegate_.downloads.size(), before);
      EXPECT_EQ(r.headers, kErrorHead);
    } else {
      ASSERT_EQ(delegate_.downloads.size(), before + 1);
      EXPECT_EQ(delegate_.downloads.back(), c.products);
      EXPECT_EQ(r.body, "AOK");
    }
  }
}

TEST_F(HelperEndpointTest, FilesAreServedFromTheTwoFoldersOnly) {
  Reply file = get(port_, "/hello.txt", kHttps);
  EXPECT_EQ(file.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(file.body, "hello file");
  EXPECT_TRUE(file.hasHeader("Access-Control-Allow-Origin: " + kHttps));
  EXPECT_TRUE(file.hasHeader("Access-Control-Max-Age: 3628800"));
  EXPECT_TRUE(file.hasHeader("Access-Control-Allow-Methods: GET, POST"));
  Reply other = get(port_, "/hello.txt", "https://evil.test");
  EXPECT_EQ(other.body, "hello file");
  EXPECT_EQ(other.headers.find("Access-Control-Allow-Origin"), std::string::npos);

  EXPECT_EQ(get(port_, "/withindex/").body, "index page");
  EXPECT_EQ(get(port_, "/folder/").statusLine, "HTTP/1.1 403 XX");
  // CGI is off: a program in the CGI folder is never run.
  Reply cgi = get(port_, "/cgi/tool.cgi");
  EXPECT_EQ(cgi.body.find("ran\n"), cgi.body.find("echo ran") + 5);

  for (const std::string target :
       {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E/%2E%2E/secret.txt", "/cgi/../../secret.txt",
        "/cgi/%2e%2e/%2e%2e/%2e%2e/secret.txt", "/..%2fsecret.txt", "/..%5csecret.txt", "//../secret.txt",
        "/link.txt", "/cgi/..%2f..%2fsecret.txt", "/%00/../secret.txt"}) {
    SCOPED_TRACE(target);
    Reply r = get(port_, target);
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos);
    EXPECT_NE(r.statusLine, "HTTP/1.1 200 OK");
  }
}

TEST_F(HelperEndpointTest, MethodsHostsAndMalformedRequests) {
  // Preflights and other methods are refused; nothing answers them with CORS.
  for (const std::string method : {"OPTIONS", "PROPFIND", "MKCOL", "TRACE", "PATCH"}) {
    SCOPED_TRACE(method);
    Reply r = get(port_, "/launch.html", kHttps, method);
    EXPECT_EQ(r.statusLine, "HTTP/1.1 400 XX");
    EXPECT_EQ(r.headers.find("Access-Control"), std::string::npos);
  }
  EXPECT_EQ(delegate_.launches, 0);
  EXPECT_EQ(get(port_, "/launch.html", kHttps, "POST").statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(get(port_, "/hello.txt", kHttps, "HEAD").statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(delegate_.launches, 1);
  EXPECT_EQ(get(port_, "/hello.txt", "", "PUT").statusLine.substr(0, 12), "HTTP/1.1 401");

  const std::string port = std::to_string(port_);
  struct HostCase {
    std::string hostLine;  // "" for none
    bool answered;
  };
  for (const auto& c : std::vector<HostCase>{{"Host: 127.0.0.1:" + port, true},
                                             {"Host: LOCALHOST:" + port, true},
                                             {"Host: rebound.evil.test:" + port, false},
                                             {"Host: 127.0.0.1", false},
                                             {"Host: 127.0.0.1:1" + port, false},
                                             {"", false}}) {
    SCOPED_TRACE(c.hostLine);
    int before = delegate_.launches;
    std::string req = "GET /launch.html HTTP/1.1\r\n";
    if (!c.hostLine.empty()) req += c.hostLine + "\r\n";
    Reply r = helpertest::rawRequest(port_, req + "Origin: " + kHttps + "\r\n\r\n");
    EXPECT_EQ(r.statusLine, c.answered ? "HTTP/1.1 200 OK" : "HTTP/1.1 403 XX");
    EXPECT_EQ(delegate_.launches - before, c.answered ? 1 : 0);
    if (!c.answered) {
      EXPECT_EQ(r.raw, "HTTP/1.1 403 XX\r\nConntection: close\r\n\r\nError: [403]");
    }
  }

  // An absolute-form target, garbage and an oversized request never act.
  const int launches = delegate_.launches;
  EXPECT_NE(helpertest::rawRequest(port_, "GET http://127.0.0.1:" + port + "/launch.html HTTP/1.1\r\nHost: 127.0.0.1:" +
                                              port + "\r\nOrigin: " + kHttps + "\r\n\r\n")
                .statusLine,
            "HTTP/1.1 200 OK");
  EXPECT_NE(helpertest::rawRequest(port_, "\x01\x02 garbage\r\n\r\n").statusLine, "HTTP/1.1 200 OK");
  std::string big = "GET /launch.html HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nOrigin: " + kHttps +
                    "\r\nX-Pad: " + std::string(20000, 'a') + "\r\n\r\n";
  EXPECT_NE(helpertest::rawRequest(port_, big).statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(delegate_.launches, launches);
}

TEST_F(HelperEndpointTest, ASecondEndpointOnTheSamePortDoesNotStart) {
  RecordingDelegate other;
  HelperEndpoint second({"127.0.0.1:" + std::to_string(port_), www_ + "/vnt", www_ + "/cgi"}, &other);
  EXPECT_FALSE(second.start());
  EXPECT_EQ(get(port_, "/hello.txt").body, "hello file");
}

}  // namespace

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_F(HelperEndpointTest, IdleConnectionsNeitherStarveCallsNorStayOpen) {
  delegate_.version = "2.4.50";
  std::vector<int> idle;
  // Opened and never used, as a browser's preconnects are.
  for (int i = 0; i < 6; ++i) idle.push_back(helpertest::connectLoopback(port_));
  for (int fd : idle) ASSERT_GE(fd, 0);

  // A real call is answered at once while the six sit there (the bound is
  // generous: the point is that it does not wait for them to time out).
  auto start = std::chrono::steady_clock::now();
  Reply r = get(port_, "/version.html", kHttps);
  EXPECT_LT(secondsSince(start), 1.0);
  EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
  EXPECT_NE(r.body.find("<h1>2.4.50</h1>"), std::string::npos);

  // Each idle connection is closed by the endpoint after about a second.
  for (int fd : idle) {
    char c;
    EXPECT_LE(recv(fd, &c, 1, 0), 0);
    close(fd);
  }
  EXPECT_LT(secondsSince(start), 5.0);
}
