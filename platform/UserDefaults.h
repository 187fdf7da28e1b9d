// User defaults: the preferences of this program and the domains it shares with
// other programs.
//
// A look-up goes through the argument domain (values given on the command line,
// kept in memory only), the application domain (the main bundle's identifier,
// or a name given at start), then the suites added by name in the order they
// were added, then the registration domain (kept in memory only, never written).
// Writes go to the application domain.
//
// Every persistent domain is one XML property list,
//     $XDG_CONFIG_HOME/varnholt/<domain>.plist
// read on first use and written whole, atomically, by synchronize(). Other
// programs (the helper, the client) read and write the same files: synchronize()
// also re-reads every domain whose file another process has replaced since it was
// read, so a change made elsewhere is seen after the next synchronize().
// Keys changed here since the last synchronize are laid over the other process's
// file, so neither program loses the other's keys; a domain replaced whole with
// setPersistentDomain is written as given.
//
// All operations are safe from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace platform {

class UserDefaults {
 public:
  // The process-wide defaults. Its application domain is the name given to
  // setApplicationDomainName before first use, else the main bundle's identifier.
  static UserDefaults& standardUserDefaults();
  static void setApplicationDomainName(const std::string& name);
  // Forgets everything the standard defaults hold in memory (registered values,
  // suites, cached domains), for tests that start from a clean state.
  static void resetStandardUserDefaults();

  // Defaults with their own application domain. `folder` empty: the folder named
  // above, followed as the environment changes.
  explicit UserDefaults(std::string applicationDomain, std::string folder = "");
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& applicationDomain() const { return applicationDomain_; }
  // The folder that holds the domain files now, and the file of one domain.
  std::string folder() const;
  std::string pathForDomain(std::string_view domainName) const;

  // The argument domain: "-key value" pairs of the command line, consulted
  // before every other domain and never written.
  void setArgumentDomain(const Dictionary& arguments);
  // The "-key value" pairs of a command line as text values; anything else on
  // the line is passed over.
  static Dictionary argumentDomainFromCommandLine(int argc, char** argv);

  // The registration domain: values used when no persistent domain has the key.
  void registerDefaults(const Dictionary& defaults);
  Dictionary registeredDefaults() const;

  // Suites are read after the application domain; the application domain's own
  // name and a suite already added are ignored.
  void addSuiteNamed(const std::string& name);
  void removeSuiteNamed(const std::string& name);

  // Look-ups, with the platform's coercions: a string or number answers as text,
  // number or boolean; an array or dictionary only as itself.
  Value objectForKey(std::string_view key) const;  // null when absent
  std::optional<std::string> stringForKey(std::string_view key) const;
  bool boolForKey(std::string_view key) const;
  int64_t integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  std::optional<Array> arrayForKey(std::string_view key) const;
  std::optional<Dictionary> dictionaryForKey(std::string_view key) const;
  std::optional<Data> dataForKey(std::string_view key) const;

  // Writes to the application domain. A null value removes the key; a value a
  // property list cannot hold (an object reference) is refused with a log line.
  bool setObject(const Value& value, std::string_view key);
  void setString(const std::string& value, std::string_view key) { setObject(Value(value), key); }
  void setBool(bool value, std::string_view key) { setObject(Value(value), key); }
  void setInteger(int64_t value, std::string_view key) { setObject(Value(value), key); }
  void setDouble(double value, std::string_view key) { setObject(Value(value), key); }
  void removeObjectForKey(std::string_view key);

  // Whole persistent domains by name. Reading one re-reads its file when another
  // process replaced it and nothing here is waiting to be written.
  std::optional<Dictionary> persistentDomainForName(const std::string& name) const;
  bool setPersistentDomain(const Dictionary& domain, const std::string& name);
  void removePersistentDomainForName(const std::string& name);

  // Writes every changed domain and re-reads the files other processes changed.
  // Answers whether every write succeeded.
  bool synchronize();

  // The suite of debug switches that the client adds at launch: its bundle
  // identifier followed by ".runtimedebugflags".
  static std::string runtimeDebugFlagsSuiteName(const std::string& bundleIdentifier) {
    return bundleIdentifier + ".runtimedebugflags";
  }

  // A domain name is one file-name component of printable text without "/".
  static bool isValidDomainName(std::string_view name);

 private:
  struct FileStamp {
    bool exists = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  struct Domain {
    Dictionary values;
    FileStamp stamp;             // of the file as last read or written
    bool dirty = false;          // something here waits for synchronize()
    bool replacedWhole = false;  // set or removed as a whole: write as it stands
    std::map<std::string, bool, std::less<>> changedKeys;  // key -> set (true) or removed (false)
  };

  // All below are called with mutex_ held.
  void followFolderLocked() const;
  Domain& domainLocked(const std::string& name) const;
  void refreshLocked(const std::string& name, Domain& d) const;
  bool writeLocked(const std::string& name, Domain& d);
  static FileStamp stampOf(const std::string& path);
  Dictionary readDomainFile(const std::string& name, FileStamp* stamp) const;

  std::string applicationDomain_;
  std::string fixedFolder_;
  mutable std::string folder_;
  mutable std::mutex mutex_;
  Dictionary arguments_;
  Dictionary registered_;
  std::vector<std::string> suites_;
  mutable std::map<std::string, Domain, std::less<>> domains_;
};

}  // namespace platform
