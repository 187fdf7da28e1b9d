// Tests of the client's store services against the local store: a temporary
// home, the store running with the demo catalogue, the client pointed at it,
// online, with its User-Agent and no cookies.
#pragma once

#include <libsoup/soup.h>

#include <cstdlib>

#include "core/CLConfigurationManager.h"
#include "core/CLGlobals.h"
#include "core/CLURLResponse.h"
#include "core/XAPISessions.h"
#include "platform/CookieStorage.h"
#include "platform/StoreSession.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

class StoreClientTest : public TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    CLConfigurationManager::resetDefaultManager();
    std::string error;
    ASSERT_TRUE(store.start(&error)) << error;
    storeEnvironment = store.exportClientEnvironment();
    gOnline = true;
    platform::StoreSession::setUserAgent("VarnholtApp/2.4.50 (dGVzdA==)");
    platform::CookieStorage::shared().deleteAllCookies();
  }
  void TearDown() override {
    gOnline = false;
    platform::CookieStorage::shared().deleteAllCookies();
    store.stop();
    // The next test in this process talks to the addresses it had before.
    storeEnvironment.restore();
    CLConfigurationManager::resetDefaultManager();
    TempHomeTest::TearDown();
  }
  // A store page fetched on the store session, as a page's answer arrives.
  CLURLResponse storeGet(const std::string& path) {
    SoupMessage* m = soup_message_new("GET", (store.httpsBase() + path).c_str());
    XAPIPrepareMessage(m);
    GBytes* body = soup_session_send_and_read(XAPIStoreSession(), m, nullptr, nullptr);
    CLURLResponse r = CLURLResponse::fromSoupMessage(m);
    if (body) g_bytes_unref(body);
    g_object_unref(m);
    return r;
  }

  teststore::StoreServer store{teststore::StoreServer::Options{VH_TEST_STORE_CATALOGUE, ""}};
  ScopedEnvironment storeEnvironment;
};

}  // namespace testsupport
