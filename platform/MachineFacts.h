// Facts about the machine, read from the kernel's files (/sys, /proc), the
// system's configuration (/etc), the PCI name database and uname. Every file
// is read under a root folder prefix, so tests point the readers at a fixture
// tree instead of the real machine. The answers here are raw facts; the
// client's rules for turning them into its machine description live in core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The folder that stands for "/" when the machine is read: empty for the real
// system. `pciIdsPath` names the PCI name database; empty means the system's
// own. Every change bumps machineRootGeneration(), so cached answers built on
// the old root are recomputed. Main thread only.
void setMachineRoot(const std::string& root, const std::string& pciIdsPath = "");
const std::string& machineRoot();
unsigned machineRootGeneration();

// Sets a root for the life of the object and puts the previous one back.
class ScopedMachineRoot {
 public:
  explicit ScopedMachineRoot(const std::string& root, const std::string& pciIdsPath = "");
  ~ScopedMachineRoot();
  ScopedMachineRoot(const ScopedMachineRoot&) = delete;
  ScopedMachineRoot& operator=(const ScopedMachineRoot&) = delete;

 private:
  std::string savedRoot_;
  std::string savedPciIds_;
};

// An absolute system path ("/sys/...") under the current root.
std::string machinePath(std::string_view absolutePath);

// The text of a small system file under the root, with NUL characters removed
// and white space trimmed at both ends; nothing when it cannot be read.
std::optional<std::string> readMachineFile(std::string_view absolutePath);

// The kernel's name for itself, its release and the hardware architecture
// ("Linux", "6.1.0-18-amd64", "x86_64"). On the real system from uname(); under
// a fixture root from proc/sys/kernel/{ostype,osrelease,arch}, empty where missing.
struct Uname {
  std::string sysname;
  std::string release;
  std::string machine;
};
Uname machineUname();

// The processors online (/sys/devices/system/cpu/online, "0-3,6"); 0 when unknown.
unsigned processorCount();
// The installed memory in bytes (MemTotal of /proc/meminfo); 0 when unknown.
uint64_t physicalMemoryBytes();

// One device of /sys/bus/pci/devices: its slot name, vendor and device ids and
// its 24-bit class code (base class, subclass, programming interface).
struct PCIDevice {
  std::string slot;
  uint16_t vendorID = 0;
  uint16_t deviceID = 0;
  uint32_t classCode = 0;
};
// The devices in slot order; nothing when the bus folder cannot be read. A
// device whose ids cannot be read is left out.
std::optional<std::vector<PCIDevice>> pciDevices();
// The device's name from the PCI name database (libpci), without the vendor
// and without numbers; nothing when the database has no name for it.
std::optional<std::string> pciDeviceName(uint16_t vendorID, uint16_t deviceID);

// One interface of /sys/class/net.
struct NetworkInterface {
  std::string name;
  int ifindex = 0;
  int type = -1;               // ARPHRD_*; 1 is Ethernet
  int addrAssignType = -1;     // 0 is the permanent address of the hardware
  bool hasDevice = false;      // backed by a device (not a bridge, veth, ifb or loopback)
  bool wireless = false;
  std::string address;         // as the kernel writes it ("02:fc:00:00:00:01")
};
// The interfaces in name order; empty when the folder cannot be read.
std::vector<NetworkInterface> networkInterfaces();

}  // namespace platform
