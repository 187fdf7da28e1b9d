// Questions about the machine the client runs on: its model and serial number
// (the anchors of the machine identity), processor clock, video memory and
// graphics chips (the hardware description of the User-Agent), the system
// version and its thresholds, the web engine's version, the primary Ethernet
// address, plus version-string comparison and moving an item to the Trash.
//
// The facts come from /sys, /proc, /etc, the PCI name database and uname,
// read under platform::machineRoot() (see platform/MachineFacts.h), so tests
// describe a machine with a fixture tree. A few answers are cached for the
// life of the process; a change of the machine root starts the caches afresh.
// All functions run on the main thread, except IsAppOnCaseSensitiveVolume,
// which keeps no cache and may run anywhere. None stops on bad input: an
// unreadable fact answers nothing, NO, 0 or a status code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/PageLoader.h"
#include "platform/Value.h"

// The machine model: the firmware's product name (DMI), else the device-tree
// model, else "Linux-" and the architecture, so it is never empty and never
// changes between launches. Cached.
std::optional<std::string> GetMachineModelString();

// The platform serial number: the firmware's product serial (DMI) when it can
// be read, else a stable hash of the machine id (/etc/machine-id, then
// /var/lib/dbus/machine-id) that reveals nothing of the id itself; nothing
// when neither exists. Cached.
std::optional<std::string> GetPlatformSerialNumberString();

// The processor clock in whole MHz as decimal text: the nominal frequency of
// processor 0, else its maximum, else /proc/cpuinfo. Cached.
std::optional<std::string> GetCPUFrequencyInMHzString();

// Programs for another processor family are never translated here.
bool IsRosettaAvailable();

// The largest video memory among the machine's graphics cards in MiB as
// decimal text; nothing when no driver reports it. Cached.
std::optional<std::string> GetVideoMemoryInMBString();

// The first 16 bits of a data value of 2 or 4 bytes, the first 32 bits of one
// of exactly 4 bytes (little-endian, as the device properties are kept); 0 for
// any other size and for a value that is not data.
uint16_t GetUInt16FromCFData(const platform::Value& data);
uint32_t GetUInt32FromCFData(const platform::Value& data);

// The display controllers of the four graphics vendors as
// "name+0xvvvv+0xdddd" entries joined by ","; "Unknown+0x00+0x00" when there is
// none. Cached, the unknown answer too.
std::string GetGraphicsCardIDsString();

// Version strings: -1 when `b` is newer, 0 when equal, 1 when `a` is newer.
int CompareVersionStrings(const std::string& a, const std::string& b);
// The runs of a version string: digits, other text, and each period alone.
std::vector<std::string> SplitVersionString(const std::string& version);
// The class of the first character of `text`: 0 digit, 1 other, 2 period.
int VersionCharacterClass(const std::string& text);

// The system version (the kernel release, "6.1.0"): fills the places given.
// Cached once the major number is known.
void GetSystemVersion(int32_t* major, int32_t* minor, int32_t* bugFix);
// The thresholds of the other platform's releases answer as on its newest
// release that the client knows of, whatever the kernel's numbers are.
bool IsLionOrLater();
bool IsSnowLeopardOrEarlier();
bool IsSnowLeopardOrLater();
bool IsMountainLionOrLater();
bool IsMavericksOrLater();

// The web engine's version as the web view's User-Agent gives it after
// "AppleWebKit/"; 0 for each part that is not there.
void GetWebKitVersion(const platform::PageLoader& webView, int* major, int* minor, int* build);
// The same rule over a User-Agent text.
void GetWebKitVersionFromUserAgent(const std::string& userAgent, int* major, int* minor, int* build);

// YES when the volume holding the application bundle tells upper and lower
// case apart; NO on any failure.
bool IsAppOnCaseSensitiveVolume();
bool IsPathOnCaseSensitiveVolume(const std::string& path);

// Moves an item to the user's Trash (a leading "~" is expanded) and logs
// "<path> moved to Trash"; 0 on success, -1 when the path is too long to be
// converted, else the failure's nonzero status. `errorDescription`, when
// given, receives what went wrong.
int MoveItemToTrash(const std::string& path, std::string* errorDescription = nullptr);

// The primary Ethernet interface's hardware address, six lower-case hex pairs
// joined by colons; nothing when there is none.
std::optional<std::string> CLCopyMACAddressString();
// The candidate interfaces in order of preference (physical Ethernet first,
// wired before wireless, the hardware's own address before an assigned one,
// lowest index first); 0, or -1 when there is none.
int MatchPrimaryEthernetInterfaces(std::vector<std::string>* interfaces);
// The address of the first of `interfaces` that has one, into `buffer` (at
// least 6 bytes, cleared first); 0, or -1 on failure.
int ReadMACAddressOfInterfaces(const std::vector<std::string>& interfaces, uint8_t* buffer, size_t size);
