#include "library/CLPublisherPreference.h"

#include <algorithm>
#include <string>

#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace {

bool isReverseDNSName(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

}  // namespace

bool CLDisablePublisherAdvertisementForGame(const CLGame& game) {
  if (game.publisherID() != kCLAdvertisingPublisherID) return false;
  const std::string domain = game.searchBundleID();
  if (domain.empty()) return false;
  if (!isReverseDNSName(domain) || !platform::UserDefaults::isValidDomainName(domain)) {
    CLLog("Not writing the publisher setting of %@: %@ is not a preferences domain name", game.title(), domain);
    return false;
  }
  // A domain of its own, so only this key is laid over whatever the game keeps there.
  platform::UserDefaults defaults(domain);
  defaults.setInteger(1, kCLPublisherAdvertisementKey);
  if (defaults.synchronize()) return true;
  CLLog("The publisher setting of %@ could not be written to %@", game.title(), defaults.pathForDomain(domain));
  return false;
}
