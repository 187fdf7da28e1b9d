#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(NotificationCenter, FiltersByNameAndSender) {
  NotificationCenter center;
  auto sender = std::make_shared<Object>();
  auto other = std::make_shared<Object>();
  std::vector<std::string> heard;
  int me = 0;
  center.addObserver(&me, "CLDownloadFinish", [&](const Notification& n) { heard.push_back("any:" + n.name); });
  center.addObserver(&me, "CLDownloadFinish", Value(sender), [&](const Notification&) { heard.push_back("sender"); });
  center.addObserver(&me, "", [&](const Notification& n) { heard.push_back("all:" + n.name); });

  center.post("CLDownloadFinish", Value(other), Dictionary{{"CLIsDemo", true}});
  center.post("CLDownloadFinish", Value(sender));
  center.post("CLUserLogout");
  EXPECT_EQ(heard, (std::vector<std::string>{"any:CLDownloadFinish", "all:CLDownloadFinish", "any:CLDownloadFinish",
                                             "sender", "all:CLDownloadFinish", "all:CLUserLogout"}));
}

TEST(NotificationCenter, RemovalDuringDeliveryStopsLaterHandlers) {
  NotificationCenter center;
  int first = 0, second = 0, third = 0;
  std::vector<std::string> heard;
  NotificationCenter::Token secondToken = 0;
  center.addObserver(&first, "N", [&](const Notification&) {
    heard.push_back("first");
    center.removeObserver(secondToken);  // by token
    center.removeObserver(&third);       // by observer
  });
  secondToken = center.addObserver(&second, "N", [&](const Notification&) { heard.push_back("second"); });
  center.addObserver(&third, "N", [&](const Notification&) { heard.push_back("third"); });
  // An observer added during delivery hears only later posts.
  center.addObserver(&first, "N", [&](const Notification&) {
    heard.push_back("late");
  });
  center.post("N");
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "late"}));
  heard.clear();
  center.removeObserver(&first, "N");
  center.post("N");
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, ObserverScopeRemovesItsRegistrations) {
  NotificationCenter center;
  int count = 0;
  {
    ObserverScope scope;
    scope.add("N", Value(), [&](const Notification&) { ++count; }, center);
    center.post("N");
  }
  center.post("N");
  EXPECT_EQ(count, 1);
}
