// What the game lists, the main window and the helper requests ask of the
// downloads list. The downloads list registers itself with
// CLDownloadListHook::setSharedController (which the game records' status rows
// ask as well), so the same registration answers sharedController() here.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/CLDownloadListHook.h"
#include "core/CLGame.h"
#include "platform/Value.h"

class CLDownloadControllerInterface : public CLDownloadListHook {
 public:
  // The number of rows.
  virtual size_t count() const = 0;
  virtual bool isDownloadInProgress() const = 0;
  virtual bool isDownloadVerifying() const = 0;
  virtual platform::Array itemsAsPrunedDictionaries() const = 0;
  // Adds a row that downloads a ready game again (reinstall, update).
  virtual void downloadWithProductDict(const CLGameRef& game) = 0;
  // Kills the record's download and drops its row.
  virtual void removeWithProductDict(const CLGameRef& game) = 0;
  // The account download of an account game.
  virtual void downloadFromAccount(const CLGameRef& game) = 0;
  // A helper request's product.
  virtual void downloadWithProductID(const std::string& productID) = 0;
  // Selects the row whose job downloads that very record and asks whether to
  // retry it; NO when no row holds the record.
  virtual bool retryWithProductDict(const CLGameRef& game) = 0;
  virtual void pauseAllDownloads() = 0;
  virtual void resumePartialDownloads() = 0;

  // The registered downloads list, or nullptr before the layout made it.
  static std::shared_ptr<CLDownloadControllerInterface> sharedController() {
    return std::dynamic_pointer_cast<CLDownloadControllerInterface>(CLDownloadListHook::sharedController());
  }
};
