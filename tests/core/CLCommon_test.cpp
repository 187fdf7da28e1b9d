// Machine facts come from fixture trees that stand for "/" on machines of
// several kinds: with firmware tables (DMI), without them, with two graphics
// cards. Each test builds the files it needs at run time.
#include "core/CLCommon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/MachineFacts.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class MachineTree : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    root_ = tempPath("machine", true);
    scoped_ = std::make_unique<platform::ScopedMachineRoot>(root_);
  }
  void TearDown() override {
    scoped_.reset();
    TempHomeTest::TearDown();
  }
  // Writes a file of the fixture machine ("/sys/..." under the root).
  void put(const std::string& path, const std::string& text) {
    fs::path file = root_ + path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  void remove(const std::string& path) { fs::remove_all(root_ + path); }
  // Starts the cached answers afresh, as a new launch on the same machine would.
  void relaunch() { platform::setMachineRoot(root_); }

  std::string root_;
  std::unique_ptr<platform::ScopedMachineRoot> scoped_;
};

using MachineIdentityFacts = MachineTree;

TEST_F(MachineIdentityFacts, MachineWithFirmwareTablesGivesItsModelAndSerial) {
  put("/sys/class/dmi/id/product_name", "XPS 13 9360\n");
  put("/sys/class/dmi/id/product_serial", "  5CG1234XYZ \n");
  put("/etc/machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
  EXPECT_EQ(GetMachineModelString(), "XPS 13 9360");
  EXPECT_EQ(GetPlatformSerialNumberString(), "5CG1234XYZ");

  // Answers are kept for the process, even when the files change under it.
  put("/sys/class/dmi/id/product_serial", "OTHER\n");
  EXPECT_EQ(GetPlatformSerialNumberString(), "5CG1234XYZ");
}

TEST_F(MachineIdentityFacts, MachineWithoutFirmwareTablesGetsStableFallbacks) {
  put("/proc/sys/kernel/arch", "x86_64\n");
  put("/etc/machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
  EXPECT_EQ(GetMachineModelString(), "Linux-x86_64");
  auto serial = GetPlatformSerialNumberString();
  ASSERT_TRUE(serial.has_value());
  // The hash of this machine id is pinned: a different answer after a change
  // to the code would renew the identity of every such machine. (HMAC-SHA256
  // of the id keyed with "com.varnholt.platform-serial", first 16 hex digits.)
  EXPECT_EQ(*serial, "931B403DEB00FA6D");
  EXPECT_EQ(serial->find("3d1219c7"), std::string::npos);

  relaunch();
  EXPECT_EQ(GetPlatformSerialNumberString(), serial);
  EXPECT_EQ(GetMachineModelString(), "Linux-x86_64");

  // The id in capitals is the same id.
  put("/etc/machine-id", "3D1219C7C4C5404AAA1F6D2A48ADFDA4\n");
  relaunch();
  EXPECT_EQ(GetPlatformSerialNumberString(), serial);

  // Firmware tables that exist but leave the serial empty (many virtual
  // machines) count as unreadable; another machine id gives another serial.
  put("/sys/class/dmi/id/product_serial", "\n");
  put("/etc/machine-id", "0123456789abcdef0123456789abcdef\n");
  relaunch();
  auto other = GetPlatformSerialNumberString();
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(*other, *serial);
  EXPECT_EQ(other->size(), 16u);
}

TEST_F(MachineIdentityFacts, FallbackOrderForModelAndMachineId) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::string> model;
    bool hasSerial;
  };
  const Case cases[] = {
      {"device tree model with its NUL",
       {{"/proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31)},
        {"/var/lib/dbus/machine-id", "0123456789abcdef0123456789abcdef"}},
       "Raspberry Pi 4 Model B Rev 1.4",
       true},
      {"firmware device tree",
       {{"/sys/firmware/devicetree/base/model", "Pine64 PinePhone"}, {"/etc/machine-id", "uninitialized\n"}},
       "Pine64 PinePhone",
       false},
      {"empty product name, first-boot machine id, D-Bus id",
       {{"/sys/class/dmi/id/product_name", " \n"},
        {"/proc/sys/kernel/arch", "aarch64"},
        {"/etc/machine-id", "uninitialized\n"},
        {"/var/lib/dbus/machine-id", "0123456789abcdef0123456789abcdef\n"}},
       "Linux-aarch64",
       true},
      {"nothing at all", {}, "Linux", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove("/");
    for (const auto& [path, text] : c.files) put(path, text);
    relaunch();
    EXPECT_EQ(GetMachineModelString(), c.model);
    EXPECT_EQ(GetPlatformSerialNumberString().has_value(), c.hasSerial);
  }
}

TEST_F(MachineIdentityFacts, MissingSerialIsLookedForAgainAtTheNextCall) {
  EXPECT_EQ(GetPlatformSerialNumberString(), std::nullopt);
  put("/etc/machine-id", "0123456789abcdef0123456789abcdef\n");
  EXPECT_TRUE(GetPlatformSerialNumberString().has_value());
}

TEST(MachineIdentityOfThisMachine, ModelAndSerialAreStable) {
  platform::ScopedMachineRoot real("");
  auto model = GetMachineModelString();
  auto serial = GetPlatformSerialNumberString();
  ASSERT_TRUE(model.has_value());
  EXPECT_FALSE(model->empty());
  if (!serial) GTEST_SKIP() << "this machine has neither a readable DMI serial nor a machine id";
  platform::setMachineRoot("");
  EXPECT_EQ(GetMachineModelString(), model);
  EXPECT_EQ(GetPlatformSerialNumberString(), serial);
}

}  // namespace
