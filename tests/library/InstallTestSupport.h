// What the install tests share: disk images made at test time from a short
// description of their items, and a wait for the background detaches.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DiskImage.h"
#include "tests/fixtures/images/DiskImageMaker.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/support/TestSupport.h"

namespace installtest {

// One item of an image, by its path inside the image.
struct ImageItem {
  enum Kind {
    App,      // a game bundle, identifier "com.varnholt.test.<name>"
    IconApp,  // the same with an icon
    File,     // a file holding `target` (or "data")
    Folder,
    Link,     // a symbolic link to `target`
  };
  Kind kind;
  std::string path;
  std::string target = {};
  std::filesystem::perms mode = std::filesystem::perms::unknown;  // of a file or folder; unknown: as made
};

inline void makeContents(const std::string& root, const std::vector<ImageItem>& items) {
  namespace fs = std::filesystem;
  fs::create_directories(root);
  for (const ImageItem& item : items) {
    const fs::path path = fs::path(root) / item.path;
    fs::create_directories(path.parent_path());
    switch (item.kind) {
      case ImageItem::App:
      case ImageItem::IconApp: {
        const std::string name = path.stem().string();
        testimages::makeGameBundle(path.parent_path().string(),
                                   {.name = name, .identifier = "com.varnholt.test." + name,
                                    .icon = item.kind == ImageItem::IconApp});
        break;
      }
      case ImageItem::File: std::ofstream(path) << (item.target.empty() ? "data" : item.target); break;
      case ImageItem::Folder: fs::create_directories(path); break;
      case ImageItem::Link: fs::create_symlink(item.target, path); break;
    }
    if (item.mode != fs::perms::unknown) fs::permissions(path, item.mode);
  }
}

// Makes the image at `imagePath` (its folder included) holding `items`.
inline void makeImage(const std::string& scratch, const std::string& imagePath, const std::vector<ImageItem>& items,
                      testimages::ImageFormat format = testimages::ImageFormat::Tar) {
  const std::string contents = scratch + "/" + std::filesystem::path(imagePath).filename().string() + ".contents";
  makeContents(contents, items);
  std::filesystem::create_directories(std::filesystem::path(imagePath).parent_path());
  std::string error;
  ASSERT_TRUE(testimages::makeDiskImage(contents, imagePath, format, &error)) << error;
}

// Detaches run in the background; a test ends once they are done. They do
// not wake the main loop, so a ticking source looks again meanwhile.
inline bool waitForDetaches() {
  guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool done = testsupport::runMainLoopUntil([] {
    std::error_code ec;
    std::filesystem::directory_iterator it(platform::DiskImage::volumesFolderPath(), ec);
    return ec || it == std::filesystem::directory_iterator();
  });
  g_source_remove(tick);
  return done;
}

}  // namespace installtest
