// One product's byte counts for the sidebar's overall progress: the downloads
// list copies them from the product's row on every tick of its monitor and
// keeps them after the row has gone, so a finished download still counts as
// complete until the list is empty.
#pragma once

#include <cstdint>
#include <string>

#include "downloader/CLDownloadJob.h"

class CLDownloadCellProgress {
 public:
  // An empty product ID is a programming error.
  static CLDownloadCellProgress initWithProductID(const std::string& productID);

  // Copies the row's expected size (its estimate while the real size is not
  // known) and its received bytes.
  void updateWithDownloadCell(const CLDownloadJob& cell);

  const std::string& productID() const { return mProductID; }
  int64_t expectedBytes() const { return mExpectedBytes; }
  int64_t receivedBytes() const { return mReceivedBytes; }

 private:
  explicit CLDownloadCellProgress(std::string productID) : mProductID(std::move(productID)) {}

  std::string mProductID;
  int64_t mExpectedBytes = 0;
  int64_t mReceivedBytes = 0;
};
