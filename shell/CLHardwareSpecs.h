// The hardware description every programmatic store request carries: ten facts
// about the machine in a fixed order, and their text form.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Value.h"

// The facts in their order: "model", "cpu", "ram", "hdd", "vram", "gpu", "osx",
// "loc", "mac", "guid". Every key is present; a fact that cannot be read gives
// its fallback ("0" video memory, "Unknown" graphics, "" Ethernet address).
// The raw free byte count of the home volume goes to `homeBytesFree`.
platform::Dictionary CLCollectHardwareSpecs(uint64_t* homeBytesFree);

// "key=value" pairs in the dictionary's order joined by "|". Values go in as
// they are, unescaped.
std::string CLHardwareSpecsText(const platform::Dictionary& specs);

// "language+country": the user's first preferred language and the country of
// the current locale. The language comes from the "AppleLanguages" default when
// one is set, else from LANGUAGE, LC_ALL, LC_MESSAGES or LANG ("pt_BR.UTF-8"
// gives "pt-BR"); the country from LC_ALL, LC_MESSAGES or LANG. The C locale
// counts as English with no country. `getenv` stands in for the environment.
std::string CLLanguageAndCountry(const std::function<std::optional<std::string>(const char*)>& getenv);
