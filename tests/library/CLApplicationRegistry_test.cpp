// Finding applications by bundle identifier below the search roots: order of
// the roots and of the walk, the depth bound, what is never entered (bundles,
// hidden folders, links), exact identifiers, and the standard roots taken from
// the configuration manager.
#include "library/CLApplicationRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/library/ListTestSupport.h"

namespace fs = std::filesystem;
using CLApplicationRegistry::absolutePathForAppBundleWithIdentifier;

namespace {

class ApplicationRegistryTest : public listtest::ListTest {
 protected:
  void TearDown() override {
    CLApplicationRegistry::setSearchRoots(std::nullopt);
    ListTest::TearDown();
  }
  // <temp>/<folder>/<name>.app with that identifier.
  std::string app(const std::string& folder, const std::string& name, const std::string& identifier) {
    return testimages::makeGameBundle(tempPath(folder), {.name = name, .identifier = identifier});
  }
};

TEST_F(ApplicationRegistryTest, FirstApplicationOfTheRootsWithExactlyThatIdentifier) {
  CLApplicationRegistry::setSearchRoots(
      std::vector<std::string>{tempPath("absent"), tempPath("first") + "/", tempPath("second")});
  // The same identifier in both roots and twice in the first.
  app("second", "Order", "com.test.order");
  app("first/b", "Order", "com.test.order");
  app("first/a", "Order", "com.test.order");
  app("second", "Later", "com.test.later");
  app("first/1/2/3", "Deep", "com.test.deep4");
  app("first/1/2/3/4", "Deeper", "com.test.deep5");
  // Applications are not entered, so what lies inside one is not found.
  std::string outer = app("first", "Outer", "com.test.outer");
  testimages::makeGameBundle(outer + "/Contents", {.name = "Inner", .identifier = "com.test.inner"});
  app("first/.hidden", "Hidden", "com.test.hidden");
  // A folder named like an application without its program is passed over.
  std::string broken = app("first/a", "Broken", "com.test.noprogram");
  fs::remove(broken + "/Contents/MacOS/Broken");
  app("second", "Working", "com.test.noprogram");
  app("first", "Case", "com.test.case");
  // Links are never followed: neither a linked folder nor a linked bundle.
  std::string outside = app("outside", "Linked", "com.test.linked");
  fs::create_directory_symlink(tempPath("outside"), tempPath("first/link"));
  fs::create_directory_symlink(outside, tempPath("first/Alias.app"));

  struct Case {
    const char* identifier;
    const char* expected;  // below the temporary folder; "" for nothing
  } cases[] = {
      {"com.test.order", "first/a/Order.app"},
      {"com.test.later", "second/Later.app"},
      {"com.test.deep4", "first/1/2/3/Deep.app"},
      {"com.test.deep5", ""},
      {"com.test.outer", "first/Outer.app"},
      {"com.test.inner", ""},
      {"com.test.hidden", ""},
      {"com.test.noprogram", "second/Working.app"},
      {"com.test.case", "first/Case.app"},
      {"com.test.Case", ""},
      {"com.test", ""},
      {"com.test.linked", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    auto found = absolutePathForAppBundleWithIdentifier(c.identifier);
    if (*c.expected) {
      ASSERT_TRUE(found);
      EXPECT_EQ(*found, tempPath(c.expected));
    } else {
      EXPECT_FALSE(found) << *found;
    }
  }
}

TEST_F(ApplicationRegistryTest, StandardRootsAreTheInstallAndApplicationsFolders) {
  auto environment = CLConfigurationManager::standardEnvironment();
  environment.localApplications = tempPath("local", true);
  environment.userApplications = tempPath("user", true);
  environment.isAdministrator = [] { return false; };
  CLConfigurationManager::resetDefaultManager(environment);
  auto manager = CLConfigurationManager::defaultManager();
  const std::string games = *manager->gamesInstallDirectory();
  const std::string demos = *manager->demosInstallDirectory();
  EXPECT_EQ(CLApplicationRegistry::searchRoots(),
            (std::vector<std::string>{games, demos, tempPath("user"), tempPath("local")}));

  // The games folder lies inside the user's Applications folder and comes first.
  app("user/AAA", "Game", "com.test.standard");
  std::string installed = testimages::makeGameBundle(games + "/Game", {.name = "Game", .identifier = "com.test.standard"});
  EXPECT_EQ(absolutePathForAppBundleWithIdentifier("com.test.standard"), installed);
  std::string local = app("local/Tools", "Tool", "com.test.local");
  EXPECT_EQ(absolutePathForAppBundleWithIdentifier("com.test.local"), local);

  // Roots that are set replace the standard ones until they are cleared.
  CLApplicationRegistry::setSearchRoots(std::vector<std::string>{tempPath("local")});
  EXPECT_FALSE(absolutePathForAppBundleWithIdentifier("com.test.standard"));
  CLApplicationRegistry::setSearchRoots(std::nullopt);
  EXPECT_EQ(absolutePathForAppBundleWithIdentifier("com.test.standard"), installed);
}

}  // namespace
