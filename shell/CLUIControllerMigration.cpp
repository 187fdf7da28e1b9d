// The offer to take over the older sibling product's games and demos, made
// once at a first launch, and the order of the migration's two parts: the
// purchases list asks the store about the older product's games, then the
// demos list about its demos, then the helper's waiting requests are taken.
// A part that asks nothing, or whose request fails, hands on at once, so the
// migration always ends. Main thread only.
#include <filesystem>

#include "core/CLConfigurationManager.h"
#include "core/CLXMLRPCParser.h"
#include "library/CLApplicationRegistry.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "library/NSWorkspaceEx.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"
#include "shell/CLLaunchChain.h"
#include "shell/CLPreferences.h"
#include "shell/CLUIController.h"

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

bool exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

// The list a migration request's userInfo names: the one whose class name it
// carries (CLXMLRPCDelegateClassName).
enum class MigrationPart { None, Purchases, Demos };

CLXMLRPCParserDelegate* asDelegate(const std::shared_ptr<CLSuperProfileInterface>& list) {
  return dynamic_cast<CLXMLRPCParserDelegate*>(list.get());
}

MigrationPart migrationPartOf(const platform::Value& userInfo, const CLUIController& controller) {
  const platform::Dictionary* info = userInfo.dictionary();
  const std::string name = info ? info->get(kCLMigrationControllerKey).toString() : "";
  if (name.empty()) return MigrationPart::None;
  if (CLXMLRPCParserDelegate* purchases = asDelegate(controller.mProfileController);
      purchases && name == CLXMLRPCDelegateClassName(purchases))
    return MigrationPart::Purchases;
  if (CLXMLRPCParserDelegate* demos = asDelegate(controller.mDemoController);
      demos && name == CLXMLRPCDelegateClassName(demos))
    return MigrationPart::Demos;
  return MigrationPart::None;
}

}  // namespace

std::string CLOlderProductBundleIdentifier() { return VH_OLDER_PRODUCT_ID; }

std::string CLOlderProductGamesListPath() {
  std::optional<std::string> folder = CLConfigurationManager::defaultManager()->gamesPlistDirectoryTMB();
  return folder ? *folder + "/Profile.plist" : std::string();
}

std::string CLOlderProductDemosListPath() {
  std::optional<std::string> folder = CLConfigurationManager::defaultManager()->demosPlistDirectoryTMB();
  return folder ? *folder + "/Demos.plist" : std::string();
}

platform::AlertContent CLMigrationOfferAlert() {
  platform::AlertContent content;
  content.title = CLLocalizedString("Add Your Games and Demos to Varnholt?", "Alerts");
  content.message = CLLocalizedString(
      "The older Tamberlin software was found on your Mac's hard disk. Would you like Varnholt to use the same Games "
      "and Demos?\n\nNote: TMB Games and Demos that haven't finished downloading or installing cannot be added to "
      "Varnholt.",
      "Alerts");
  content.defaultButton = CLLocalizedString("Add My Games & Demos");
  content.alternateButton = CLLocalizedString("No Thanks");
  return content;
}

platform::AlertContent CLOlderProductRunningAlert() {
  platform::AlertContent content;
  content.title = CLLocalizedString("Tamberlin Active", "Alerts");
  content.message = CLLocalizedString(
      "Tamberlin is currently running on this Mac. We strongly recommend quitting Tamberlin before clicking \"OK\" so "
      "your Games and Demos can be safely added to Varnholt.",
      "Alerts");
  content.defaultButton = CLLocalizedString("OK", "Alerts");
  return content;
}

// ---- The offer ----

void CLUIController::migrateTMB() {
  if (defaults().boolForKey(DebugSkipTMBMigration)) return;
  if (defaults().boolForKey(TMBMigration)) return;
  const std::string identifier = CLOlderProductBundleIdentifier();
  if (!CLApplicationRegistry::absolutePathForAppBundleWithIdentifier(identifier)) return;
  if (!exists(CLOlderProductDemosListPath()) && !exists(CLOlderProductGamesListPath())) return;

  std::optional<platform::AlertResult> answer = runPanel(CLMigrationOfferAlert());
  // Without a panel the user has not answered: the offer comes again.
  if (!answer) return;
  if (answer->button == platform::AlertButton::Default) {
    // The client does not wait for the older product to quit.
    if (NSWorkspaceEx::isApplicationRunning(identifier, false)) runPanel(CLOlderProductRunningAlert());
    mMigrateTMB = true;
  }
  defaults().setString("1", TMBMigration);
}

// ---- The parts ----

bool CLUIController::startTMBMigrationPart(bool purchases) {
  std::shared_ptr<CLSuperProfileInterface> list, other;
  if (purchases) {
    list = mProfileController;
    other = mDemoController;
  } else {
    list = mDemoController;
    other = mProfileController;
  }
  if (!list) {
    skipped(purchases ? "CLProfileController" : "CLDemoController", "migrateTMB");
    return false;
  }
  const std::string path = purchases ? CLOlderProductGamesListPath() : CLOlderProductDemosListPath();
  return !path.empty() && list->migrateTMB(path, other);
}

bool CLUIController::didUpdateData(const platform::Array& data, int32_t type, const platform::Value& userInfo) {
  if (type != kCLMsgTypeMultiProductDetails) {
    CLXMLRPCUndefinedCallbackCode(*this, type);
    return true;
  }
  MigrationPart part = migrationPartOf(userInfo, *this);
  if (part == MigrationPart::None) {
    CLLog("CLUIController: a migration reply for no list of this window");
    return true;
  }
  CLXMLRPCParserDelegate* list =
      part == MigrationPart::Purchases ? asDelegate(mProfileController) : asDelegate(mDemoController);
  list->didUpdateData(data, type, userInfo);
  tmbMigrationPartEnded(userInfo);
  return true;
}

bool CLUIController::failedToUpdateDataWithParser(CLXMLRPCParser& parser) {
  if (parser.msgType() != kCLMsgTypeMultiProductDetails) return false;
  // No reply will come for this part: the migration goes on without it.
  tmbMigrationPartEnded(parser.userInfo());
  return true;
}

void CLUIController::tmbMigrationPartEnded(const platform::Value& userInfo) {
  MigrationPart part = migrationPartOf(userInfo, *this);
  if (part == MigrationPart::None) return;
  if (part == MigrationPart::Purchases) {
    tmbMigrationWaiting_ = startTMBMigrationPart(false);
    if (tmbMigrationWaiting_) return;
  }
  // The migration is over: the helper's requests that waited for it are taken.
  tmbMigrationWaiting_ = false;
  processExternalNotificationFiles(true);
}
