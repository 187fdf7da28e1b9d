#include "library/CLLocatePanel.h"

#include <filesystem>
#include <system_error>

#include "core/CLConfigurationManager.h"
#include "platform/Paths.h"

std::string CLLocatePanelApplicationsFolder() {
  const std::string applications = CLConfigurationManager::defaultManager()->localApplicationsDirectory();
  std::error_code ec;
  return !applications.empty() && std::filesystem::is_directory(applications, ec) ? applications
                                                                                   : platform::homeDirectory();
}
