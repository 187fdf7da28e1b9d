// Machine facts come from fixture trees that stand for "/" on machines of
// several kinds: with firmware tables (DMI), without them, with two graphics
// cards. Each test builds the files it needs at run time.
#include "core/CLCommon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <gio/gio.h>

#include "platform/Log.h"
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

// A PCI device of the fixture machine: its ids and class as the kernel writes them.
struct FixtureDevice {
  std::string slot, vendor, device, classCode;
};

class GraphicsFacts : public MachineTree {
 protected:
  void putDevices(const std::vector<FixtureDevice>& devices) {
    for (const auto& d : devices) {
      const std::string base = "/sys/bus/pci/devices/" + d.slot;
      put(base + "/vendor", d.vendor + "\n");
      put(base + "/device", d.device + "\n");
      put(base + "/class", d.classCode + "\n");
    }
  }
  // A name database of our own, for names the system's file does not have.
  std::string putNameDatabase() {
    const std::string path = tempPath("pci.ids");
    std::ofstream(path) << "# test names\n"
                           "10de  NVIDIA Corporation\n"
                           "\t0863  C79 [GeForce 9400M]\n"
                           "\t0647  G96CM [GeForce 9600M GT]\n"
                           "8086  Intel Corporation\n"
                           "\t3e9b  CoffeeLake-H GT2 [UHD Graphics 630, Mobile Edition, Rev B]\n"
                           "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                           "\t73bf  Navi 21, [Radeon RX 6800/6800 XT / 6900 XT]\n";
    return path;
  }
};

TEST_F(GraphicsFacts, MachineWithTwoDisplayControllersListsBothInOrder) {
  // The integrated card before the discrete one is turned round, so the
  // discrete card leads; the second card is a "3D controller", which counts.
  putDevices({{"0000:00:00.0", "0x10de", "0x0a82", "0x060000"},   // host bridge
              {"0000:00:10.0", "0x10de", "0x0863", "0x030000"},
              {"0000:01:00.0", "0x10de", "0x0647", "0x030200"},
              {"0000:02:00.0", "0x10de", "0x0be3", "0x040300"},   // audio of the card
              {"0000:03:00.0", "0x1af4", "0x1050", "0x030000"}}); // virtual card of another vendor
  EXPECT_EQ(GetGraphicsCardIDsString(), "G96CM [GeForce 9600M GT]+0x10de+0x0647,C79 [GeForce 9400M]+0x10de+0x0863");
}

TEST_F(GraphicsFacts, EntriesFollowTheNameRules) {
  platform::ScopedMachineRoot names(root_, putNameDatabase());
  struct Case {
    const char* name;
    std::vector<FixtureDevice> devices;
    std::string expected;
  };
  const Case cases[] = {
      {"long name cut to 32 characters, commas made spaces",
       {{"0000:00:02.0", "0x8086", "0x3e9b", "0x030000"}},
       "CoffeeLake-H GT2 [UHD Graphics 6+0x8086+0x3e9b"},
      {"comma inside the first 32 characters",
       {{"0000:03:00.0", "0x1002", "0x73bf", "0x030000"}},
       "Navi 21  [Radeon RX 6800/6800 XT+0x1002+0x73bf"},
      {"device the name database does not know",
       {{"0000:01:00.0", "0x10de", "0x2f00", "0x030000"}},
       "Device 2f00+0x10de+0x2f00"},
      {"discrete card already first stays first",
       {{"0000:01:00.0", "0x10de", "0x0647", "0x030000"}, {"0000:02:00.0", "0x10de", "0x0863", "0x030000"}},
       "G96CM [GeForce 9600M GT]+0x10de+0x0647,C79 [GeForce 9400M]+0x10de+0x0863"},
      {"only other vendors and other classes", {{"0000:00:01.0", "0x1234", "0x1111", "0x030000"},
                                                 {"0000:00:02.0", "0x8086", "0x1234", "0x020000"}},
       "Unknown+0x00+0x00"},
      {"a device whose ids cannot be read is skipped",
       {{"0000:00:01.0", "nonsense", "0x1111", "0x030000"}, {"0000:01:00.0", "0x10de", "0x0863", "0x030000"}},
       "C79 [GeForce 9400M]+0x10de+0x0863"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove("/sys");
    putDevices(c.devices);
    platform::setMachineRoot(root_, tempPath("pci.ids"));
    EXPECT_EQ(GetGraphicsCardIDsString(), c.expected);
  }
}

TEST_F(GraphicsFacts, MachineWithoutPciBusIsUnknownForGood) {
  EXPECT_EQ(GetGraphicsCardIDsString(), "Unknown+0x00+0x00");
  putDevices({{"0000:01:00.0", "0x10de", "0x0863", "0x030000"}});
  EXPECT_EQ(GetGraphicsCardIDsString(), "Unknown+0x00+0x00");
  relaunch();
  EXPECT_EQ(GetGraphicsCardIDsString(), "C79 [GeForce 9400M]+0x10de+0x0863");
}

TEST_F(GraphicsFacts, MissingOrDamagedNameDatabaseStillListsTheCards) {
  putDevices({{"0000:01:00.0", "0x10de", "0x0863", "0x030000"}});
  {
    platform::ScopedMachineRoot names(root_, tempPath("no-such-pci.ids"));
    EXPECT_EQ(GetGraphicsCardIDsString(), "Device 0863+0x10de+0x0863");
  }
  // The name library stops the process on a damaged file unless it is caught.
  std::ofstream(tempPath("damaged.ids")) << "10de  NVIDIA Corporation\n\tzz!  not an id\n";
  platform::ScopedMachineRoot names(root_, tempPath("damaged.ids"));
  platform::LogCapture log;
  EXPECT_EQ(GetGraphicsCardIDsString(), "Device 0863+0x10de+0x0863");
  EXPECT_TRUE(log.contains("PCI name lookup failed"));
}

TEST_F(GraphicsFacts, VideoMemoryIsTheLargestCardsInMiB) {
  EXPECT_EQ(GetVideoMemoryInMBString(), std::nullopt);
  put("/sys/class/drm/card0/device/mem_info_vram_total", "536870912\n");
  put("/sys/class/drm/card1/device/mem_info_vram_total", "17163091968\n");
  put("/sys/class/drm/card1-DP-1/device/mem_info_vram_total", "99999999999999\n");
  put("/sys/class/drm/card2/device/vendor", "0x8086\n");
  EXPECT_EQ(GetVideoMemoryInMBString(), "16368");
}

using ProcessorFacts = MachineTree;

TEST_F(ProcessorFacts, ClockComesFromTheBestSourceThere) {
  const std::string cpufreq = "/sys/devices/system/cpu/cpu0/cpufreq/";
  const std::string cpuinfo =
      "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz\n"
      "cpu MHz\t\t: 2596.126\n\nprocessor\t: 1\ncpu MHz\t\t: 3100.000\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::string> mhz;
  };
  const Case cases[] = {
      {"nominal clock first",
       {{cpufreq + "base_frequency", "2600000\n"}, {cpufreq + "cpuinfo_max_freq", "4300000\n"}, {"/proc/cpuinfo", cpuinfo}},
       "2600"},
      {"then the maximum", {{cpufreq + "cpuinfo_max_freq", "4300999\n"}, {"/proc/cpuinfo", cpuinfo}}, "4300"},
      {"then the first processor's current clock, whole MHz", {{"/proc/cpuinfo", cpuinfo}}, "2596"},
      {"then the model name",
       {{"/proc/cpuinfo", "processor\t: 0\nmodel name\t: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz\n"}},
       "2400"},
      {"nothing", {{"/proc/cpuinfo", "processor\t: 0\nmodel name\t: ARMv8 Processor rev 1\n"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove("/");
    for (const auto& [path, text] : c.files) put(path, text);
    relaunch();
    EXPECT_EQ(GetCPUFrequencyInMHzString(), c.mhz);
  }
  EXPECT_FALSE(IsRosettaAvailable());
}

TEST_F(ProcessorFacts, ProcessorCountAndMemory) {
  EXPECT_EQ(platform::processorCount(), 0u);
  EXPECT_EQ(platform::physicalMemoryBytes(), 0u);
  put("/sys/devices/system/cpu/online", "0-3,6,8-9\n");
  put("/proc/meminfo", "MemTotal:       24680656 kB\nMemFree:         1000000 kB\n");
  EXPECT_EQ(platform::processorCount(), 7u);
  EXPECT_EQ(platform::physicalMemoryBytes(), 24680656ull * 1024);
  put("/sys/devices/system/cpu/online", "3-1\n");
  EXPECT_EQ(platform::processorCount(), 0u);
}

TEST_F(ProcessorFacts, SystemVersionIsTheKernelRelease) {
  struct Case {
    const char* release;
    int32_t major, minor, bugFix;
  };
  const Case cases[] = {
      {"6.1.0-18-amd64\n", 6, 1, 0},
      {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133},
      {"4.19", 4, 19, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    put("/proc/sys/kernel/osrelease", c.release);
    relaunch();
    GetSystemVersion(nullptr, nullptr, nullptr);
    int32_t major = -1, minor = -1, bugFix = -1;
    GetSystemVersion(&major, &minor, &bugFix);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(bugFix, c.bugFix);
  }
  // An unknown version is read again at the next call.
  put("/proc/sys/kernel/osrelease", "6.6.9");
  int32_t minor = 0;
  GetSystemVersion(nullptr, &minor, nullptr);
  EXPECT_EQ(minor, 6);

  // Whatever the kernel's numbers, the thresholds answer as on the newest release.
  put("/proc/sys/kernel/osrelease", "10.0.0");
  relaunch();
  EXPECT_TRUE(IsLionOrLater());
  EXPECT_TRUE(IsSnowLeopardOrLater());
  EXPECT_TRUE(IsMountainLionOrLater());
  EXPECT_TRUE(IsMavericksOrLater());
  EXPECT_FALSE(IsSnowLeopardOrEarlier());
}

using NetworkFacts = MachineTree;

TEST_F(NetworkFacts, PrimaryEthernetIsTheWiredHardwareInterface) {
  struct Interface {
    std::string name;
    int ifindex, type, assign;
    bool device, wireless;
    std::string address;
  };
  auto putInterface = [&](const Interface& i) {
    const std::string base = "/sys/class/net/" + i.name;
    put(base + "/ifindex", std::to_string(i.ifindex) + "\n");
    put(base + "/type", std::to_string(i.type) + "\n");
    put(base + "/addr_assign_type", std::to_string(i.assign) + "\n");
    put(base + "/address", i.address + "\n");
    if (i.device) fs::create_directories(root_ + base + "/device");
    if (i.wireless) fs::create_directories(root_ + base + "/wireless");
  };
  putInterface({"lo", 1, 772, 0, false, false, "00:00:00:00:00:00"});
  putInterface({"docker0", 3, 1, 3, false, false, "02:42:ac:11:00:01"});
  putInterface({"ifb0", 4, 1, 1, false, false, "aa:bb:cc:dd:ee:01"});
  putInterface({"wlp2s0", 2, 1, 0, true, true, "A4:C3:F0:11:22:33"});
  EXPECT_EQ(CLCopyMACAddressString(), "a4:c3:f0:11:22:33");

  putInterface({"enx0050b6", 9, 1, 3, true, false, "00:50:b6:00:00:09"});  // USB adapter with a set address
  EXPECT_EQ(CLCopyMACAddressString(), "00:50:b6:00:00:09");
  putInterface({"enp0s31f6", 7, 1, 0, true, false, "54:E1:AD:0A:0B:0C"});
  putInterface({"eth9", 8, 1, 0, true, false, "garbage"});
  std::vector<std::string> order;
  EXPECT_EQ(MatchPrimaryEthernetInterfaces(&order), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"enp0s31f6", "enx0050b6", "wlp2s0"}));
  EXPECT_EQ(CLCopyMACAddressString(), "54:e1:ad:0a:0b:0c");

  uint8_t small[5];
  EXPECT_EQ(ReadMACAddressOfInterfaces(order, small, sizeof small), -1);
  uint8_t bytes[6];
  EXPECT_EQ(ReadMACAddressOfInterfaces({"eth9", "lo"}, bytes, sizeof bytes), -1);
}

TEST_F(NetworkFacts, MachineWithoutEthernetHasNoAddress) {
  std::vector<std::string> order{"stale"};
  EXPECT_EQ(MatchPrimaryEthernetInterfaces(&order), -1);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(CLCopyMACAddressString(), std::nullopt);
}

TEST(VersionStrings, CompareAsTheTableSays) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.0", "1.0", 0},
      {"1.10", "1.9", 1},
      {"1.0b1", "1.0", -1},
      {"1.0", "1.0.1", -1},
      {"2.4.50", "2.4.5", 1},
      {"1.a", "1.1", -1},
      {"", "1", -1},
      {"", "", 0},
      {"1.0", "1.0b", 1},
      {"1..2", "1.2", -1},      // a second period against a number: the number is newer
      {"1.0b2", "1.0b10", -1},  // numbers after the text compare as numbers
      {"1.0a", "1.0b", -1},
      {"1.0B", "1.0b", -1},     // text compares case-sensitively
      {"010", "10", 0},
      {"\u0661\u0660", "9", 1},  // any script's digits are a number: Arabic-Indic 10
      {"99999999999999999999", "2147483647", 0},  // numbers saturate
      {"2.4.50", "2.4.50", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareVersionStrings(c.a, c.b), c.expected);
    EXPECT_EQ(CompareVersionStrings(c.b, c.a), -c.expected);
  }
  EXPECT_EQ(SplitVersionString("1.10b3"), (std::vector<std::string>{"1", ".", "10", "b", "3"}));
  EXPECT_EQ(SplitVersionString("1..2"), (std::vector<std::string>{"1", ".", ".", "2"}));
  EXPECT_TRUE(SplitVersionString("").empty());
  EXPECT_EQ(VersionCharacterClass("7x"), 0);
  EXPECT_EQ(VersionCharacterClass(".."), 1);
  EXPECT_EQ(VersionCharacterClass("."), 2);
}

TEST(DeviceData, ReadsFirstBitsOfTheRightSizesOnly) {
  using platform::Data;
  using platform::Value;
  EXPECT_EQ(GetUInt16FromCFData(Value(Data{0xde, 0x10})), 0x10de);
  EXPECT_EQ(GetUInt16FromCFData(Value(Data{0xde, 0x10, 0x00, 0x00})), 0x10de);
  EXPECT_EQ(GetUInt16FromCFData(Value(Data{0xde, 0x10, 0x00})), 0);
  EXPECT_EQ(GetUInt16FromCFData(Value("0x10de")), 0);
  EXPECT_EQ(GetUInt32FromCFData(Value(Data{0x00, 0x00, 0x03, 0x00})), 0x30000u);
  EXPECT_EQ(GetUInt32FromCFData(Value(Data{0x00, 0x00})), 0u);
  EXPECT_EQ(GetUInt32FromCFData(Value()), 0u);
}

TEST(WebEngineVersion, ReadFromTheUserAgent) {
  struct Case {
    const char* agent;
    int major, minor, build;
  };
  const Case cases[] = {
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15", 605,
       1, 15},
      {"Mozilla/5.0 AppleWebKit/531.22.7.4 Safari", 531, 22, 7},
      {"Mozilla/5.0 AppleWebKit/537 (KHTML)", 537, 0, 0},
      {"Mozilla/5.0 AppleWebKit/612.1", 612, 1, 0},
      {"Mozilla/5.0 (X11) Gecko/20100101 Firefox/115.0", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent);
    int major = -1, minor = -1, build = -1;
    GetWebKitVersionFromUserAgent(c.agent, &major, &minor, &build);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(build, c.build);
  }
}

using TrashAndVolumes = testsupport::TempHomeTest;

TEST_F(TrashAndVolumes, MovesItemsIntoTheUsersTrash) {
  // GLib reads the data folder once per process; with another folder cached
  // the item would go to that Trash instead of the temporary one.
  if (std::string(g_get_user_data_dir()) != std::string(std::getenv("XDG_DATA_HOME")))
    GTEST_SKIP() << "GLib keeps another process-wide data folder";
  const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash";
  fs::create_directories(home() + "/Old Copy.app/Contents");
  std::ofstream(home() + "/Old Copy.app/Contents/Info.plist") << "x";
  platform::LogCapture log;
  EXPECT_EQ(MoveItemToTrash("~/Old Copy.app"), 0);
  EXPECT_FALSE(fs::exists(home() + "/Old Copy.app"));
  EXPECT_TRUE(fs::exists(trash + "/files/Old Copy.app/Contents/Info.plist"));
  EXPECT_TRUE(fs::exists(trash + "/info/Old Copy.app.trashinfo"));
  EXPECT_TRUE(log.contains("~/Old Copy.app moved to Trash"));

  log.clear();
  EXPECT_NE(MoveItemToTrash(home() + "/missing"), 0);
  EXPECT_NE(MoveItemToTrash(""), 0);
  EXPECT_EQ(MoveItemToTrash(home() + "/" + std::string(2048, 'x')), -1);
  EXPECT_EQ(MoveItemToTrash(std::string("/tmp/\xff\xfe")), -1);
  EXPECT_FALSE(log.contains("moved to Trash"));
}

TEST_F(TrashAndVolumes, CaseSensitivityOfTheVolume) {
  // The test folders live on a Linux file system, which tells case apart.
  EXPECT_TRUE(IsPathOnCaseSensitiveVolume(home()));
  EXPECT_TRUE(IsAppOnCaseSensitiveVolume());
  EXPECT_FALSE(IsPathOnCaseSensitiveVolume(home() + "/missing/app"));
}

}  // namespace
