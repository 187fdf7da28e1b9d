#include "platform/URL.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

class StoreHostTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    environment.set("VARNHOLT_STORE_URL", "https://www.store.test");
    environment.set("VARNHOLT_STORE_HTTP_URL", "http://www.store.test");
    environment.set("VARNHOLT_STORE_DOMAIN", "store.test");
  }
  void TearDown() override {
    environment.restore();
    TempHomeTest::TearDown();
  }
  testsupport::ScopedEnvironment environment;
};

TEST(URL, ReadsItsPartsOnceInLowerCase) {
  auto u = platform::URL::parse("HTTPS://Cdn.Store.TEST:8443/dl/Game%20Demo.dmg?sig=A#x");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme(), "https");
  EXPECT_EQ(u->host(), "cdn.store.test");
  EXPECT_EQ(u->port(), 8443);
  EXPECT_EQ(u->path(), "/dl/Game%20Demo.dmg");
  EXPECT_FALSE(u->isOrigin());
  EXPECT_EQ(platform::URL::parse("http://store.test")->port(), 80);
  EXPECT_TRUE(platform::URL::parse("http://store.test")->isOrigin());
  EXPECT_EQ(platform::URL::parse("https://[::1]:4443/")->host(), "::1");
  for (const char* bad : {"", "not a url", "/dl/Game.dmg", "file:///etc/passwd", "https://evil.test%2f.store.test/",
                          "https://evil.test\\.store.test/", "https:///dl/Game.dmg"})
    EXPECT_FALSE(platform::URL::parse(bad)) << bad;
}

TEST_F(StoreHostTest, OneRuleForEveryStoreDecision) {
  const std::pair<const char*, bool> cases[] = {
      // The two base addresses, and hosts within the domain on their own port.
      {"https://www.store.test/api_clientapp/xapi.php", true},
      {"http://www.store.test/images_boxshots/1.png", true},
      {"https://store.test/", true},
      {"https://cdn.store.test/dl/Game.dmg", true},
      {"https://a.b.store.test", true},
      // Upper case is the same host.
      {"HTTPS://WWW.STORE.TEST/", true},
      {"https://CDN.Store.Test/dl/x", true},
      // Ports: the scheme's own, written or not, else only the base's.
      {"https://www.store.test:443/", true},
      {"http://cdn.store.test:80/", true},
      {"https://www.store.test:8443/", false},
      {"https://cdn.store.test:8080/", false},
      {"http://www.store.test:443/", false},
      // Look-alikes.
      {"https://evilstore.test/", false},
      {"https://store.test.evil.test/", false},
      {"https://www.store.test.evil.test/", false},
      {"https://store.test./", false},
      {"https://elsewhere.test/?u=https://www.store.test/", false},
      {"https://elsewhere.test/www.store.test/dl/", false},
      // A user name or password in the address: never the store.
      {"https://www.store.test@evil.test/", false},
      {"https://evil.test@www.store.test/", false},
      {"https://user:pass@cdn.store.test/", false},
      // Other schemes and text that is no URL.
      {"ftp://www.store.test/", false},
      {"file:///www.store.test/", false},
      {"www.store.test", false},
      {"", false},
  };
  for (const auto& [url, store] : cases) EXPECT_EQ(platform::isStoreHost(url), store) << url;
}

TEST_F(StoreHostTest, TheLocalStoreIsItsOwnOriginsOnly) {
  environment.set("VARNHOLT_STORE_URL", "https://127.0.0.1:4443");
  environment.set("VARNHOLT_STORE_HTTP_URL", "http://127.0.0.1:8080");
  environment.set("VARNHOLT_STORE_DOMAIN", "127.0.0.1");
  const std::pair<const char*, bool> cases[] = {
      {"https://127.0.0.1:4443/x", true},  {"http://127.0.0.1:8080/x", true},  {"https://127.0.0.1:8080/", false},
      {"http://127.0.0.1:4443/", false},   {"https://127.0.0.1:9999/", false}, {"https://localhost:4443/", false},
  };
  for (const auto& [url, store] : cases) EXPECT_EQ(platform::isStoreHost(url), store) << url;
}

TEST(URL, HostWithinDomainOnlyAtADot) {
  EXPECT_TRUE(platform::hostWithinDomain("a.b.example", "b.example"));
  EXPECT_TRUE(platform::hostWithinDomain("B.Example", ".b.example"));
  EXPECT_FALSE(platform::hostWithinDomain("evilb.example", "b.example"));
  EXPECT_FALSE(platform::hostWithinDomain("b.example", ""));
  EXPECT_FALSE(platform::hostWithinDomain("", "b.example"));
}

}  // namespace
