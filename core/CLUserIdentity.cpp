#include "core/CLUserIdentity.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <filesystem>

#include "core/CLCommon.h"
#include "core/CLConfigurationManager.h"
#include "core/NSDataEncryption.h"
#include "core/NSStringExtensions.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/ProcessState.h"

using platform::Value;

namespace {

constexpr const char* kClassName = "CLUserIdentity";

std::mutex gSourceMutex;
CLUserIdentity::MachineSource gSource;

std::mutex gSharedMutex;
std::shared_ptr<CLUserIdentity> gShared;

// The identity is read afresh, from the standard machine facts.
const platform::ProcessStateReset kReset([] {
  CLUserIdentity::resetSharedIdentity();
  CLUserIdentity::setMachineSource({});
});

std::string hiddenDirectory() {
  return CLConfigurationManager::defaultManager()->applicationSupportHiddenDirectory().value_or("");
}

std::string newUUIDText() {
  gchar* uuid = g_uuid_string_random();
  std::string s = uuid ? uuid : "";
  g_free(uuid);
  for (auto& c : s) c = static_cast<char>(g_ascii_toupper(c));
  return s;
}

std::shared_ptr<CLUserIdentity> readCurrentFile() {
  const std::string path = CLUserIdentity::identityFilePath();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return nullptr;
  std::string error;
  auto bytes = platform::readFileBytes(path, &error);
  std::shared_ptr<CLUserIdentity> identity;
  if (!bytes) {
    CLLog("Identity file %@ cannot be read: %@", path, error);
  } else if (auto plain = NSDataEncryption::decryptDataWithKey(*bytes, NSDataEncryption::identityKey()); !plain) {
    CLLog("Identity file %@ is damaged or foreign and was set aside", path);
  } else if (auto object = platform::unarchiveKeyedObject(*plain, kClassName, &error); !object) {
    CLLog("Identity file %@ holds no identity (%@) and was set aside", path, error);
  } else {
    identity = CLUserIdentity::initWithCoder(*object);
  }
  if (!identity && bytes) {
    // The new identity will take the file's place; the old bytes are kept
    // beside it rather than lost.
    std::filesystem::rename(path, path + ".damaged", ec);
  }
  return identity;
}

}  // namespace

CLUserIdentity::CLUserIdentity(std::string guid, std::string model, std::string serial)
    : mGUID(std::move(guid)), mModel(std::move(model)), mSerial(std::move(serial)) {}

std::string CLUserIdentity::GUID() const {
  std::lock_guard lock(mutex_);
  return mGUID;
}
std::string CLUserIdentity::model() const {
  std::lock_guard lock(mutex_);
  return mModel;
}
std::string CLUserIdentity::serial() const {
  std::lock_guard lock(mutex_);
  return mSerial;
}
void CLUserIdentity::setGUID(const std::string& v) {
  std::lock_guard lock(mutex_);
  mGUID = v;
}
void CLUserIdentity::setModel(const std::string& v) {
  std::lock_guard lock(mutex_);
  mModel = v;
}
void CLUserIdentity::setSerial(const std::string& v) {
  std::lock_guard lock(mutex_);
  mSerial = v;
}

void CLUserIdentity::setMachineSource(MachineSource source) {
  std::lock_guard lock(gSourceMutex);
  gSource = std::move(source);
}

std::string CLUserIdentity::currentModel() {
  std::function<std::optional<std::string>()> f;
  {
    std::lock_guard lock(gSourceMutex);
    f = gSource.model;
  }
  return (f ? f() : GetMachineModelString()).value_or("");
}

std::string CLUserIdentity::currentSerial() {
  std::function<std::optional<std::string>()> f;
  {
    std::lock_guard lock(gSourceMutex);
    f = gSource.serial;
  }
  return (f ? f() : GetPlatformSerialNumberString()).value_or("");
}

std::string CLUserIdentity::identityFilePath() { return hiddenDirectory() + "/useridentity.vnt"; }
std::string CLUserIdentity::olderFilePath() { return hiddenDirectory() + "/user.identity"; }
std::string CLUserIdentity::oldestFilePath() {
  auto metrics = CLConfigurationManager::defaultManager()->metricsDirectory();
  return metrics ? *metrics + "/User.identity" : "";
}

platform::KeyedObject CLUserIdentity::encodeWithCoder() const {
  platform::KeyedObject out{kClassName, {}};
  std::lock_guard lock(mutex_);
  // Empty values are left out, as the archive leaves out absent objects.
  out.fields.set("GUID", mGUID.empty() ? Value() : Value(mGUID));
  out.fields.set("model", mModel.empty() ? Value() : Value(mModel));
  out.fields.set("serial", mSerial.empty() ? Value() : Value(mSerial));
  return out;
}

std::shared_ptr<CLUserIdentity> CLUserIdentity::initWithCoder(const platform::KeyedObject& archive) {
  auto text = [&](const char* key) {
    const std::string* s = archive.fields.get(key).string();
    return s ? *s : std::string();
  };
  return std::make_shared<CLUserIdentity>(text("GUID"), text("model"), text("serial"));
}

void CLUserIdentity::saveIdentity() const {
  std::string error;
  auto archive = platform::archiveKeyedObject(encodeWithCoder(), &error);
  if (!archive) {
    CLLog("Identity could not be archived: %@", error);
    return;
  }
  platform::Data blob = NSDataEncryption::encryptDataWithKey(*archive, NSDataEncryption::identityKey());
  // The file holds the machine's serial: it is the user's alone, in a folder
  // that is the user's alone.
  if (hiddenDirectory().empty()) return;
  const std::string path = identityFilePath();
  if (!platform::writeFileAtomically(path, blob, &error)) {
    CLLog("Identity file %@ could not be written: %@", path, error);
    return;
  }
  g_chmod(path.c_str(), 0600);
}

std::shared_ptr<CLUserIdentity> CLUserIdentity::loadFromOldFile() {
  std::shared_ptr<CLUserIdentity> identity;
  std::string error;
  if (auto bytes = platform::readFileBytes(olderFilePath(), &error)) {
    if (auto object = platform::unarchiveKeyedObject(*bytes, kClassName, &error)) {
      identity = initWithCoder(*object);
      // The older form kept each value as Base64 of its text.
      identity->setGUID(NSStringExtensions::stringWithBase64String(identity->GUID()).value_or(""));
      identity->setModel(NSStringExtensions::stringWithBase64String(identity->model()).value_or(""));
      identity->setSerial(NSStringExtensions::stringWithBase64String(identity->serial()).value_or(""));
    } else {
      CLLog("Older identity file %@ holds no identity: %@", olderFilePath(), error);
    }
  }
  if (!identity) {
    if (auto bytes = platform::readFileBytes(oldestFilePath(), &error)) {
      auto root = platform::unarchiveRootValue(*bytes, &error);
      if (root && root->isString() && !root->string()->empty())
        identity = std::make_shared<CLUserIdentity>(*root->string(), currentModel(), currentSerial());
      else
        CLLog("Oldest identity file %@ holds no identifier", oldestFilePath());
    }
  }
  if (identity) identity->saveIdentity();
  return identity;
}

void CLUserIdentity::removeOldFiles() {
  std::error_code ec;
  std::filesystem::remove(olderFilePath(), ec);
  std::filesystem::remove(oldestFilePath(), ec);
}

std::string CLUserIdentity::userIdentity() {
  std::lock_guard lock(gSharedMutex);
  if (gShared) return gShared->GUID();
  auto identity = readCurrentFile();
  if (!identity) identity = loadFromOldFile();
  if (identity) {
    const std::string model = currentModel();
    const std::string serial = currentSerial();
    // An empty stored value never matches: the identity is then made anew.
    if (identity->model().empty() || identity->model() != model || identity->serial().empty() ||
        identity->serial() != serial)
      identity->setGUID("");
  }
  if (!identity || identity->GUID().empty()) {
    identity = std::make_shared<CLUserIdentity>(newUUIDText(), currentModel(), currentSerial());
    if (!identity->GUID().empty()) identity->saveIdentity();
  }
  gShared = identity;
  return gShared->GUID();
}

void CLUserIdentity::resetSharedIdentity() {
  std::lock_guard lock(gSharedMutex);
  gShared.reset();
}
