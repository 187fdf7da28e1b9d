// The machine identity: a generated identifier kept in a small enciphered file,
// tied to this machine by the model and serial stored beside it. When either no
// longer matches (the folder was copied to another machine), a new identifier
// is made.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/KeyedArchive.h"
#include "platform/Value.h"

class CLUserIdentity : public platform::Object {
 public:
  // Where the identity learns the machine's model and serial. The default asks
  // the machine information; tests give fixed values.
  struct MachineSource {
    std::function<std::optional<std::string>()> model;
    std::function<std::optional<std::string>()> serial;
  };
  static void setMachineSource(MachineSource source);  // empty functions: the default
  static std::string currentModel();
  static std::string currentSerial();

  CLUserIdentity() = default;
  CLUserIdentity(std::string guid, std::string model, std::string serial);

  std::string GUID() const;
  std::string model() const;
  std::string serial() const;
  void setGUID(const std::string& v);
  void setModel(const std::string& v);
  void setSerial(const std::string& v);

  // The identifier of this machine, loaded or made at the first call and kept.
  static std::string userIdentity();
  // The identity of the two older files, saved in the current form; nothing
  // when neither holds one. The older files stay where they are.
  static std::shared_ptr<CLUserIdentity> loadFromOldFile();
  static void removeOldFiles();
  // Writes the current file (enciphered, atomically, readable by the user only).
  // A failed write is logged and otherwise ignored.
  void saveIdentity() const;

  platform::KeyedObject encodeWithCoder() const;
  static std::shared_ptr<CLUserIdentity> initWithCoder(const platform::KeyedObject& archive);

  // The files: the current one and the two older forms, in the configuration
  // manager's folders (empty when the folder cannot be made).
  static std::string identityFilePath();   // .varnholt/useridentity.vnt
  static std::string olderFilePath();      // .varnholt/user.identity
  static std::string oldestFilePath();     // VarnholtWeb/Identity/User.identity

  // Forgets the shared identity, so the next call loads it again. For tests.
  static void resetSharedIdentity();

 private:
  mutable std::mutex mutex_;
  std::string mGUID, mModel, mSerial;
};
