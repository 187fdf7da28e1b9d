#include "platform/UserDefaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/Bundle.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ProcessState.h"
#include "platform/PropertyList.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::mutex gStandardMutex;
std::string gApplicationDomainName;
std::unique_ptr<UserDefaults> gStandard;

// The standard defaults are read afresh (from the home of that time), with an
// empty registration domain.
const ProcessStateReset kReset([] { UserDefaults::resetStandardUserDefaults(); });

constexpr const char* kFolderName = "varnholt";
// Temporary files of atomic writes go to a folder of their own beside the
// domain files, so nobody listing the domains sees a half-made one.
constexpr const char* kTempFolderName = ".tmp";

}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() {
  std::lock_guard lock(gStandardMutex);
  if (!gStandard) {
    std::string name = gApplicationDomainName;
    if (name.empty()) name = Bundle::mainBundle().bundleIdentifier();
    if (name.empty()) name = VH_CLIENT_ID;
    gStandard = std::make_unique<UserDefaults>(name);
  }
  return *gStandard;
}

void UserDefaults::setApplicationDomainName(const std::string& name) {
  std::lock_guard lock(gStandardMutex);
  gApplicationDomainName = name;
  gStandard.reset();
}

void UserDefaults::resetStandardUserDefaults() {
  std::lock_guard lock(gStandardMutex);
  gStandard.reset();
}

UserDefaults::UserDefaults(std::string applicationDomain, std::string folder)
    : applicationDomain_(std::move(applicationDomain)), fixedFolder_(std::move(folder)) {
  folder_ = this->folder();
}

UserDefaults::~UserDefaults() = default;

std::string UserDefaults::folder() const {
  if (!fixedFolder_.empty()) return fixedFolder_;
  return configHome() + "/" + kFolderName;
}

std::string UserDefaults::pathForDomain(std::string_view domainName) const {
  return folder() + "/" + std::string(domainName) + ".plist";
}

bool UserDefaults::isValidDomainName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
  for (unsigned char c : name)
    if (c == '/' || c < 0x20 || c == 0x7f) return false;
  return true;
}

void UserDefaults::followFolderLocked() const {
  // Tests point HOME and XDG_CONFIG_HOME at a new folder for each case; what was
  // read from the old folder does not belong to the new one.
  std::string now = folder();
  if (now != folder_) {
    folder_ = std::move(now);
    domains_.clear();
  }
}

UserDefaults::FileStamp UserDefaults::stampOf(const std::string& path) {
  FileStamp s;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = static_cast<uint64_t>(st.st_size);
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

Dictionary UserDefaults::readDomainFile(const std::string& name, FileStamp* stamp) const {
  std::string path = folder_ + "/" + name + ".plist";
  *stamp = stampOf(path);
  if (!stamp->exists) return {};
  std::string error;
  std::optional<Value> v = readPropertyListFile(path, &error);
  if (!v) {
    CLLog("UserDefaults: cannot read %@: %@", path, error);
    return {};
  }
  if (!v->isDictionary()) {
    CLLog("UserDefaults: %@ does not hold a dictionary", path);
    return {};
  }
  return *v->dictionary();
}

UserDefaults::Domain& UserDefaults::domainLocked(const std::string& name) const {
  auto it = domains_.find(name);
  if (it != domains_.end()) return it->second;
  Domain d;
  if (isValidDomainName(name)) d.values = readDomainFile(name, &d.stamp);
  return domains_.emplace(name, std::move(d)).first->second;
}

void UserDefaults::refreshLocked(const std::string& name, Domain& d) const {
  if (!isValidDomainName(name) || d.replacedWhole) return;
  std::string path = folder_ + "/" + name + ".plist";
  FileStamp now = stampOf(path);
  if (now == d.stamp) return;
  Dictionary fresh = readDomainFile(name, &d.stamp);
  // Keys changed here and not yet written stay as they are here.
  for (const auto& [key, isSet] : d.changedKeys) {
    if (isSet) {
      if (const Value* v = d.values.find(key)) fresh.set(key, *v);
    } else {
      fresh.remove(key);
    }
  }
  d.values = std::move(fresh);
}

bool UserDefaults::writeLocked(const std::string& name, Domain& d) {
  if (!isValidDomainName(name)) {
    CLLog("UserDefaults: refusing to write domain with unsafe name \"%@\"", name);
    return false;
  }
  // Lay this program's changes over what another process wrote meanwhile.
  refreshLocked(name, d);
  std::string path = folder_ + "/" + name + ".plist";
  std::error_code ec;
  if (d.values.empty() && d.replacedWhole) {
    // A removed domain: its file goes too.
    if (!fs::remove(path, ec) && ec) {
      CLLog("UserDefaults: cannot remove %@: %@", path, ec.message());
      return false;
    }
  } else {
    std::string tempDir = folder_ + "/" + kTempFolderName;
    fs::create_directories(tempDir, ec);
    if (ec) {
      CLLog("UserDefaults: cannot create %@: %@", tempDir, ec.message());
      return false;
    }
    std::string error;
    if (!writePropertyListFile(Value(d.values), path, PlistFormat::XML, &error, tempDir)) {
      CLLog("UserDefaults: cannot write %@: %@", path, error);
      return false;
    }
  }
  d.stamp = stampOf(path);
  d.dirty = false;
  d.replacedWhole = false;
  d.changedKeys.clear();
  return true;
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : defaults) registered_.set(key, value);
}

void UserDefaults::setArgumentDomain(const Dictionary& arguments) {
  std::lock_guard lock(mutex_);
  arguments_ = arguments;
}

Dictionary UserDefaults::argumentDomainFromCommandLine(int argc, char** argv) {
  Dictionary args;
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      args.set(argv[i] + 1, argv[i + 1]);
      ++i;
    }
  }
  return args;
}

Dictionary UserDefaults::registeredDefaults() const {
  std::lock_guard lock(mutex_);
  return registered_;
}

void UserDefaults::addSuiteNamed(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (name == applicationDomain_ || name.empty()) return;
  for (const auto& s : suites_)
    if (s == name) return;
  suites_.push_back(name);
}

void UserDefaults::removeSuiteNamed(const std::string& name) {
  std::lock_guard lock(mutex_);
  std::erase(suites_, name);
}

Value UserDefaults::objectForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  followFolderLocked();
  if (const Value* v = arguments_.find(key)) return *v;
  if (const Value* v = domainLocked(applicationDomain_).values.find(key)) return *v;
  for (const auto& suite : suites_)
    if (const Value* v = domainLocked(suite).values.find(key)) return *v;
  return registered_.get(key);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  Value v = objectForKey(key);
  if (v.isString() || v.isNumber()) return v.toString();
  return std::nullopt;
}

namespace {
// Only numbers and strings answer as numbers or booleans; a date, data or
// container answers 0 or NO.
Value scalarOnly(Value v) { return v.isNumber() || v.isString() ? v : Value(); }
}  // namespace

bool UserDefaults::boolForKey(std::string_view key) const { return scalarOnly(objectForKey(key)).toBool(); }
int64_t UserDefaults::integerForKey(std::string_view key) const { return scalarOnly(objectForKey(key)).toInt(); }
double UserDefaults::doubleForKey(std::string_view key) const { return scalarOnly(objectForKey(key)).toDouble(); }

std::optional<Array> UserDefaults::arrayForKey(std::string_view key) const {
  Value v = objectForKey(key);
  if (const Array* a = v.array()) return *a;
  return std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
  Value v = objectForKey(key);
  if (const Dictionary* d = v.dictionary()) return *d;
  return std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
  Value v = objectForKey(key);
  if (const Data* d = v.data()) return *d;
  return std::nullopt;
}

bool UserDefaults::setObject(const Value& value, std::string_view key) {
  if (value.isNull()) {
    removeObjectForKey(key);
    return true;
  }
  std::string error;
  if (plist_t node = toPlistNode(value, &error)) {
    plist_free(node);
  } else {
    CLLog("UserDefaults: not storing \"%@\": %@", std::string(key), error);
    return false;
  }
  std::lock_guard lock(mutex_);
  followFolderLocked();
  Domain& d = domainLocked(applicationDomain_);
  d.values.set(std::string(key), value);
  d.changedKeys[std::string(key)] = true;
  d.dirty = true;
  return true;
}

void UserDefaults::removeObjectForKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  followFolderLocked();
  Domain& d = domainLocked(applicationDomain_);
  if (!d.values.contains(key) && d.changedKeys.find(key) == d.changedKeys.end()) return;
  d.values.remove(key);
  d.changedKeys[std::string(key)] = false;
  d.dirty = true;
}

std::optional<Dictionary> UserDefaults::persistentDomainForName(const std::string& name) const {
  std::lock_guard lock(mutex_);
  followFolderLocked();
  Domain& d = domainLocked(name);
  if (!d.dirty) refreshLocked(name, d);
  if (d.values.empty() && (d.replacedWhole || !d.stamp.exists)) return std::nullopt;
  return d.values;
}

bool UserDefaults::setPersistentDomain(const Dictionary& domain, const std::string& name) {
  if (!isValidDomainName(name)) {
    CLLog("UserDefaults: refusing domain with unsafe name \"%@\"", name);
    return false;
  }
  std::string error;
  if (plist_t node = toPlistNode(Value(domain), &error)) {
    plist_free(node);
  } else {
    CLLog("UserDefaults: not storing domain %@: %@", name, error);
    return false;
  }
  std::lock_guard lock(mutex_);
  followFolderLocked();
  Domain& d = domainLocked(name);
  d.values = domain;
  d.replacedWhole = true;
  d.changedKeys.clear();
  d.dirty = true;
  return true;
}

void UserDefaults::removePersistentDomainForName(const std::string& name) {
  std::lock_guard lock(mutex_);
  followFolderLocked();
  Domain& d = domainLocked(name);
  d.values.clear();
  d.replacedWhole = true;
  d.changedKeys.clear();
  d.dirty = true;
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  followFolderLocked();
  bool ok = true;
  for (auto& [name, d] : domains_) {
    if (d.dirty) {
      if (!writeLocked(name, d)) ok = false;
    } else {
      refreshLocked(name, d);
    }
  }
  return ok;
}

}  // namespace platform
