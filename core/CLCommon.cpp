#include "core/CLCommon.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "platform/Bundle.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/MachineFacts.h"
#include "platform/Paths.h"

#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

namespace {

// An answer kept for the life of the process, or until the machine root
// changes (which only tests do).
template <class T>
struct CachedAnswer {
  unsigned generation = 0;
  std::optional<T> value;

  const std::optional<T>& current() {
    if (generation != platform::machineRootGeneration()) {
      generation = platform::machineRootGeneration();
      value.reset();
    }
    return value;
  }
};

CachedAnswer<std::string> gModel;
CachedAnswer<std::string> gSerial;
CachedAnswer<std::string> gCPUFrequency;
CachedAnswer<std::string> gVideoMemory;
CachedAnswer<std::string> gGraphicsIDs;
struct SystemVersion {
  int32_t major = 0, minor = 0, bugFix = 0;
};
CachedAnswer<SystemVersion> gSystemVersion;

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Leading decimal digits as a number, or nothing when the text starts otherwise.
std::optional<unsigned long long> leadingNumber(std::string_view text) {
  size_t i = 0;
  unsigned long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (value < ULLONG_MAX / 10) value = value * 10 + static_cast<unsigned>(text[i] - '0');
    ++i;
  }
  if (i == 0) return std::nullopt;
  return value;
}

std::string lineValue(const std::string& line) {
  size_t colon = line.find(':');
  if (colon == std::string::npos) return {};
  std::string value = line.substr(colon + 1);
  size_t first = value.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : value.substr(first);
}

// The first processor's clock from /proc/cpuinfo: its "cpu MHz" line, else the
// nominal clock in its model name ("... @ 2.40GHz").
std::optional<unsigned long long> cpuinfoMHz() {
  auto text = platform::readMachineFile("/proc/cpuinfo");
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  std::optional<unsigned long long> fromModelName;
  bool seenProcessor = false;
  while (std::getline(lines, line)) {
    if (line.rfind("processor", 0) == 0) {
      if (seenProcessor) break;  // only the first processor's block counts
      seenProcessor = true;
    } else if (line.rfind("cpu MHz", 0) == 0) {
      if (auto mhz = leadingNumber(lineValue(line))) return mhz;
    } else if (line.rfind("model name", 0) == 0) {
      std::string value = lineValue(line);
      size_t at = value.rfind('@');
      if (at != std::string::npos) {
        double ghz = g_ascii_strtod(value.c_str() + at + 1, nullptr);
        if (ghz > 0 && value.find("GHz", at) != std::string::npos)
          fromModelName = static_cast<unsigned long long>(ghz * 1000 + 0.5);
      }
    }
  }
  return fromModelName;
}

constexpr uint16_t kGraphicsVendors[] = {0x1002, 0x1022, 0x10de, 0x8086};
constexpr uint32_t kDisplayControllerBaseClass = 0x03;
constexpr size_t kGraphicsModelMaxCharacters = 32;
constexpr const char* kUnknownGraphics = "Unknown+0x00+0x00";

std::string graphicsModelText(std::string model) {
  model.erase(std::remove(model.begin(), model.end(), '\0'), model.end());
  const char* space = " \t\r\n\v\f";
  size_t first = model.find_first_not_of(space);
  model = first == std::string::npos ? std::string() : model.substr(first, model.find_last_not_of(space) - first + 1);
  if (!g_utf8_validate(model.c_str(), static_cast<gssize>(model.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(model.c_str(), static_cast<gssize>(model.size()));
    model = valid;
    g_free(valid);
  }
  if (g_utf8_strlen(model.c_str(), -1) > static_cast<glong>(kGraphicsModelMaxCharacters)) {
    const char* end = g_utf8_offset_to_pointer(model.c_str(), kGraphicsModelMaxCharacters);
    model.resize(static_cast<size_t>(end - model.c_str()));
  }
  std::replace(model.begin(), model.end(), ',', ' ');
  return model;
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts, char separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += separator;
    text += parts[i];
  }
  return text;
}

// The run text's value as a saturating number of its leading digits, in any
// script's decimal digits.
long long runNumber(const std::string& run) {
  long long value = 0;
  for (const char* p = run.c_str(); *p; p = g_utf8_next_char(p)) {
    int digit = g_unichar_digit_value(g_utf8_get_char(p));
    if (digit < 0) break;
    value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
  }
  return value;
}

std::optional<std::array<uint8_t, 6>> parseMACAddress(const std::string& text) {
  std::array<uint8_t, 6> bytes{};
  if (text.size() != 17) return std::nullopt;
  for (size_t i = 0; i < 6; ++i) {
    int high = g_ascii_xdigit_value(text[i * 3]);
    int low = g_ascii_xdigit_value(text[i * 3 + 1]);
    if (high < 0 || low < 0 || (i < 5 && text[i * 3 + 2] != ':')) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; })) return std::nullopt;
  return bytes;
}

// The machine id must be 32 hex digits; anything else (an empty file, the
// "uninitialized" of a first boot) is no id.
std::optional<std::string> machineID() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    auto id = platform::readMachineFile(path);
    if (!id || id->size() != 32) continue;
    if (!std::all_of(id->begin(), id->end(), [](char c) { return g_ascii_isxdigit(c); })) continue;
    std::transform(id->begin(), id->end(), id->begin(), [](char c) { return g_ascii_tolower(c); });
    return id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> GetMachineModelString() {
  if (const auto& cached = gModel.current()) return cached;
  auto model = nonEmpty(platform::readMachineFile("/sys/class/dmi/id/product_name"));
  if (!model) model = nonEmpty(platform::readMachineFile("/proc/device-tree/model"));
  if (!model) model = nonEmpty(platform::readMachineFile("/sys/firmware/devicetree/base/model"));
  if (!model) {
    // Without firmware tables the architecture is the one stable fact left,
    // and an empty model would renew the machine identity at every launch.
    std::string machine = platform::machineUname().machine;
    model = machine.empty() ? std::string("Linux") : "Linux-" + machine;
  }
  gModel.value = model;
  return model;
}

// The key of the serial's hash: fixed for good, since a change would renew
// the identity of every machine without firmware tables.
constexpr const char* kSerialHashKey = "com.varnholt.platform-serial";
constexpr size_t kSerialHashLength = 16;

std::optional<std::string> GetPlatformSerialNumberString() {
  if (const auto& cached = gSerial.current()) return cached;
  auto serial = nonEmpty(platform::readMachineFile("/sys/class/dmi/id/product_serial"));
  if (!serial) {
    // The machine id is not to be shown to others as it stands (machine-id(5)),
    // so only a keyed hash of it travels as the serial.
    auto id = machineID();
    if (!id) return std::nullopt;
    gchar* hex = g_compute_hmac_for_string(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(kSerialHashKey),
                                           std::strlen(kSerialHashKey), id->c_str(), -1);
    std::string text(hex, kSerialHashLength);
    g_free(hex);
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return g_ascii_toupper(c); });
    serial = text;
  }
  gSerial.value = serial;
  return serial;
}

std::optional<std::string> GetCPUFrequencyInMHzString() {
  if (const auto& cached = gCPUFrequency.current()) return cached;
  std::optional<unsigned long long> mhz;
  for (const char* file : {"/sys/devices/system/cpu/cpu0/cpufreq/base_frequency",
                           "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"}) {
    auto khz = platform::readMachineFile(file);
    if (!khz) continue;
    auto value = leadingNumber(*khz);
    if (value && *value > 0) {
      mhz = *value / 1000;
      break;
    }
  }
  if (!mhz) mhz = cpuinfoMHz();
  if (!mhz || *mhz == 0) return std::nullopt;
  gCPUFrequency.value = platform::format("%llu", *mhz);
  return gCPUFrequency.value;
}

bool IsRosettaAvailable() { return false; }

std::optional<std::string> GetVideoMemoryInMBString() {
  if (const auto& cached = gVideoMemory.current()) return cached;
  std::optional<unsigned long long> largest;
  const std::string folder = platform::machinePath("/sys/class/drm");
  std::error_code ec;
  std::vector<std::string> cards;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // card0, card1, ...; their connectors (card0-HDMI-A-1) share the prefix.
    if (name.rfind("card", 0) == 0 && name.size() > 4 &&
        std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      cards.push_back(name);
  }
  for (const std::string& card : cards) {
    auto bytes = platform::readMachineFile("/sys/class/drm/" + card + "/device/mem_info_vram_total");
    if (!bytes) continue;
    auto value = leadingNumber(*bytes);
    if (value && (!largest || *value > *largest)) largest = value;
  }
  if (!largest) return std::nullopt;
  gVideoMemory.value = platform::format("%llu", *largest / 1048576ULL);
  return gVideoMemory.value;
}

uint16_t GetUInt16FromCFData(const platform::Value& data) {
  const platform::Data* bytes = data.data();
  if (!bytes || (bytes->size() != 2 && bytes->size() != 4)) return 0;
  return static_cast<uint16_t>((*bytes)[0] | ((*bytes)[1] << 8));
}

uint32_t GetUInt32FromCFData(const platform::Value& data) {
  const platform::Data* bytes = data.data();
  if (!bytes || bytes->size() != 4) return 0;
  return static_cast<uint32_t>((*bytes)[0]) | (static_cast<uint32_t>((*bytes)[1]) << 8) |
         (static_cast<uint32_t>((*bytes)[2]) << 16) | (static_cast<uint32_t>((*bytes)[3]) << 24);
}

namespace {

std::string graphicsCardIDsString(const std::vector<platform::PCIDevice>& devices) {
  std::string list;
  for (const platform::PCIDevice& device : devices) {
    if (std::find(std::begin(kGraphicsVendors), std::end(kGraphicsVendors), device.vendorID) == std::end(kGraphicsVendors))
      continue;
    // Every kind of display controller counts: the second card of a laptop
    // with two is often a "3D controller" rather than a VGA one.
    if ((device.classCode >> 16) != kDisplayControllerBaseClass) continue;
    // A card newer than the name database still counts, by its ids.
    std::string name = platform::pciDeviceName(device.vendorID, device.deviceID)
                           .value_or(platform::format("Device %04x", device.deviceID));
    std::string entry = platform::format("%@+0x%04x+0x%04x", graphicsModelText(name), device.vendorID, device.deviceID);
    if (!list.empty()) list += ",";
    list += entry;
    size_t integrated = list.find("+0x10de+0x0863");
    size_t discrete = list.find("+0x10de+0x0647");
    if (integrated != std::string::npos && discrete != std::string::npos && integrated < discrete) {
      std::vector<std::string> entries = splitAt(list, ',');
      std::reverse(entries.begin(), entries.end());
      list = joined(entries, ',');
    }
  }
  return list.empty() ? std::string(kUnknownGraphics) : list;
}

}  // namespace

std::string GetGraphicsCardIDsString() {
  if (const auto& cached = gGraphicsIDs.current()) return *cached;
  auto devices = platform::pciDevices();
  gGraphicsIDs.value = devices ? graphicsCardIDsString(*devices) : std::string(kUnknownGraphics);
  return *gGraphicsIDs.value;
}

int VersionCharacterClass(const std::string& text) {
  if (text == ".") return 2;
  if (text.empty()) return 1;
  return g_unichar_isdigit(g_utf8_get_char_validated(text.c_str(), static_cast<gssize>(text.size()))) ? 0 : 1;
}

std::vector<std::string> SplitVersionString(const std::string& version) {
  std::vector<std::string> runs;
  if (!g_utf8_validate(version.c_str(), static_cast<gssize>(version.size()), nullptr)) {
    // Bytes that are not UTF-8 are compared as one text run.
    if (!version.empty()) runs.push_back(version);
    return runs;
  }
  int previousClass = -1;
  for (const char* p = version.c_str(); *p; p = g_utf8_next_char(p)) {
    std::string character(p, static_cast<size_t>(g_utf8_next_char(p) - p));
    int characterClass = VersionCharacterClass(character);
    if (!runs.empty() && characterClass == previousClass && characterClass != 2)
      runs.back() += character;
    else
      runs.push_back(character);
    previousClass = characterClass;
  }
  return runs;
}

int CompareVersionStrings(const std::string& a, const std::string& b) {
  const std::vector<std::string> runsA = SplitVersionString(a);
  const std::vector<std::string> runsB = SplitVersionString(b);
  const size_t common = std::min(runsA.size(), runsB.size());
  for (size_t i = 0; i < common; ++i) {
    const int classA = VersionCharacterClass(runsA[i]);
    const int classB = VersionCharacterClass(runsB[i]);
    if (classA == classB) {
      if (classA == 0) {
        long long numberA = runNumber(runsA[i]), numberB = runNumber(runsB[i]);
        if (numberA != numberB) return numberA > numberB ? 1 : -1;
      } else if (classA == 1) {
        int order = runsA[i].compare(runsB[i]);
        if (order != 0) return order > 0 ? 1 : -1;
      }
    } else if (classA == 1 || classB == 1) {
      // Text loses against a number or a period: 1.0 is newer than 1.0b.
      return classA == 1 ? -1 : 1;
    } else {
      // A number against a period: the number is newer.
      return classA == 0 ? 1 : -1;
    }
  }
  if (runsA.size() == runsB.size()) return 0;
  const bool aLonger = runsA.size() > runsB.size();
  const std::string& extra = aLonger ? runsA[common] : runsB[common];
  const bool longerIsNewer = VersionCharacterClass(extra) != 1;
  return (aLonger == longerIsNewer) ? 1 : -1;
}

void GetSystemVersion(int32_t* major, int32_t* minor, int32_t* bugFix) {
  const auto& cached = gSystemVersion.current();
  SystemVersion version = cached.value_or(SystemVersion{});
  if (version.major == 0) {
    // The kernel release ("6.1.0-18-amd64"): up to three leading numbers.
    std::string release = platform::machineUname().release;
    int32_t* parts[] = {&version.major, &version.minor, &version.bugFix};
    std::string_view rest = release;
    for (int32_t* part : parts) {
      auto number = leadingNumber(rest);
      if (!number) break;
      *part = static_cast<int32_t>(std::min<unsigned long long>(*number, INT32_MAX));
      size_t digits = rest.find_first_not_of("0123456789");
      if (digits == std::string_view::npos || rest[digits] != '.') break;
      rest.remove_prefix(digits + 1);
    }
    gSystemVersion.value = version;
  }
  if (major) *major = version.major;
  if (minor) *minor = version.minor;
  if (bugFix) *bugFix = version.bugFix;
}

// The kernel's release numbers say nothing about the other platform's
// releases, so every threshold answers as on the newest one the client knows.
bool IsLionOrLater() { return true; }
bool IsSnowLeopardOrEarlier() { return false; }
bool IsSnowLeopardOrLater() { return true; }
bool IsMountainLionOrLater() { return true; }
bool IsMavericksOrLater() { return true; }

void GetWebKitVersion(const platform::PageLoader& webView, int* major, int* minor, int* build) {
  GetWebKitVersionFromUserAgent(webView.userAgent(), major, minor, build);
}

void GetWebKitVersionFromUserAgent(const std::string& userAgent, int* major, int* minor, int* build) {
  int parts[3] = {0, 0, 0};
  static constexpr std::string_view kMarker = "AppleWebKit/";
  size_t at = userAgent.find(kMarker);
  if (at != std::string::npos) {
    std::string version = userAgent.substr(at + kMarker.size());
    version = version.substr(0, version.find(' '));
    std::vector<std::string> fields = splitAt(version, '.');
    for (size_t i = 0; i < 3 && i < fields.size(); ++i)
      parts[i] = static_cast<int>(std::strtol(fields[i].c_str(), nullptr, 10));
  }
  if (major) *major = parts[0];
  if (minor) *minor = parts[1];
  if (build) *build = parts[2];
}

bool IsPathOnCaseSensitiveVolume(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return false;
  // File systems that fold case for every name.
  constexpr unsigned long kCaseInsensitive[] = {
      0x4d44,      // FAT
      0x2011BAB0,  // exFAT
      0x482b,      // HFS+
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
  };
  const auto type = static_cast<unsigned long>(info.f_type);
  if (std::find(std::begin(kCaseInsensitive), std::end(kCaseInsensitive), type) != std::end(kCaseInsensitive))
    return false;
  // ext4 and f2fs fold case per folder when asked to.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    int flags = 0;
    bool folded = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL);
    close(fd);
    if (folded) return false;
  }
  return true;
}

bool IsAppOnCaseSensitiveVolume() { return IsPathOnCaseSensitiveVolume(platform::Bundle::mainBundle().bundlePath()); }

namespace {

// The status of a failure that names no code of its own (an input/output error).
constexpr int kTrashGenericFailure = -36;
constexpr size_t kTrashPathBufferSize = 2048;

std::string expandTilde(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  size_t slash = path.find('/');
  std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
  if (user.empty()) return platform::homeDirectory() + rest;
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return path;
  return std::string(found->pw_dir) + rest;
}

}  // namespace

int MoveItemToTrash(const std::string& path, std::string* errorDescription) {
  const std::string expanded = expandTilde(path);
  if (expanded.size() + 1 > kTrashPathBufferSize ||
      !g_utf8_validate(expanded.c_str(), static_cast<gssize>(expanded.size()), nullptr)) {
    if (errorDescription) *errorDescription = "the path cannot name a file to move to the Trash";
    return -1;
  }
  // An empty path would name the current folder.
  if (expanded.empty()) {
    if (errorDescription) *errorDescription = "no path";
    return G_IO_ERROR_NOT_FOUND;
  }
  GFile* file = g_file_new_for_path(expanded.c_str());
  GError* error = nullptr;
  gboolean moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (!moved) {
    int status = (error && error->domain == G_IO_ERROR && error->code != 0) ? error->code : kTrashGenericFailure;
    const std::string message = error ? error->message : "unknown error";
    CLLog("Could not move %@ to Trash: %@", path, message);
    if (errorDescription) *errorDescription = message;
    if (error) g_error_free(error);
    return status;
  }
  CLLog("%@ moved to Trash", path);
  return 0;
}

int MatchPrimaryEthernetInterfaces(std::vector<std::string>* interfaces) {
  constexpr int kEthernet = 1;  // ARPHRD_ETHER
  std::vector<platform::NetworkInterface> candidates;
  for (auto& item : platform::networkInterfaces())
    if (item.type == kEthernet && item.hasDevice && parseMACAddress(item.address)) candidates.push_back(item);
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) {
    auto rank = [](const platform::NetworkInterface& i) {
      return std::make_tuple(i.wireless, i.addrAssignType != 0, i.ifindex <= 0, i.ifindex);
    };
    return rank(x) < rank(y);
  });
  if (interfaces) {
    interfaces->clear();
    for (const auto& item : candidates) interfaces->push_back(item.name);
  }
  return candidates.empty() ? -1 : 0;
}

int ReadMACAddressOfInterfaces(const std::vector<std::string>& interfaces, uint8_t* buffer, size_t size) {
  if (!buffer || size < 6) return -1;
  std::memset(buffer, 0, size);
  for (const std::string& name : interfaces) {
    auto address = platform::readMachineFile("/sys/class/net/" + name + "/address");
    if (!address) continue;
    if (auto bytes = parseMACAddress(*address)) {
      std::copy(bytes->begin(), bytes->end(), buffer);
      return 0;
    }
  }
  return -1;
}

std::optional<std::string> CLCopyMACAddressString() {
  std::vector<std::string> interfaces;
  if (MatchPrimaryEthernetInterfaces(&interfaces) != 0) return std::nullopt;
  uint8_t bytes[6];
  if (ReadMACAddressOfInterfaces(interfaces, bytes, sizeof bytes) != 0) return std::nullopt;
  return platform::format("%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
}
