#include "library/CLInstallUtilities.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "core/CLConfigurationManager.h"
#include "core/CLGame.h"
#include "platform/Bundle.h"
#include "platform/DiskImage.h"
#include "platform/FileUtil.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "tests/fixtures/images/DiskImageMaker.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/fixtures/store/StoreDownloadJob.h"
#include "tests/fixtures/store/StoreDownloads.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace CLInstallUtilities;
using platform::DiskImage;

namespace {

class InstallUtilitiesTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    CLConfigurationManager::resetDefaultManager();
  }
  void TearDown() override {
    CLConfigurationManager::resetDefaultManager();
    platform::UserDefaults::resetStandardUserDefaults();
    TempHomeTest::TearDown();
  }

  static void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
  }

  // Builds a tree from lines "<kind>:<relative path>", kind being
  //   A an application, N one whose program lacks the exec bit,
  //   X a bundle whose program is missing, S one whose Info.plist names
  //     "../Info.plist" as its program, D a folder, F a file,
  //   L a link, "L:name=target".
  static void makeTree(const std::string& root, const std::vector<std::string>& items) {
    fs::create_directories(root);
    for (const std::string& item : items) {
      const char kind = item[0];
      std::string rel = item.substr(2);
      if (kind == 'L') {
        auto eq = rel.find('=');
        fs::create_directories(fs::path(root + "/" + rel.substr(0, eq)).parent_path());
        fs::create_symlink(rel.substr(eq + 1), root + "/" + rel.substr(0, eq));
        continue;
      }
      const std::string path = root + "/" + rel;
      if (kind == 'D') {
        fs::create_directories(path);
      } else if (kind == 'F') {
        writeFile(path, "data");
      } else {
        std::string name = fs::path(path).filename().string();
        testimages::GameBundle b{.name = name.substr(0, name.size() - 4),
                                 .identifier = "com.varnholt.test." + name.substr(0, name.size() - 4),
                                 .executableBit = kind != 'N',
                                 .bundleExtension = name.substr(name.size() - 4)};
        std::string bundle = testimages::makeGameBundle(fs::path(path).parent_path(), b);
        if (kind == 'X') fs::remove(bundle + "/Contents/MacOS/" + b.name);
        if (kind == 'S')
          platform::writePropertyListFile(platform::Value(platform::Dictionary{{"CFBundleExecutable", "../Info.plist"}}),
                                          bundle + "/Contents/Info.plist");
      }
    }
  }

  static std::string imageCacheFolder() { return *CLConfigurationManager::defaultManager()->imageCacheDirectory(); }
};

TEST_F(InstallUtilitiesTest, SkippedNamesAliasesAndStoreApplications) {
  const std::pair<const char*, bool> dotted[] = {
      {"Game.app", false}, {".hidden", true}, {"Folder/.DS_Store", true}, {"a/.b/c", true},
      {"a/b.c", false},    {"a//b/", false},  {"", false},                {"/abs/.x", true},
  };
  for (const auto& [path, want] : dotted) EXPECT_EQ(pathComponentBeginsWithDot(path), want) << path;

  const std::pair<const char*, bool> storeNames[] = {
      {"Varnholt.app", true}, {"Extras/my TAMBERLIN games", true}, {"Game.app", false}, {"Varn holt", false}};
  for (const auto& [name, want] : storeNames) EXPECT_EQ(isTamberlin(name), want) << name;
  auto words = storeAppTestWithWords({"Game", "Store"}, {"Tamberlin", "Varnholt"});
  const std::pair<const char*, bool> wordNames[] = {
      {"Tamberlin Game Store.app", true}, {"store/varnholt game", true}, {"Varnholt Store.app", false},
      {"Game Store.app", false}};
  for (const auto& [name, want] : wordNames) EXPECT_EQ(words(name), want) << name;

  std::string root = tempPath("aliases", true);
  fs::create_symlink("/Applications", root + "/Applications");
  fs::create_symlink(root + "/missing", root + "/Dangling");
  const char magic[] = {'b', 'o', 'o', 'k', 0, 0, 0, 0, 'm', 'a', 'r', 'k', 0, 0, 0, 0, 'x'};
  std::ofstream(root + "/Alias File", std::ios::binary).write(magic, sizeof magic);
  writeFile(root + "/Plain", "bookmark, but not the magic");
  writeFile(root + "/Short", "book");
  fs::create_directory(root + "/Folder");
  const std::pair<std::string, bool> aliases[] = {
      {"Applications", true}, {"Dangling", true}, {"Alias File", true}, {"Plain", false},
      {"Short", false},       {"Folder", false},  {"Missing", false},
  };
  for (const auto& [name, want] : aliases) EXPECT_EQ(isAliasAtPath(root + "/" + name), want) << name;
  EXPECT_FALSE(isAliasAtPath(""));
}

TEST_F(InstallUtilitiesTest, ApplicationsAreBundlesWithAnInfoListAndAProgram) {
  std::string root = tempPath("apps");
  makeTree(root, {"A:Game.app", "A:Shouting.APP", "N:NoExec.app", "X:NoProgram.app", "S:Unsafe.app",
                  "D:Empty.app", "F:File.app", "L:Link.app=Game.app", "A:Folder/.app"});
  const std::pair<const char*, bool> cases[] = {
      {"Game.app", true},      {"Shouting.APP", true}, {"NoExec.app", true}, {"NoProgram.app", false},
      {"Unsafe.app", false},   {"Empty.app", false},   {"File.app", false},  {"Link.app", false},
      {"Folder/.app", false},  {"Folder", false},      {"Missing.app", false},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    const std::string path = root + "/" + name;
    EXPECT_EQ(isApplicationAtPath(path), want);
    auto exe = platform::Bundle::executablePathOfBundle(path);
    EXPECT_EQ(exe.has_value(), want);
    if (want) {
      EXPECT_EQ(*exe, path + "/Contents/MacOS/" + fs::path(name).stem().string());
    }
  }
  EXPECT_EQ(platform::Bundle::executablePathOfBundle(root + "/Game.app/"), root + "/Game.app/Contents/MacOS/Game");
  EXPECT_EQ(platform::Bundle::bundleIdentifierOfBundle(root + "/Game.app"), "com.varnholt.test.Game");
  EXPECT_EQ(platform::Bundle::bundleIdentifierOfBundle(root + "/Unsafe.app"), std::nullopt);
  EXPECT_EQ(platform::Bundle::bundleIdentifierOfBundle(root + "/Missing.app"), std::nullopt);
}

TEST_F(InstallUtilitiesTest, TheSearchesWalkInSortedOrderAndPassOverWhatIsNoGame) {
  struct Case {
    const char* name;
    std::vector<std::string> tree;
    std::string first;             // locateGameAppInFolder without an array
    std::vector<std::string> all;  // with one (and the multiple-application walk)
    std::string installer;         // locateInstallerInFolder
  } cases[] = {
      {"hidden folder", {"A:.Hidden Stuff/Game.app", "F:.DS_Store", "A:Docs/.Old.app"}, "", {}, ""},
      {"store-own names",
       {"A:Varnholt.app", "A:Tamberlin Games/Other.app", "A:Game.app"},
       "Game.app",
       {"Game.app"},
       "Game.app"},
      {"app in a folder", {"F:Game Folder/Read Me.txt", "A:Game Folder/Game.app"}, "Game Folder/Game.app",
       {"Game Folder/Game.app"}, "Game Folder/Game.app"},
      {"two apps", {"A:Beta.app", "A:Alpha.app"}, "Alpha.app", {"Alpha.app", "Beta.app"}, "Beta.app"},
      {"nested app", {"A:Outer.app", "A:Outer.app/Contents/Helpers/Inner.app"}, "Outer.app", {"Outer.app"},
       "Outer.app"},
      {"a name that only begins like an app",
       {"A:Game.app", "A:Game.app Extras/Tool.app"},
       "Game.app",
       {"Game.app", "Game.app Extras/Tool.app"},
       "Game.app Extras/Tool.app"},
      {"package before app", {"A:Alpha.app", "F:Setup.pkg", "F:Zeta.mpkg"}, "Alpha.app", {"Alpha.app"},
       "Setup.pkg"},
      {"package in any case, in a folder", {"A:Alpha.app", "D:Disk/INSTALL.MPKG"}, "Alpha.app", {"Alpha.app"},
       "Disk/INSTALL.MPKG"},
      {"no store app as installer", {"A:Varnholt Helper.app"}, "", {}, ""},
      {"links and look-alikes are no apps",
       {"A:.store/Real.app", "L:Link.app=.store/Real.app", "L:Linked Folder=.store", "X:Broken.app", "F:File.app"},
       "",
       {},
       ""},
      {"an image without exec bits", {"N:Game.app"}, "Game.app", {"Game.app"}, "Game.app"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = tempPath("walk" + std::to_string(++n));
    makeTree(root, c.tree);
    auto full = [&](const std::string& rel) { return rel.empty() ? std::optional<std::string>() : root + "/" + rel; };

    EXPECT_EQ(locateGameAppInFolder(root, nullptr, isTamberlin), full(c.first));
    std::vector<std::string> found;
    EXPECT_EQ(locateGameAppInFolder(root, &found, isTamberlin), full(c.all.empty() ? "" : c.all.back()));
    std::vector<std::string> want;
    for (const auto& rel : c.all) want.push_back(root + "/" + rel);
    EXPECT_EQ(found, want);
    EXPECT_EQ(locateInstallerInFolder(root, isTamberlin), full(c.installer));

    std::vector<std::string> multi;
    for (const auto& e : locateMultipleBinariesInFolder(root, isTamberlin))
      multi.push_back(e.dictionary()->get(CLMultiAppPath).toString());
    EXPECT_EQ(multi, want);
  }
  EXPECT_EQ(locateGameAppInFolder(tempPath("missing"), nullptr, isTamberlin), std::nullopt);
  EXPECT_TRUE(locateMultipleBinariesInFolder(tempPath("missing"), isTamberlin).empty());
}

TEST_F(InstallUtilitiesTest, EachApplicationGetsAnEntryAndIconsAreNumberedInTurn) {
  const std::string root = tempPath("multi", true);
  testimages::makeGameBundle(root, {.name = "Alpha", .identifier = "com.varnholt.test.Alpha", .icon = true});
  testimages::makeGameBundle(root, {.name = "Beta", .icon = true, .iconColour = 0xcc3333ff});
  testimages::makeGameBundle(root, {.name = "Gamma", .identifier = "com.varnholt.test.Gamma"});
  testimages::makeGameBundle(root, {.name = "Delta.Edition", .identifier = "com.varnholt.test.Delta", .icon = true});

  platform::Array entries = locateMultipleBinariesInFolder(root, isTamberlin);
  ASSERT_EQ(entries.size(), 4u);
  // Walk order; the icon counter is taken only when there is an icon.
  const platform::Dictionary want[] = {
      {{"CLMultiAppTitle", "Alpha"},
       {"CLMultiAppPath", root + "/Alpha.app"},
       {"CLMultiAppBundleID", "com.varnholt.test.Alpha"},
       {"CLMultiAppIcon", "loc_product_Alpha_1_I.icns"}},
      {{"CLMultiAppTitle", "Beta"},
       {"CLMultiAppPath", root + "/Beta.app"},
       {"CLMultiAppIcon", "loc_product_Beta_2_I.icns"}},
      {{"CLMultiAppTitle", "Delta.Edition"},
       {"CLMultiAppPath", root + "/Delta.Edition.app"},
       {"CLMultiAppBundleID", "com.varnholt.test.Delta"},
       {"CLMultiAppIcon", "loc_product_Delta.Edition_3_I.icns"}},
      {{"CLMultiAppTitle", "Gamma"},
       {"CLMultiAppPath", root + "/Gamma.app"},
       {"CLMultiAppBundleID", "com.varnholt.test.Gamma"}},
  };
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(*entries[i].dictionary(), want[i]) << i;

  // The counter is stored and written to disk.
  EXPECT_EQ(platform::UserDefaults::standardUserDefaults().integerForKey(MyGamesUniqueID), 3);
  platform::UserDefaults fromDisk(platform::UserDefaults::standardUserDefaults().applicationDomain());
  EXPECT_EQ(fromDisk.integerForKey(MyGamesUniqueID), 3);

  // Each icon is a 50 x 50 TIFF of the application's icon, despite its name.
  const std::pair<const char*, uint32_t> icons[] = {{"loc_product_Alpha_1_I.icns", 0x3366ccff},
                                                    {"loc_product_Beta_2_I.icns", 0xcc3333ff}};
  for (const auto& [name, colour] : icons) {
    SCOPED_TRACE(name);
    const std::string path = imageCacheFolder() + "/" + name;
    auto bytes = platform::readFileBytes(path);
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), 4u);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), std::string("II*\0", 4));
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(gdk_pixbuf_get_width(image), 50);
    EXPECT_EQ(gdk_pixbuf_get_height(image), 50);
    const guchar* px = gdk_pixbuf_get_pixels(image) + 25 * gdk_pixbuf_get_rowstride(image) + 25 * 4;
    EXPECT_EQ((uint32_t(px[0]) << 24) | (uint32_t(px[1]) << 16) | (uint32_t(px[2]) << 8) | px[3], colour);
    g_object_unref(image);
  }

  // A title that cannot be part of a file name gets no icon, and nothing is
  // written outside the cache.
  EXPECT_EQ(cacheImageForGameAtPath(root + "/Alpha.app", "../../Escape"), std::nullopt);
  EXPECT_EQ(cacheImageForGameAtPath(root + "/Alpha.app", std::string(300, 'x')), std::nullopt);
  EXPECT_FALSE(fs::exists(imageCacheFolder() + "/../../Escape_5_I.icns"));
  // No icon file, or one that is not an image: no icon.
  writeFile(root + "/Beta.app/Contents/Resources/Beta.icns", "icns but not really");
  EXPECT_EQ(cacheImageForGameAtPath(root + "/Beta.app", "Beta"), std::nullopt);
  EXPECT_EQ(cacheImageForGameAtPath(root + "/Gamma.app", "Gamma"), std::nullopt);
  EXPECT_EQ(cacheImageForGameAtPath(root + "/Missing.app", "Missing"), std::nullopt);
}

TEST_F(InstallUtilitiesTest, IconsMadeOnTwoThreadsNeverShareANumber) {
  const std::string root = tempPath("threads", true);
  const std::string app = testimages::makeGameBundle(root, {.name = "Game", .icon = true});
  constexpr int kEach = 12;
  std::vector<std::string> names[2];
  std::thread threads[2];
  for (int t = 0; t < 2; ++t)
    threads[t] = std::thread([&, t] {
      for (int i = 0; i < kEach; ++i)
        names[t].push_back(cacheImageForGameAtPath(app, "T" + std::to_string(t)).value_or(""));
    });
  for (auto& t : threads) t.join();

  std::set<int> numbers;
  for (int t = 0; t < 2; ++t) {
    const std::string prefix = "loc_product_T" + std::to_string(t) + "_";
    for (const auto& name : names[t]) {
      ASSERT_TRUE(name.starts_with(prefix) && name.ends_with("_I.icns")) << name;
      numbers.insert(std::stoi(name.substr(prefix.size())));
      EXPECT_TRUE(fs::exists(imageCacheFolder() + "/" + name)) << name;
    }
  }
  EXPECT_EQ(numbers.size(), size_t(2 * kEach));
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 2 * kEach);
  platform::UserDefaults fromDisk(platform::UserDefaults::standardUserDefaults().applicationDomain());
  EXPECT_EQ(fromDisk.integerForKey(MyGamesUniqueID), 2 * kEach);
}

// Disk images made at test time, attached with the real 7-Zip.
TEST_F(InstallUtilitiesTest, DiskImagesAttachAsTheirFormatAllows) {
  const std::string contents = tempPath("contents");
  makeTree(contents, {"A:Game Folder/Game.app", "F:.background/picture.png", "L:Applications=/Applications"});
  const std::string empty = tempPath("empty", true);
  const std::string dangerous = tempPath("dangerous");
  makeTree(dangerous, {"A:Game.app", "L:Game.app/Contents/Escape=../../../../etc/passwd"});

  const std::string images = tempPath("images", true);
  auto image = [&](const std::string& name, const std::string& from, testimages::ImageFormat format) {
    std::string path = images + "/" + name, error;
    EXPECT_TRUE(testimages::makeDiskImage(from, path, format, &error)) << error;
    return path;
  };
  const std::string tar = image("Tar.dmg", contents, testimages::ImageFormat::Tar);
  const std::string iso = image("ISO.dmg", contents, testimages::ImageFormat::ISO);
  const std::string emptyISO = image("Empty.dmg", empty, testimages::ImageFormat::ISO);
  const std::string escaping = image("Escaping.dmg", dangerous, testimages::ImageFormat::Tar);
  const std::string damaged = images + "/Damaged.dmg";
  {
    auto bytes = platform::readFileBytes(tar);
    ASSERT_TRUE(bytes && bytes->size() > 4000);
    platform::writeFileAtomically(damaged, bytes->data(), 3000);
  }
  // Encrypted with the password "yes": an attach that answered the tool's
  // questions with "yes" would open it.
  const std::string encrypted = images + "/Encrypted.dmg";
  {
    gint status = 1;
    std::string args[] = {"/usr/bin/7zz", "a", "-t7z", "-pyes", encrypted, contents + "/Game Folder"};
    gchar* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                     args[4].data(), args[5].data(), nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, nullptr,
                             &status, nullptr) &&
                status == 0);
  }

  const std::string program = "Game Folder/Game.app/Contents/MacOS/Game";
  struct Case {
    const char* name;
    std::string image;
    bool attached;
    std::function<void(const std::string& mp)> check;
  } cases[] = {
      {"tar keeps modes and links", tar, true,
       [&](const std::string& mp) {
         EXPECT_EQ(locateGameAppInFolder(mp, nullptr, isTamberlin), mp + "/Game Folder/Game.app");
         EXPECT_NE(fs::status(mp + "/" + program).permissions() & fs::perms::owner_exec, fs::perms::none);
         EXPECT_TRUE(isAliasAtPath(mp + "/Applications"));
         EXPECT_TRUE(fs::exists(mp + "/.background/picture.png"));
       }},
      {"ISO loses exec bits and links", iso, true,
       [&](const std::string& mp) {
         EXPECT_EQ(locateGameAppInFolder(mp, nullptr, isTamberlin), mp + "/Game Folder/Game.app");
         EXPECT_EQ(fs::status(mp + "/" + program).permissions() & fs::perms::owner_exec, fs::perms::none);
         EXPECT_FALSE(isAliasAtPath(mp + "/Applications"));
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(mp + "/Applications")));
         EXPECT_EQ(fs::file_size(mp + "/Applications"), 0u);
       }},
      {"an empty image attaches with nothing in it", emptyISO, true,
       [&](const std::string& mp) {
         EXPECT_TRUE(fs::is_directory(mp));
         EXPECT_TRUE(fs::is_empty(mp));
       }},
      {"a damaged image", damaged, false, nullptr},
      {"a link out of the image", escaping, false, nullptr},
      {"an encrypted image", encrypted, false, nullptr},
      {"no image", images + "/Missing.dmg", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mp = DiskImage::getMountPoint();
    EXPECT_EQ(mountDMG(c.image, mp), c.attached);
    if (!c.attached) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(mp)));
      continue;
    }
    c.check(mp);
    EXPECT_TRUE(DiskImage::detachAndWait(mp));
  }
  EXPECT_TRUE(fs::is_empty(*DiskImage::volumesFolder()));
  EXPECT_FALSE(mountDMG(tar, tempPath("not-a-mount-point")));
  EXPECT_FALSE(fs::exists(tempPath("not-a-mount-point")));
}

// The local store's catalogue images hold a game that installs and plays.
TEST_F(InstallUtilitiesTest, CatalogueImagesHoldAPlayableGame) {
  teststore::StoreServer::Options options;
  options.cataloguePath = VH_TEST_STORE_CATALOGUE;
  teststore::StoreServer store(options);
  ASSERT_TRUE(store.start());
  const std::string images = tempPath("catalogue", true);
  auto names = teststore::addCatalogueDownloads(store, images);
  ASSERT_FALSE(names.empty());

  // Served as it was made.
  const std::string name = "1001/HarbourLightsDemo.dmg";
  SoupSession* session = soup_session_new();
  SoupMessage* message = soup_message_new("GET", teststore::downloadURL(store, name).c_str());
  GBytes* body = soup_session_send_and_read(session, message, nullptr, nullptr);
  ASSERT_TRUE(body);
  gsize size = 0;
  const auto* data = static_cast<const uint8_t*>(g_bytes_get_data(body, &size));
  platform::Data served(data, data + size);
  g_bytes_unref(body);
  g_object_unref(message);
  g_object_unref(session);
  store.stop();

  const std::string download = tempPath("HarbourLightsDemo.dmg");
  ASSERT_TRUE(platform::writeFileAtomically(download, served));
  const std::string mp = DiskImage::getMountPoint();
  ASSERT_TRUE(mountDMG(download, mp));
  EXPECT_TRUE(isAliasAtPath(mp + "/Applications"));
  auto app = locateGameAppInFolder(mp, nullptr, isTamberlin);
  ASSERT_EQ(app, mp + "/Harbour Lights Demo.app");
  EXPECT_EQ(platform::Bundle::bundleIdentifierOfBundle(*app), "com.varnholt.store.1001.demo");

  // Copied out of the image, as an install does, it runs.
  const std::string installed = tempPath("Games", true);
  fs::copy(*app, installed + "/Harbour Lights Demo.app", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  EXPECT_TRUE(DiskImage::detachAndWait(mp));
  ASSERT_TRUE(platform::Workspace::launchApplication(installed + "/Harbour Lights Demo.app", {"-play"}));
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  EXPECT_TRUE(testsupport::runMainLoopUntil(
      [&] { return testimages::launchedLines(installed, "Harbour Lights Demo") == "launched -play\n"; }, 10));
  g_source_remove(tick);
}

}  // namespace
