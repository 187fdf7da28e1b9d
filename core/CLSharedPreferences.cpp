#include "core/CLSharedPreferences.h"

#include "platform/Log.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"

CLSharedPreferences::CLSharedPreferences(platform::UserDefaults* defaults) : defaults_(defaults) {
  if (auto domain = this->defaults().persistentDomainForName(VH_SHARED_DOMAIN)) {
    if (const auto* off = domain->find(VNTHelperNewsDisabled2)) helperNews_ = !off->toBool();
    if (const auto* corner = domain->find(VNTHelperNewsScreenCorner)) helperScreenCorner_ = corner->toInt();
  }
  observation_ = platform::DistributedNotificationCenter::defaultCenter().addObserver(
      kVNTHelperNewsToggle, [this](const platform::Notification& n) { onVNTHelperNewsToggleWithNotification(n); });
}

CLSharedPreferences::~CLSharedPreferences() {
  platform::DistributedNotificationCenter::defaultCenter().removeObserver(observation_);
}

platform::UserDefaults& CLSharedPreferences::defaults() const {
  return defaults_ ? *defaults_ : platform::UserDefaults::standardUserDefaults();
}

void CLSharedPreferences::changed(const std::string& key) {
  for (const auto& h : changeHandlers_) h(key);
}

void CLSharedPreferences::setHelperNews(bool on) {
  helperNews_ = on;
  changed("helperNews");
}

void CLSharedPreferences::setHelperScreenCorner(int64_t corner) {
  helperScreenCorner_ = corner;
  changed("helperScreenCorner");
}

bool CLSharedPreferences::setValueForKey(const platform::Value& value, std::string_view key) {
  const bool news = key == "helperNews";
  if (news) {
    setHelperNews(value.toBool());
  } else if (key == "helperScreenCorner") {
    setHelperScreenCorner(value.toInt());
  } else {
    CLLog("CLSharedPreferences: no property \"%@\"", std::string(key));
    return false;
  }

  // Read the whole domain again, so keys the helper wrote meanwhile survive.
  platform::UserDefaults& d = defaults();
  platform::Dictionary domain = d.persistentDomainForName(VH_SHARED_DOMAIN).value_or(platform::Dictionary{});
  const bool disabled = !helperNews_;
  if (news) {
    if (disabled)
      domain.set(VNTHelperNewsDisabledDate, platform::Value(platform::timers().now()));
    else
      domain.remove(VNTHelperNewsDisabledDate);
    domain.set(VNTHelperNewsDisabled2, platform::Value(disabled));
  } else {
    domain.set(VNTHelperNewsScreenCorner, platform::Value(helperScreenCorner_));
  }
  bool written = d.setPersistentDomain(domain, VH_SHARED_DOMAIN) && d.synchronize();
  if (written && news)
    platform::DistributedNotificationCenter::defaultCenter().post(kVNTClientNewsToggle,
                                                                  platform::Value(disabled ? "1" : "0"));
  return written;
}

void CLSharedPreferences::onVNTHelperNewsToggleWithNotification(const platform::Notification& n) {
  setHelperNews(!n.object.toBool());
}
