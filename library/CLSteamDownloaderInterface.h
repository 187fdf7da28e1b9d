// What the lists ask of the Steam and Origin launcher: play an account game of
// kind "S" or "O" through its client, fetching the client first when it is missing.
#pragma once

#include "core/CLGame.h"

class CLSteamDownloaderInterface {
 public:
  virtual ~CLSteamDownloaderInterface() = default;
  virtual void launchOrDownloadSteam(const CLGameRef& game) = 0;
  virtual void launchOrDownloadOrigin(const CLGameRef& game) = 0;
};
