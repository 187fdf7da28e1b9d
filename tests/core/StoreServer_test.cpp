// The local store's own behaviour that other tests rely on: its switches cut
// connections and slow replies as they say, file replies honour offsets, and
// the program prints the client's settings.
#include "tests/fixtures/store/StoreServer.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <fstream>

#include "platform/StoreSession.h"
#include "tests/support/TestSupport.h"

namespace {

struct Fetched {
  bool done = false;
  int status = 0;
  std::string body;
  std::string error;
};

// One GET over the client's store session (so TLS goes through the CA setting).
Fetched fetch(const std::string& url) {
  Fetched f;
  SoupMessage* msg = platform::StoreSession::newMessage("GET", url);
  soup_session_send_and_read_async(
      platform::StoreSession::shared(), msg, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* f = static_cast<Fetched*>(data);
        GError* error = nullptr;
        GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
        if (bytes) {
          gsize n = 0;
          const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &n));
          f->body.assign(p ? p : "", n);
          g_bytes_unref(bytes);
        } else {
          f->error = error->message;
          g_error_free(error);
        }
        f->done = true;
      },
      &f);
  testsupport::runMainLoopUntil([&] { return f.done; }, 15);
  f.status = static_cast<int>(soup_message_get_status(msg));
  g_object_unref(msg);
  return f;
}

class StoreServerTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_TRUE(store_.start());
    storeEnvironment_ = store_.exportClientEnvironment();
  }
  void TearDown() override {
    store_.stop();
    storeEnvironment_.restore();
    TempHomeTest::TearDown();
  }
  teststore::StoreServer store_;
  testsupport::ScopedEnvironment storeEnvironment_;
};

TEST_F(StoreServerTest, HandlersByLongestPrefixOverBothSchemes) {
  store_.addHandler("/a/", [](const teststore::Request& r) { return teststore::Reply::text("a " + r.path); });
  store_.addHandler("/a/b/", [](const teststore::Request& r) {
    return teststore::Reply::text("b " + r.queryParameters.at("x") + (r.https ? " https" : " http"));
  });
  EXPECT_EQ(fetch(store_.httpsBase() + "/a/z").body, "a /a/z");
  EXPECT_EQ(fetch(store_.httpsBase() + "/a/b/c?x=1%202").body, "b 1 2 https");
  EXPECT_EQ(fetch(store_.httpBase() + "/a/b/c?x=3").body, "b 3 http");
  EXPECT_EQ(fetch(store_.httpBase() + "/none").status, 404);
}

TEST_F(StoreServerTest, FileRepliesCutShortAndDroppedConnections) {
  std::string path = tempPath("file.bin");
  std::ofstream(path) << "0123456789";
  store_.addHandler("/file", [&](const teststore::Request& r) {
    teststore::Reply reply;
    reply.filePath = path;
    reply.fileOffset = 2;
    reply.fileLength = 5;
    if (r.queryParameters.count("cut")) reply.dropAfterBodyBytes = 3;
    return reply;
  });
  EXPECT_EQ(fetch(store_.httpsBase() + "/file").body, "23456");
  // The headers promise five bytes, three come, then the connection closes.
  // (libsoup hands over the short body without an error; the reader must
  // compare it with the Content-Length.)
  Fetched cut = fetch(store_.httpsBase() + "/file?cut=1");
  EXPECT_EQ(cut.body, "234");

  store_.switches().set(teststore::kSwitchDropConnections, 1);
  EXPECT_FALSE(fetch(store_.httpBase() + "/file").error.empty());
  EXPECT_EQ(fetch(store_.httpBase() + "/file").body, "23456");  // the switch was used up
  EXPECT_EQ(store_.requests().size(), 4u);
}

TEST_F(StoreServerTest, ProgramPrintsTheClientsSettings) {
  std::string program = testsupport::buildDir() + "/varnholt-store";
  const char* argv[] = {program.c_str(), "--catalogue", VH_TEST_STORE_CATALOGUE, nullptr};
  GError* error = nullptr;
  GSubprocess* p = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
  ASSERT_TRUE(p) << (error ? error->message : "");
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(p));
  std::map<std::string, std::string> settings;
  for (;;) {
    char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    if (!line) break;
    std::string s = line;
    g_free(line);
    if (s == "ready") break;
    if (auto eq = s.find('='); eq != std::string::npos) settings[s.substr(0, eq)] = s.substr(eq + 1);
  }
  ASSERT_EQ(settings.count("VARNHOLT_STORE_URL"), 1u);
  ASSERT_EQ(settings.count("VARNHOLT_CA_FILE"), 1u);
  // Its authority is trusted for its own address only.
  storeEnvironment_.set("VARNHOLT_STORE_URL", settings["VARNHOLT_STORE_URL"]);
  storeEnvironment_.set("VARNHOLT_CA_FILE", settings["VARNHOLT_CA_FILE"]);
  EXPECT_EQ(fetch(settings["VARNHOLT_STORE_URL"] + "/nothing-here").status, 404);
  g_subprocess_send_signal(p, SIGTERM);
  EXPECT_TRUE(g_subprocess_wait(p, nullptr, nullptr));
  EXPECT_TRUE(g_subprocess_get_if_exited(p));
  g_object_unref(out);
  g_object_unref(p);
}

}  // namespace
