// What a game record's status row asks of the downloads list: whether the list
// has a row for a product. The downloads list lives in a higher layer and
// registers itself here when the main window layout makes it; before that no
// list is registered and the answer is NO.
#pragma once

#include <memory>
#include <string>

class CLDownloadListHook {
 public:
  virtual ~CLDownloadListHook() = default;

  virtual bool containsGameWithProductID(const std::string& productID) const = 0;

  // Held weakly, like the game manager's registration.
  static std::shared_ptr<CLDownloadListHook> sharedController();
  static void setSharedController(const std::shared_ptr<CLDownloadListHook>& controller);

  static bool listContainsProductID(const std::string& productID);
};
