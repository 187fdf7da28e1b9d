#include "platform/MachineFacts.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

extern "C" {
#include <pci/pci.h>
}

#include "platform/Log.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string gRoot;
std::string gPciIdsPath;
unsigned gGeneration = 1;

std::string trimmed(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  const char* space = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

// Kernel attribute files are small; anything larger is not one of them.
constexpr std::streamsize kMaxFactFileSize = 64 * 1024;

std::optional<std::string> readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<size_t>(kMaxFactFileSize), '\0');
  in.read(text.data(), kMaxFactFileSize);
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// A number as the kernel writes it in sysfs ("0x10de", "1", "0x030000").
std::optional<unsigned long> parseNumber(const std::optional<std::string>& text, int base) {
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long value = std::strtoul(text->c_str(), &end, base);
  if (errno != 0 || end == text->c_str() || *end != '\0') return std::nullopt;
  return value;
}

std::vector<std::string> sortedEntryNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// libpci reports errors through a callback that must not return; the lookup
// jumps back out of it instead of letting the library end the process.
thread_local std::jmp_buf* tPciEscape = nullptr;

// Declared as the library declares its callback (the GNU form is part of the type).
__attribute__((noreturn)) void pciError(char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  CLLog("PCI name lookup failed: %s", message);
  if (tPciEscape) std::longjmp(*tPciEscape, 1);
  std::abort();
}
void pciQuiet(char*, ...) {}

struct PciAccessDeleter {
  void operator()(pci_access* access) const { pci_cleanup(access); }
};

// One name database per path, loaded on first use. Main thread only.
struct PciNames {
  std::string path;
  std::unique_ptr<pci_access, PciAccessDeleter> access;
  bool broken = false;
};
PciNames gPciNames;
// Never destroyed, so the kept handles stay reachable to the end.
std::vector<pci_access*>& gAbandonedPciAccess = *new std::vector<pci_access*>;

}  // namespace

void setMachineRoot(const std::string& root, const std::string& pciIdsPath) {
  gRoot = root;
  while (gRoot.size() > 1 && gRoot.back() == '/') gRoot.pop_back();
  if (gRoot == "/") gRoot.clear();
  gPciIdsPath = pciIdsPath;
  ++gGeneration;
}

const std::string& machineRoot() { return gRoot; }
unsigned machineRootGeneration() { return gGeneration; }

ScopedMachineRoot::ScopedMachineRoot(const std::string& root, const std::string& pciIdsPath)
    : savedRoot_(gRoot), savedPciIds_(gPciIdsPath) {
  setMachineRoot(root, pciIdsPath);
}

ScopedMachineRoot::~ScopedMachineRoot() { setMachineRoot(savedRoot_, savedPciIds_); }

std::string machinePath(std::string_view absolutePath) { return gRoot + std::string(absolutePath); }

std::optional<std::string> readMachineFile(std::string_view absolutePath) {
  auto text = readSmallFile(machinePath(absolutePath));
  if (!text) return std::nullopt;
  return trimmed(std::move(*text));
}

Uname machineUname() {
  if (gRoot.empty()) {
    struct utsname u {};
    if (uname(&u) != 0) return {};
    return {u.sysname, u.release, u.machine};
  }
  return {readMachineFile("/proc/sys/kernel/ostype").value_or(""),
          readMachineFile("/proc/sys/kernel/osrelease").value_or(""),
          readMachineFile("/proc/sys/kernel/arch").value_or("")};
}

unsigned processorCount() {
  auto ranges = readMachineFile("/sys/devices/system/cpu/online");
  if (!ranges || ranges->empty()) return 0;
  unsigned count = 0;
  std::string_view rest = *ranges;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string range(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    size_t dash = range.find('-');
    auto first = parseNumber(range.substr(0, dash), 10);
    auto last = dash == std::string::npos ? first : parseNumber(range.substr(dash + 1), 10);
    if (!first || !last || *last < *first || *last - *first > 65535) return 0;
    count += static_cast<unsigned>(*last - *first + 1);
  }
  return count;
}

uint64_t physicalMemoryBytes() {
  auto text = readMachineFile("/proc/meminfo");
  if (!text) return 0;
  size_t at = text->find("MemTotal:");
  if (at == std::string::npos) return 0;
  char* end = nullptr;
  const char* number = text->c_str() + at + std::strlen("MemTotal:");
  unsigned long long kib = std::strtoull(number, &end, 10);
  if (end == number) return 0;
  return static_cast<uint64_t>(kib) * 1024;
}

std::optional<std::vector<PCIDevice>> pciDevices() {
  const std::string folder = machinePath("/sys/bus/pci/devices");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  std::vector<PCIDevice> devices;
  for (const std::string& slot : sortedEntryNames(folder)) {
    const std::string base = "/sys/bus/pci/devices/" + slot;
    auto vendor = parseNumber(readMachineFile(base + "/vendor"), 16);
    auto device = parseNumber(readMachineFile(base + "/device"), 16);
    auto classCode = parseNumber(readMachineFile(base + "/class"), 16);
    if (!vendor || !device || !classCode || *vendor > 0xffff || *device > 0xffff) continue;
    devices.push_back({slot, static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*device),
                       static_cast<uint32_t>(*classCode & 0xffffff)});
  }
  return devices;
}

std::optional<std::string> pciDeviceName(uint16_t vendorID, uint16_t deviceID) {
  if (!gPciNames.access || gPciNames.path != gPciIdsPath) {
    gPciNames.access.reset(pci_alloc());
    gPciNames.path = gPciIdsPath;
    gPciNames.broken = false;
    if (!gPciNames.access) return std::nullopt;
    gPciNames.access->error = pciError;
    gPciNames.access->warning = pciQuiet;
    gPciNames.access->debug = pciQuiet;
    if (!gPciIdsPath.empty()) pci_set_name_list_path(gPciNames.access.get(), const_cast<char*>(gPciIdsPath.c_str()), 0);
  }
  if (gPciNames.broken) return std::nullopt;
  // The hardware database of udev knows newer devices than the name file, but
  // it describes the real machine, so it is only asked about the real machine.
  int flags = PCI_LOOKUP_DEVICE | PCI_LOOKUP_NO_NUMBERS;
  if (!gRoot.empty() || !gPciIdsPath.empty()) flags |= PCI_LOOKUP_NO_HWDB;
  char buffer[1024];
  const char* name = nullptr;
  std::jmp_buf escape;
  tPciEscape = &escape;
  if (setjmp(escape) == 0) {
    name = pci_lookup_name(gPciNames.access.get(), buffer, sizeof buffer, flags, vendorID, deviceID);
  } else {
    // The library's state after an error is unknown: it is never touched or
    // freed again, only kept where it can be seen.
    gAbandonedPciAccess.push_back(gPciNames.access.release());
    gPciNames.broken = true;
    name = nullptr;
  }
  tPciEscape = nullptr;
  if (!name || !*name) return std::nullopt;
  return std::string(name);
}

std::vector<NetworkInterface> networkInterfaces() {
  std::vector<NetworkInterface> interfaces;
  const std::string folder = machinePath("/sys/class/net");
  for (const std::string& name : sortedEntryNames(folder)) {
    const std::string base = "/sys/class/net/" + name;
    std::error_code ec;
    NetworkInterface item;
    item.name = name;
    item.ifindex = static_cast<int>(parseNumber(readMachineFile(base + "/ifindex"), 10).value_or(0));
    if (auto t = parseNumber(readMachineFile(base + "/type"), 10)) item.type = static_cast<int>(*t);
    if (auto a = parseNumber(readMachineFile(base + "/addr_assign_type"), 10)) item.addrAssignType = static_cast<int>(*a);
    item.hasDevice = fs::exists(fs::symlink_status(machinePath(base + "/device"), ec));
    item.wireless = fs::exists(fs::symlink_status(machinePath(base + "/wireless"), ec)) ||
                    fs::exists(fs::symlink_status(machinePath(base + "/phy80211"), ec));
    item.address = readMachineFile(base + "/address").value_or("");
    interfaces.push_back(std::move(item));
  }
  return interfaces;
}

}  // namespace platform
