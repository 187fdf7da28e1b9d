// Where the store lives. Every address the client uses for the store is built
// from these settings, so the same program talks to the real store or to the
// local test store.
//
// Each setting is read, in order, from an environment variable (tests and the
// run command point the client at the local store this way), the client's own
// defaults, and finally the value built in.
#pragma once

#include <string>

namespace platform {

// Base address of the store's HTTPS side, without a trailing "/"
// (VARNHOLT_STORE_URL, default key "StoreHTTPSBase").
std::string storeHTTPSBase();
// Base address of the store's plain-HTTP side, without a trailing "/"
// (VARNHOLT_STORE_HTTP_URL, default key "StoreHTTPBase").
std::string storeHTTPBase();
// The host suffix the store's cookies and User-Agent rules test
// (VARNHOLT_STORE_DOMAIN, default key "StoreDomain").
std::string storeDomain();
// A PEM file of extra certificate authorities trusted for store connections, on
// top of the system's; empty for none (VARNHOLT_CA_FILE, default key "StoreCAFile").
std::string extraCAFile();

// The client's preference keys of the settings above.
inline constexpr const char* kStoreHTTPSBaseKey = "StoreHTTPSBase";
inline constexpr const char* kStoreHTTPBaseKey = "StoreHTTPBase";
inline constexpr const char* kStoreDomainKey = "StoreDomain";
inline constexpr const char* kStoreCAFileKey = "StoreCAFile";

}  // namespace platform
