// What the main window asks of the two My Games lists.
#pragma once

class CLMetaControllerInterface {
 public:
  virtual ~CLMetaControllerInterface() = default;
  // Rebuilds the merged list from the owning lists in the user's order.
  virtual void rebuildItemsList() = 0;
  // The same after the cloud check box changed.
  virtual void toggleCloudGames() = 0;
};
