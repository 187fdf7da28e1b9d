// The hardware description: its ten facts in order, their text, the fallbacks
// on a machine that tells little, and the language and country.
#include "shell/CLHardwareSpecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/CLCommon.h"
#include "platform/MachineFacts.h"
#include "shell/CLAppDelegate.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

using HardwareSpecsTest = shelltest::ShellTest;

const std::vector<std::string> kKeys = {"model", "cpu", "ram", "hdd", "vram", "gpu", "osx", "loc", "mac", "guid"};

TEST_F(HardwareSpecsTest, TenFactsInOrderAndTheirText) {
  CLAppDelegate::Environment env;
  env.anotherCopyRunning = [] { return false; };
  CLAppDelegate delegate(env);
  delegate.initHardwareSpecs();
  const platform::Dictionary& specs = delegate.hardwareSpecs();
  EXPECT_EQ(specs.keys(), kKeys);
  EXPECT_TRUE(specs.get("cpu").toString().starts_with("i386,"));
  EXPECT_EQ(specs.get("hdd").toString(), std::to_string(gHomeBytesFree >> 20));
  EXPECT_GT(gHomeBytesFree, 0u);
  EXPECT_EQ(specs.get("guid").toString(), CLUserIdentity::userIdentity());

  std::string text = delegate.hardwareSpecsAsString();
  EXPECT_TRUE(text.starts_with("model=" + specs.get("model").toString() + "|cpu="));
  EXPECT_TRUE(text.ends_with("|guid=" + CLUserIdentity::userIdentity()));
  bool separatorInValues = std::any_of(specs.begin(), specs.end(), [](const auto& e) {
    return e.second.toString().find('|') != std::string::npos;
  });
  if (!separatorInValues) {
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 9);
  }
}

TEST_F(HardwareSpecsTest, AMachineThatTellsLittleStillGivesEveryFact) {
  platform::ScopedMachineRoot bare(tempPath("bare", true));
  uint64_t freeBytes = 0;
  platform::Dictionary specs = CLCollectHardwareSpecs(&freeBytes);
  EXPECT_EQ(specs.keys(), kKeys);
  EXPECT_EQ(specs.get("cpu").toString(), "i386,0,0,0");
  EXPECT_EQ(specs.get("ram").toString(), "0");
  EXPECT_EQ(specs.get("vram").toString(), "0");
  EXPECT_EQ(specs.get("mac").toString(), "");
  EXPECT_FALSE(specs.get("gpu").toString().empty());
  EXPECT_GT(freeBytes, 0u);
}

TEST(HardwareSpecsText, ValuesGoInAsTheyAre) {
  platform::Dictionary specs{{"model", "A|B"}, {"cpu", "x=y"}, {"guid", ""}};
  EXPECT_EQ(CLHardwareSpecsText(specs), "model=A|B|cpu=x=y|guid=");
  EXPECT_EQ(CLHardwareSpecsText({}), "");
}

TEST_F(HardwareSpecsTest, LanguageAndCountry) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* expected;
  };
  const Case cases[] = {
      {{{"LANG", "en_US.UTF-8"}}, "en-US+US"},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr_CA:de"}}, "fr-CA+DE"},
      {{{"LANG", "en_GB.UTF-8"}, {"LC_ALL", "pt_BR.UTF-8@latin"}}, "pt-BR+BR"},
      {{{"LANG", "de_AT.UTF-8"}, {"LC_MESSAGES", "it_IT"}}, "it-IT+IT"},
      {{{"LANG", "nl"}}, "nl+"},
      {{{"LANG", "C.UTF-8"}}, "en+"},
      {{{"LANGUAGE", "sv"}, {"LANG", "POSIX"}}, "sv+"},
      {{}, "en+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    auto getenv = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(CLLanguageAndCountry(getenv), c.expected);
  }
  // A language list in the preferences comes first.
  defaults().setObject(platform::Value(platform::Array{"es-MX", "en"}), "AppleLanguages");
  EXPECT_EQ(CLLanguageAndCountry([](const char* name) -> std::optional<std::string> {
              return std::string(name) == "LANG" ? std::optional<std::string>("en_US.UTF-8") : std::nullopt;
            }),
            "es-MX+US");
}

}  // namespace
