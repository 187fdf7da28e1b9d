// What the game record asks of the second-generation game manager. The manager
// lives in a higher layer, so it registers itself here when it wakes from the
// main window layout; until then (and in programs without one) no manager is
// registered and every question answers NO.
#pragma once

#include <memory>

class CLGame;

class CLGameManagerHook {
 public:
  virtual ~CLGameManagerHook() = default;

  // YES when the manager's array of records holds this very record object.
  virtual bool containsGame(const CLGame& game) const = 0;

  // The registered manager, or nullptr. Held weakly: a manager that goes away
  // stops answering without unregistering.
  static std::shared_ptr<CLGameManagerHook> sharedManager();
  static void setSharedManager(const std::shared_ptr<CLGameManagerHook>& manager);

  // containsGame: of the registered manager; NO without one.
  static bool managerContainsGame(const CLGame& game);
};
