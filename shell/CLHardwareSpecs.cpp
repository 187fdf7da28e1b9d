#include "shell/CLHardwareSpecs.h"

#include <cstdlib>

#include "core/CLCommon.h"
#include "core/CLUserIdentity.h"
#include "core/NSFileManagerExtensions.h"
#include "platform/Format.h"
#include "platform/MachineFacts.h"
#include "platform/UserDefaults.h"

namespace {

struct LocaleName {
  std::string language;
  std::string country;
};

// "pt_BR.UTF-8@euro" -> {"pt", "BR"}; "C" and "POSIX" have no language of
// their own.
LocaleName parseLocaleName(std::string name) {
  if (auto cut = name.find_first_of(".@"); cut != std::string::npos) name.resize(cut);
  if (name.empty() || name == "C" || name == "POSIX") return {};
  LocaleName parsed;
  auto sep = name.find_first_of("_-");
  parsed.language = name.substr(0, sep);
  if (sep != std::string::npos) parsed.country = name.substr(sep + 1);
  return parsed;
}

std::string languageTag(const LocaleName& name) {
  return name.country.empty() ? name.language : name.language + "-" + name.country;
}

}  // namespace

std::string CLLanguageAndCountry(const std::function<std::optional<std::string>(const char*)>& getenv) {
  auto env = [&](const char* name) -> std::string {
    auto v = getenv(name);
    return v ? *v : std::string();
  };
  // The locale the user reads the program in.
  std::string localeName = env("LC_ALL");
  if (localeName.empty()) localeName = env("LC_MESSAGES");
  if (localeName.empty()) localeName = env("LANG");
  LocaleName locale = parseLocaleName(localeName);

  std::string language;
  if (auto langs = platform::UserDefaults::standardUserDefaults().arrayForKey("AppleLanguages");
      langs && !langs->empty() && langs->at(0).isString())
    language = *langs->at(0).string();
  if (language.empty()) {
    std::string first = env("LANGUAGE");
    first = first.substr(0, first.find(':'));
    language = languageTag(parseLocaleName(first));
  }
  if (language.empty()) language = languageTag(locale);
  if (language.empty()) language = "en";
  return language + "+" + locale.country;
}

platform::Dictionary CLCollectHardwareSpecs(uint64_t* homeBytesFree) {
  platform::Dictionary specs;
  specs.set("model", GetMachineModelString().value_or(""));
  // The architecture stays the one the store has always been told.
  specs.set("cpu", platform::format("%@,%u,%@,%u", "i386", platform::processorCount(),
                                    GetCPUFrequencyInMHzString().value_or("0"), IsRosettaAvailable() ? 1u : 0u));
  specs.set("ram", platform::format("%llu", platform::physicalMemoryBytes() >> 20));
  uint64_t freeBytes = NSFileManagerExtensions::homeDirectoryBytesFree();
  if (homeBytesFree) *homeBytesFree = freeBytes;
  specs.set("hdd", platform::format("%llu", freeBytes >> 20));
  specs.set("vram", GetVideoMemoryInMBString().value_or("0"));
  std::string gpu = GetGraphicsCardIDsString();
  specs.set("gpu", gpu.empty() ? std::string("Unknown") : gpu);
  int32_t major = 0, minor = 0, bugFix = 0;
  GetSystemVersion(&major, &minor, &bugFix);
  specs.set("osx", platform::format("%d.%d.%d", major, minor, bugFix));
  specs.set("loc", CLLanguageAndCountry([](const char* name) -> std::optional<std::string> {
              const char* v = std::getenv(name);
              return v ? std::optional<std::string>(v) : std::nullopt;
            }));
  // A machine without an Ethernet interface sends the field empty.
  specs.set("mac", CLCopyMACAddressString().value_or(""));
  specs.set("guid", CLUserIdentity::userIdentity());
  return specs;
}

std::string CLHardwareSpecsText(const platform::Dictionary& specs) {
  std::string text;
  for (const auto& [key, value] : specs) {
    if (!text.empty()) text += "|";
    text += key + "=" + value.toString();
  }
  return text;
}
