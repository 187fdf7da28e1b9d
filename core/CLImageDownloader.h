// Box shots: fetched by name from the store's "images_boxshots" folder over the
// image session into the image cache folder, with their monochrome copies, once
// per name at a time. The list cells ask for a missing box shot and show the
// placeholder until the file is there.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/CLImageFetch.h"
#include "core/NSImageEx.h"
#include "platform/Value.h"

class CLImageDownloader {
 public:
  // Called when the box shot's file is there, to redraw whoever showed the placeholder.
  using Redraw = std::function<void()>;

  // Starts the download of the name unless it is in flight (or failed already in
  // this run), and answers the placeholder "tbl_boxshot_missing" at once. A name
  // that is not one plain file-name component is refused (logged).
  static NSImageEx::ImageRef requestImageNamed(const std::string& name, Redraw controlView);

  // "<plain-HTTP base>/images_boxshots/<name, percent-escaped>".
  static std::string boxshotURL(const std::string& name);
  // The monochrome copy's file name: the name without extension, then "_m.png".
  static std::string monochromeImageName(const std::string& name);
  static bool isInFlight(const std::string& name);
  // Forgets the names that failed in this run, so they are tried again.
  static void forgetFailures();

  ~CLImageDownloader();

 private:
  CLImageDownloader(std::string name, Redraw redraw);
  void finished(const CLImageFetch::Result& result);
  void failed(const std::string& why);

  std::string mImageName;
  platform::Data mImageDownloadData;
  Redraw mControlView;
  std::shared_ptr<CLImageFetch> fetch_;
  std::shared_ptr<CLImageDownloader> self_;
};
