#include "platform/DistributedNotificationCenter.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "tests/support/TestSupport.h"

using platform::DistributedNotificationCenter;
using platform::Notification;

namespace {

TEST(DistributedNotificationCenter, DeliversNameObjectAndUserInfoOnTheMainThread) {
  auto& center = DistributedNotificationCenter::defaultCenter();
  std::vector<Notification> got;
  bool onMain = true;
  auto token = center.addObserver("VNT.Test.One", [&](const Notification& n) {
    onMain = onMain && platform::isMainThread();
    got.push_back(n);
  });
  auto other = center.addObserver("VNT.Test.Other", [&](const Notification& n) { got.push_back(n); });
  center.post("VNT.Test.One", platform::Value("1"), platform::Dictionary{{"key", "value"}, {"n", 3}});
  // Posted from another thread as the endpoint's workers do.
  std::thread([&] { center.post("VNT.Test.One"); }).join();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return got.size() >= 2; }, 10));
  testsupport::drainMainLoop();
  center.removeObserver(token);
  center.removeObserver(other);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(got[0].name, "VNT.Test.One");
  EXPECT_EQ(got[0].object, platform::Value("1"));
  EXPECT_EQ(got[0].userInfo.get("key"), platform::Value("value"));
  EXPECT_EQ(got[0].userInfo.get("n").toInt(), 3);
  EXPECT_TRUE(got[1].object.isNull());
  EXPECT_TRUE(got[1].userInfo.empty());
}

TEST(DistributedNotificationCenter, ForeignSignalsOfTheWrongShapeAreIgnored) {
  auto& center = DistributedNotificationCenter::defaultCenter();
  int count = 0;
  auto token = center.addObserver("", [&](const Notification& n) {
    if (n.name == "VNT.Test.After") ++count;
    else ADD_FAILURE() << "unexpected " << n.name;
  });
  platform::LogCapture logs;
  GDBusConnection* conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(conn, nullptr);
  g_dbus_connection_emit_signal(conn, nullptr, DistributedNotificationCenter::kObjectPath,
                                DistributedNotificationCenter::kInterface, DistributedNotificationCenter::kMember,
                                g_variant_new("(s)", "VNT.Test.Bad"), nullptr);
  g_dbus_connection_emit_signal(conn, nullptr, DistributedNotificationCenter::kObjectPath,
                                DistributedNotificationCenter::kInterface, DistributedNotificationCenter::kMember,
                                g_variant_new("(sbss)", "VNT.Test.Bad", FALSE, "", "<plist><dict><key>"), nullptr);
  g_object_unref(conn);
  center.post("VNT.Test.After");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return count == 1; }, 10));
  center.removeObserver(token);
  EXPECT_TRUE(logs.contains("wrong shape"));
  EXPECT_TRUE(logs.contains("unreadable userInfo"));
}

}  // namespace
