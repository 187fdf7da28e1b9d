// How rows enter the downloads list: store responses, orders, helper requests
// and partial downloads at launch. Until those flows are built each operation
// logs that it was not handled and adds no row.
#include "library/CLDownloadController.h"

void CLDownloadController::downloadWithProductID(const std::string&) { notHandled("downloadWithProductID"); }

void CLDownloadController::downloadFromAccount(const CLGameRef&) { notHandled("downloadFromAccount"); }

void CLDownloadController::resumePartialDownloads() { notHandled("resumePartialDownloads"); }

void CLDownloadController::resumeWithArray(const std::vector<CLGameRef>&, bool, bool) { notHandled("resumeWithArray"); }

bool CLDownloadController::shouldDownload(const std::string&, const std::string&, const std::string&, bool,
                                          bool* pushDemo) {
  notHandled("shouldDownload");
  if (pushDemo) *pushDemo = false;
  return false;
}

bool CLDownloadController::didUpdateData(const platform::Array&, int32_t, const platform::Value&) {
  notHandled("didUpdateData");
  return true;
}
