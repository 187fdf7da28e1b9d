#include "platform/StoreSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

namespace {

class StoreSettingsTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    for (const char* v : kVariables) environment.unset(v);
  }
  void TearDown() override {
    environment.restore();
    platform::UserDefaults::resetStandardUserDefaults();
    TempHomeTest::TearDown();
  }
  static constexpr const char* kVariables[] = {"VARNHOLT_STORE_URL", "VARNHOLT_STORE_HTTP_URL",
                                               "VARNHOLT_STORE_DOMAIN", "VARNHOLT_CA_FILE"};
  testsupport::ScopedEnvironment environment;
};

TEST_F(StoreSettingsTest, EnvironmentThenDefaultsThenBuiltIn) {
  EXPECT_EQ(platform::storeHTTPSBase(), VH_STORE_HTTPS_BASE);
  EXPECT_EQ(platform::storeHTTPBase(), VH_STORE_HTTP_BASE);
  EXPECT_EQ(platform::storeDomain(), VH_STORE_DOMAIN);
  EXPECT_EQ(platform::extraCAFile(), "");

  auto& defaults = platform::UserDefaults::standardUserDefaults();
  defaults.setString("https://defaults.example/", platform::kStoreHTTPSBaseKey);
  defaults.setString("http://defaults.example", platform::kStoreHTTPBaseKey);
  defaults.setString("defaults.example", platform::kStoreDomainKey);
  defaults.setString("/etc/defaults-ca.pem", platform::kStoreCAFileKey);
  EXPECT_EQ(platform::storeHTTPSBase(), "https://defaults.example");  // no trailing "/"
  EXPECT_EQ(platform::storeHTTPBase(), "http://defaults.example");
  EXPECT_EQ(platform::storeDomain(), "defaults.example");
  EXPECT_EQ(platform::extraCAFile(), "/etc/defaults-ca.pem");

  environment.set("VARNHOLT_STORE_URL", "https://127.0.0.1:4443");
  environment.set("VARNHOLT_STORE_HTTP_URL", "http://127.0.0.1:8080/");
  environment.set("VARNHOLT_STORE_DOMAIN", "127.0.0.1");
  environment.set("VARNHOLT_CA_FILE", "");  // empty counts as unset
  EXPECT_EQ(platform::storeHTTPSBase(), "https://127.0.0.1:4443");
  EXPECT_EQ(platform::storeHTTPBase(), "http://127.0.0.1:8080");
  EXPECT_EQ(platform::storeDomain(), "127.0.0.1");
  EXPECT_EQ(platform::extraCAFile(), "/etc/defaults-ca.pem");
}

}  // namespace
