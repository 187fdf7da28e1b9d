#include "shell/CLPreferences.h"

platform::Dictionary CLRegisteredDefaults() {
  return platform::Dictionary{
      {DefaultCategory, 0},          {SidebarAnimations, true},      {BandwidthAllocation, 4},
      {DynamicActionButtons, false}, {SaveDownloadedDMGs, true},     {VNTHelper, true},
      {AutoSendFeedbackReport, true}, {BetaParticipation, false},    {ShowCloudGames, true},
      {ShowHiddenGames, false},
  };
}
