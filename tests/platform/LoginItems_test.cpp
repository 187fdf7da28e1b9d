#include "platform/LoginItems.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class LoginItemsTest : public testsupport::TempHomeTest {
 protected:
  // A bundle whose Info.plist names its program.
  std::string makeBundle(const std::string& folder, const std::string& name) {
    std::string bundle = tempPath(folder, true) + "/" + name + ".app";
    fs::create_directories(bundle + "/Contents/MacOS");
    platform::writePropertyListFile(platform::Value(platform::Dictionary{{"CFBundleExecutable", name}}),
                                    bundle + "/Contents/Info.plist");
    return bundle;
  }
};

std::vector<std::string> execArgv(const std::string& file) {
  GKeyFile* kf = g_key_file_new();
  std::vector<std::string> out;
  if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr);
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
      for (gchar** a = argv; *a; ++a) out.push_back(*a);
      g_strfreev(argv);
    }
    g_free(exec);
  }
  g_key_file_free(kf);
  return out;
}

TEST_F(LoginItemsTest, AddsAnEntryThatStartsTheBundleWithoutArguments) {
  const std::string bundle = makeBundle("odd \"$name`\\", "Varnholt Helper");
  ASSERT_TRUE(platform::LoginItems::addAppToLoginItems(bundle));
  EXPECT_EQ(platform::LoginItems::loginItemBundles(), std::vector<std::string>{bundle});
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(platform::LoginItems::autostartFolder())) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(execArgv(files[0]), std::vector<std::string>{bundle + "/Contents/MacOS/Varnholt Helper"});

  platform::LogCapture logs;
  EXPECT_FALSE(platform::LoginItems::addAppToLoginItems(makeBundle("bad\nExec=evil", "X")));
  // A bundle that names no program would start nothing.
  EXPECT_FALSE(platform::LoginItems::addAppToLoginItems(tempPath("Empty.app", true)));
  EXPECT_TRUE(logs.contains("it names no program"));
  EXPECT_EQ(platform::LoginItems::loginItemBundles().size(), 1u);
}

TEST_F(LoginItemsTest, DeleteRemovesOurEntriesWithTheSameBundleNameOnly) {
  const std::string other = makeBundle("c", "Other");
  for (const std::string& b : {makeBundle("a", "Varnholt Helper"), makeBundle("b", "Varnholt Helper"), other})
    ASSERT_TRUE(platform::LoginItems::addAppToLoginItems(b));
  const std::string foreign = platform::LoginItems::autostartFolder() + "/someone-else.desktop";
  std::ofstream(foreign) << "[Desktop Entry]\nType=Application\nName=Varnholt Helper.app\nExec=/bin/true\n";
  platform::LoginItems::deleteAppFromLoginItems("/elsewhere/Varnholt Helper.app");
  EXPECT_EQ(platform::LoginItems::loginItemBundles(), std::vector<std::string>{other});
  EXPECT_TRUE(fs::exists(foreign));
}

}  // namespace
