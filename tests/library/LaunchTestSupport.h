// What the tests of launching games share: the launch reports the local store received, and the entries of a game
// with several applications.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/CLAlertManager.h"
#include "core/CLGame.h"
#include "core/CLXMLRPCParser.h"
#include "tests/fixtures/store/StoreXMLRPC.h"
#include "tests/library/ListTestSupport.h"
#include "tests/support/TestSupport.h"

namespace listtest {

// Waits until every XML-RPC call has been answered.
inline bool settleXMLRPCCalls() {
  return testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; });
}

// The launch reports the store received, once every call was answered.
inline std::vector<teststore::XMLRPCCall> launchReports(const teststore::StoreServer& store) {
  EXPECT_TRUE(settleXMLRPCCalls());
  std::vector<teststore::XMLRPCCall> out;
  for (auto& c : teststore::xmlrpcCalls(store))
    if (c.method == "vnt_rpc.logGameLaunch") out.push_back(c);
  return out;
}

// One application of a game with several: its title, path and, when given,
// bundle identifier and icon.
inline platform::Value multiAppEntry(const std::string& title, const std::string& path,
                                     const std::string& identifier = "", const std::string& icon = "") {
  platform::Dictionary d{{std::string(CLMultiAppTitle), platform::Value(title)},
                         {std::string(CLMultiAppPath), platform::Value(path)}};
  if (!identifier.empty()) d.set(std::string(CLMultiAppBundleID), platform::Value(identifier));
  if (!icon.empty()) d.set(std::string(CLMultiAppIcon), platform::Value(icon));
  return platform::Value(std::move(d));
}

}  // namespace listtest
