// The sidebar's tree, its following of the web view's pages and the store's
// amendments, on tables that keep what was asked of them; the shipped
// description and the amendments' call against the local store.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/CLGlobals.h"
#include "core/NSImageEx.h"
#include "platform/Log.h"
#include "platform/Timers.h"
#include "shell/CLCategorySource.h"
#include "tests/core/StoreClientTest.h"
#include "tests/fixtures/store/StoreXMLRPC.h"
#include "tests/shell/SidebarTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using sidebartest::rowNames;
using sidebartest::SidebarTables;

using sidebartest::entry;
Dictionary child(std::string name, std::string view, std::initializer_list<Dictionary::Entry> more = {}) {
  Dictionary d = entry(std::move(name), more);
  d.set(kCatView, std::move(view));
  return d;
}

// A store group, a My Games group and a help group.
Array smallDescription() {
  return Array{
      Array{entry("Store", {{kCatIcon, "sb_store"}, {kCatURL, "https://store.test/"}, {kCatOnline, "1"}}),
            child("Home", "0", {{kCatURL, "https://store.test/"}, {kCatFlag, "2"}}),
            child("Deals", "0", {{kCatURL, "https://store.test/deals/"}, {kCatIndent, "1"}})},
      Array{entry("My Games", {{kCatIcon, "sb_mygames"}, {kCatFlag, "1"}}), child("My Games", "1"),
            child("Purchases", "3", {{kCatFlag, "3"}}), child("Demos", "5", {{kCatFlag, "4"}}),
            child("Downloads", "7", {{kCatFlag, "5"}})},
      Array{entry("Help", {{kCatIcon, "sb_help"}}), child("Store Help", "0", {{kCatFlag, "8"}}),
            child("Forum", "0", {{kCatFlag, "6"}}), child("Preferences", "8", {{kCatFlag, "9"}})}};
}

class CategorySourceTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    source = CLCategorySource::create();
    tables.attach(*source);
  }
  void TearDown() override {
    source.reset();
    TempHomeTest::TearDown();
  }
  CLCategoryRef parent(size_t i) const {
    std::lock_guard lock(source->itemsLock());
    return i < source->items().size() ? source->items()[i] : nullptr;
  }
  CLCategoryRef row(size_t p, size_t c) const { return (*parent(p)->children())[c]; }
  size_t parentCount() const { return source->items().size(); }

  std::shared_ptr<CLCategorySource> source;
  SidebarTables tables;
};

// ---------------------------------------------------------------- building the tree

TEST_F(CategorySourceTest, GroupsMakeParentsWithHeaderRowsAndRoles) {
  source->rebuildParentsAndChildren(smallDescription());
  ASSERT_EQ(parentCount(), 3u);
  EXPECT_EQ(source->selectedParentIndex(), 0u);

  CLCategoryRef store = parent(0);
  EXPECT_EQ(store->name(), " ");
  EXPECT_EQ(store->icon(), "sb_store");
  EXPECT_EQ(store->URL(), "https://store.test/");
  EXPECT_TRUE(store->isOnline());
  EXPECT_EQ(rowNames(store), (std::vector<std::string>{"Store", "Home", "Deals"}));
  EXPECT_EQ(store->selectedChildIndex(), 1u);
  // The header row has the group's name, but neither the parent's page nor its icon.
  const CLCategory& header = *row(0, 0);
  EXPECT_EQ(header.URL(), "");
  EXPECT_EQ(header.icon(), "");
  EXPECT_TRUE(header.isOnline());
  EXPECT_FALSE(header.isParent());
  EXPECT_EQ(header.parent(), store);
  EXPECT_EQ(row(0, 2)->parent(), store);
  EXPECT_TRUE(row(0, 2)->indent());

  // Flag 1 makes the parent the My Games parent; on its header row it has no role.
  EXPECT_EQ(source->catParentMyGames(), parent(1));
  EXPECT_EQ(row(1, 0)->flag(), kCatFlagParentMyGames);
  struct Role {
    const char* name;
    CLCategoryRef node;
    CLCategoryRef expected;
  };
  for (const Role& r : {Role{"home", source->catChildHome(), row(0, 1)},
                        Role{"purchases", source->catChildPurchases(), row(1, 2)},
                        Role{"demos", source->catChildDemos(), row(1, 3)},
                        Role{"downloads", source->catChildDownloads(), row(1, 4)},
                        Role{"store help", source->catChildStoreHelp(), row(2, 1)},
                        Role{"forum", source->catChildForum(), row(2, 2)},
                        Role{"preferences", source->catChildPreferences(), row(2, 3)}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.node, r.expected);
  }
}

TEST_F(CategorySourceTest, EntryFieldsAreReadAsTheRulesSay) {
  struct Case {
    const char* what;
    Dictionary entry;
    std::function<void(const CLCategory&)> check;
    const char* logged = nullptr;
  };
  const std::vector<Case> cases = {
      {"\"1\" is true", child("a", "0", {{kCatIndent, "1"}, {kCatOnline, "1"}}),
       [](const CLCategory& c) {
         EXPECT_TRUE(c.indent());
         EXPECT_TRUE(c.isOnline());
       }},
      {"\"YES\" is not", child("a", "0", {{kCatIndent, "YES"}, {kCatOnline, "YES"}}),
       [](const CLCategory& c) {
         EXPECT_FALSE(c.indent());
         EXPECT_FALSE(c.isOnline());
       }},
      {"no view", entry("a"), [](const CLCategory& c) { EXPECT_EQ(c.viewNum(), kCatViewNone); },
       "Sidebar entry 1 of group 0 (a) has no view"},
      {"an empty view", child("a", ""), [](const CLCategory& c) { EXPECT_EQ(c.viewNum(), kCatViewNone); },
       "Sidebar entry 1 of group 0 (a) has no view"},
      {"a view outside 0 to 8 is kept", child("a", "12"), [](const CLCategory& c) { EXPECT_EQ(c.viewNum(), 12); },
       "Sidebar entry 1 of group 0 (a) has the view 12, which is none of 0 to 8"},
      {"a negative view", child("a", "-4"), [](const CLCategory& c) { EXPECT_EQ(c.viewNum(), -4); },
       "has the view -4, which is none of 0 to 8"},
      {"an explicit role 0", child("a", "0", {{kCatFlag, "0"}}), [](const CLCategory& c) { EXPECT_EQ(c.flag(), 0); },
       "Sidebar entry 1 of group 0 (a) has the role 0, which is none of 1 to 9 and 99"},
      {"an unknown role is kept", child("a", "0", {{kCatFlag, "42"}}),
       [](const CLCategory& c) { EXPECT_EQ(c.flag(), 42); }, "has the role 42, which is none of 1 to 9 and 99"},
      {"role 99", child("a", "0", {{kCatFlag, "99"}}), [](const CLCategory& c) { EXPECT_TRUE(c.notImplemented()); }},
      {"role 7", child("a", "0", {{kCatFlag, "7"}}), [](const CLCategory& c) { EXPECT_FALSE(c.notImplemented()); }},
      {"a second prefix", child("a", "0", {{kCatAltMatch, "://promo.test/"}}),
       [](const CLCategory& c) { EXPECT_EQ(c.altMatch(), "://promo.test/"); }},
      {"a web page", child("a", "0", {{kCatURL, "http://store.test/x"}}),
       [](const CLCategory& c) { EXPECT_EQ(c.URL(), "http://store.test/x"); }},
      {"a script is no page", child("a", "0", {{kCatURL, "javascript:alert(1)"}}),
       [](const CLCategory& c) { EXPECT_EQ(c.URL(), ""); }, "Sidebar entry a: the page javascript:alert(1) was not taken"},
      {"a file is no page", child("a", "0", {{kCatURL, "file:///etc/passwd"}}),
       [](const CLCategory& c) { EXPECT_EQ(c.URL(), ""); }, "the page file:///etc/passwd was not taken"},
      {"an unnamed entry", Dictionary{{kCatView, "1"}}, [](const CLCategory& c) { EXPECT_EQ(c.name(), ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::LogCapture log;
    source->rebuildParentsAndChildren(Array{Array{entry("Group"), c.entry}});
    ASSERT_EQ(parentCount(), 1u);
    c.check(*row(0, 1));
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged));
    } else {
      EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    }
  }
}

TEST_F(CategorySourceTest, ParentFieldsFaultsAndIconNames) {
  struct Case {
    const char* what;
    Dictionary first;
    std::string icon;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"a plain image name", entry("G", {{kCatIcon, "sb_store"}}), "sb_store", nullptr},
      {"a path is no image name", entry("G", {{kCatIcon, "../../etc/x"}}), "",
       "Sidebar entry G: the icon name ../../etc/x was not taken"},
      {"a folder is none either", entry("G", {{kCatIcon, "images/sb_store"}}), "", "the icon name images/sb_store"},
      {"a parent with another role", entry("G", {{kCatFlag, "3"}}), "",
       "Sidebar entry 0 of group 0 (G) has the role 3; a group's first entry takes only 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::LogCapture log;
    source->rebuildParentsAndChildren(Array{Array{c.first, child("a", "1")}});
    EXPECT_EQ(parent(0)->icon(), c.icon);
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged));
    } else {
      EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    }
    EXPECT_EQ(source->catParentMyGames(), nullptr);
  }
}

TEST_F(CategorySourceTest, TheLastEntryBuiltHoldsARoleAndARebuildClearsRolesNoEntryCarries) {
  Array d = smallDescription();
  (*d[2].array())[1] = child("Downloads Too", "7", {{kCatFlag, "5"}});
  source->rebuildParentsAndChildren(d);
  EXPECT_EQ(source->catChildDownloads(), row(2, 1));
  EXPECT_EQ(source->catChildStoreHelp(), nullptr);

  source->rebuildParentsAndChildren(Array{Array{entry("Only"), child("Plain", "0")}});
  EXPECT_EQ(source->catParentMyGames(), nullptr);
  EXPECT_EQ(source->catChildDownloads(), nullptr);
  EXPECT_EQ(source->catChildHome(), nullptr);
}

TEST_F(CategorySourceTest, ChoicesAreKeptByNameAcrossRebuilds) {
  source->rebuildParentsAndChildren(smallDescription());
  EXPECT_FALSE(parent(0)->selectChildByName("Store"));
  EXPECT_FALSE(parent(0)->selectChildByName("deals"));
  EXPECT_EQ(parent(0)->selectedChildIndex(), 1u);

  // The user chose child 3 of group 2 (Demos), with My Games the current parent.
  ASSERT_TRUE(parent(1)->selectChildByName("Demos"));
  EXPECT_EQ(parent(1)->selectedChildIndex(), 3u);
  source->setSelectedParentIndex(1);

  struct Case {
    const char* what;
    std::function<void(Array&)> change;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"the same description", [](Array&) {}, 3},
      {"moved within its group", [](Array& d) { d[1].array()->insert(1, child("Wish List", "1")); }, 4},
      {"gone from its group", [](Array& d) { d[1].array()->erase(3); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    source->rebuildParentsAndChildren(smallDescription());
    ASSERT_TRUE(parent(1)->selectChildByName("Demos"));
    Array d = smallDescription();
    c.change(d);
    CLCategoryRef before = parent(1);
    source->rebuildParentsAndChildren(d);
    EXPECT_NE(parent(1), before) << "every build makes new nodes";
    EXPECT_EQ(parent(1)->selectedChildIndex(), c.expected);
    EXPECT_EQ(source->selectedParentIndex(), 1u);
  }
}

TEST_F(CategorySourceTest, AnEmptyDescriptionKeepsTheTree) {
  source->rebuildParentsAndChildren(smallDescription());
  CLCategoryRef first = parent(0);
  platform::LogCapture log;
  source->rebuildParentsAndChildren(Array{});
  EXPECT_TRUE(log.contains("categories list invalid"));
  EXPECT_EQ(parent(0), first);
  EXPECT_EQ(parentCount(), 3u);
}

TEST_F(CategorySourceTest, EmptyAndHeaderOnlyGroups) {
  source->rebuildParentsAndChildren(smallDescription());
  source->setSelectedParentIndex(2);

  // The help group emptied, the My Games group down to its header row.
  Array d = smallDescription();
  d[1] = Array{entry("My Games", {{kCatFlag, "1"}})};
  d[2] = Array{};
  source->rebuildParentsAndChildren(d);
  ASSERT_EQ(parentCount(), 2u);
  // The remembered parent is beyond the parents now.
  EXPECT_EQ(source->selectedParentIndex(), 0u);
  EXPECT_EQ(parent(1)->selectedChildIndex(), kCLNotFound);
  EXPECT_EQ(parent(1)->selectedChildName(), "");
  EXPECT_EQ(source->catParentMyGames(), parent(1));

  // Only empty groups: no parent at all, and no current one.
  source->rebuildParentsAndChildren(Array{Array{}, Array{}});
  EXPECT_EQ(parentCount(), 0u);
  EXPECT_EQ(source->selectedParentIndex(), kCLNotFound);
  EXPECT_EQ(source->selectedParent(), nullptr);
}

TEST_F(CategorySourceTest, TheShippedDescriptionFillsTheParentTableAndTheChildTableOnScreen) {
  std::optional<Array> shipped = CLCategorySource::readShippedDescription();
  ASSERT_TRUE(shipped);
  source->setChildTable1Active(false);
  source->didUpdateData(*shipped, kCLMsgTypeSidebarDescription);
  EXPECT_EQ(tables.parent->reloads, 1);
  EXPECT_EQ(tables.child2->calls, std::vector<std::string>{"reload"});
  EXPECT_TRUE(tables.child1->calls.empty());
  EXPECT_EQ(rowNames(parent(0)), [&] {
    std::vector<std::string> names;
    for (const CLCategoryRef& c : source->childItems(2)) names.push_back(c->name());
    return names;
  }());
  EXPECT_TRUE(source->childItems(1).empty());
}

TEST_F(CategorySourceTest, OtherMessageTypesAreUndefinedCallbacks) {
  platform::LogCapture log;
  EXPECT_TRUE(source->didUpdateData(Array{}, 1008));
  EXPECT_TRUE(source->didUpdateData(Array{}, kCLMsgTypeCategoryOverrides, Value("info")));
  EXPECT_TRUE(log.contains("XML RPC Undefined Callback Code: Object CLCategorySource received undefined callback code = 1008"));
  EXPECT_TRUE(log.contains("Object CLCategorySource received undefined callback code = 1020"));
}

// ---------------------------------------------------------------- following the web view

// Lower-case pages of a store group, a group without pages and a help group
// whose page lies under the store's.
Array pagesDescription() {
  return Array{
      Array{entry("Store", {{kCatURL, "https://store.test/"}}),
            child("Home", "0", {{kCatURL, "https://store.test/home"}, {kCatFlag, "2"},
                                {kCatAltMatch, "://store.test/home-alt"}}),
            child("Games", "0", {{kCatURL, "https://store.test/games/"}}),
            child("New", "0", {{kCatURL, "http://store.test/games/new/"}}),
            child("Deals", "0", {{kCatURL, "https://store.test/deals/"}, {kCatAltMatch, "://promo.test/"}}),
            child("Caps", "0", {{kCatURL, "https://store.test/Caps/"}})},
      Array{entry("My Games", {{kCatFlag, "1"}}), child("My Games", "1"), child("Downloads", "7")},
      Array{entry("Help", {{kCatURL, "https://store.test/help/"}}),
            child("Hot", "0", {{kCatURL, "https://store.test/games/new/"}}),
            child("Store Help", "0", {{kCatURL, "https://store.test/help/faq/"}}),
            child("Help Topics", "0", {{kCatURL, "https://store.test/help/faq/"}})}};
}

TEST_F(CategorySourceTest, PagesAreStrippedOfTheirSchemeNameAndQuery) {
  using S = std::optional<std::string>;
  EXPECT_EQ(CLCategorySource::stripHTTP(std::nullopt), std::nullopt);
  EXPECT_EQ(CLCategorySource::stripHTTP(S("https://a/")), S("://a/"));
  EXPECT_EQ(CLCategorySource::stripHTTP(S("http://a/")), S("://a/"));
  EXPECT_EQ(CLCategorySource::stripHTTP(S("httpx")), S("x"));
  EXPECT_EQ(CLCategorySource::stripHTTP(S("HTTPS://a/")), S("HTTPS://a/"));
  EXPECT_EQ(CLCategorySource::stripHTTP(S("ftp://a/")), S("ftp://a/"));

  struct Case {
    const char* page;
    S normalised;
  };
  for (const Case& c : {Case{"HTTPS://Store.Test/Games/", S("://store.test/games/")},
                        Case{"https://store.test/x?xapievent=login&y=1?xapievent=2", S("://store.test/x")},
                        Case{"https://store.test/x?other=1", S("://store.test/x?other=1")},
                        Case{"", std::nullopt}, Case{"about:blank", std::nullopt}, Case{"ABOUT:BLANK", std::nullopt},
                        Case{"https://store.test/api_clientapp/xapi.php?appaction=x", std::nullopt},
                        Case{"https://store.test/MediaViewer-Black/7", std::nullopt}}) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(CLCategorySource::normalisedPageURL(c.page), c.normalised);
  }
}

TEST_F(CategorySourceTest, PagesMatchTheLaterChildTheHomeExactlyOrTheTopmostParent) {
  source->rebuildParentsAndChildren(pagesDescription());
  std::lock_guard lock(source->itemsLock());
  const CLCategory* home = source->catChildHome().get();
  ASSERT_NE(home, nullptr);
  constexpr uint32_t none = kCLNotFound;
  struct Case {
    const char* page;
    CLCategoryURLMatch expected;
  };
  const std::vector<Case> cases = {
      {"https://store.test/home", {0, 1}},
      {"http://store.test/home", {0, 1}},
      {"HTTPS://STORE.TEST/HOME", {0, 1}},
      {"https://store.test/home?xapievent=signin", {0, 1}},
      // Below Home, or Home with a trailing "/": never Home, and its second prefix is not tried.
      {"https://store.test/home/", {0, none}},
      {"https://store.test/homestead", {0, none}},
      {"https://store.test/home-alt/spring", {0, none}},
      // A deeper page of a section.
      {"https://store.test/games/puzzle/7", {0, 2}},
      {"https://store.test/deals/today", {0, 4}},
      // The second prefix, compared as written.
      {"https://promo.test/spring", {0, 4}},
      {"http://promo.test/", {0, 4}},
      // A page address with capitals never matches.
      {"https://store.test/Caps/", {0, none}},
      // Both groups' children prefix the page: the later group wins; within a group, the later child.
      {"https://store.test/games/new/7", {2, 1}},
      {"https://store.test/help/faq/12", {2, 3}},
      // Only parents match: the topmost of them.
      {"https://store.test/help/other", {0, none}},
      {"https://elsewhere.test/", {none, none}},
      {"https://store.test", {none, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::optional<std::string> page = CLCategorySource::normalisedPageURL(c.page);
    ASSERT_TRUE(page);
    CLCategoryURLMatch m = CLCategorySource::matchCategoryURL(source->items(), home, *page);
    EXPECT_EQ(m.parent, c.expected.parent);
    EXPECT_EQ(m.child, c.expected.child);
  }
}

TEST_F(CategorySourceTest, APageSelectsItsRowsWithoutActionsOrRememberedChoices) {
  source->rebuildParentsAndChildren(pagesDescription());
  source->fillChildTable(1, parent(0));
  tables.forget();
  std::vector<uint32_t> remembered;
  for (size_t p = 0; p < parentCount(); ++p) remembered.push_back(parent(p)->selectedChildIndex());

  // A child of the current parent: both rows selected, neither table may be left empty.
  source->updateWithURL("https://store.test/deals/today");
  EXPECT_EQ(tables.parent->calls, (std::vector<std::string>{"select 0", "forbid empty"}));
  EXPECT_EQ(tables.child1->calls, (std::vector<std::string>{"select 4", "forbid empty"}));
  EXPECT_TRUE(tables.child2->calls.empty());

  // A child of another parent: its list replaces the one on screen at once.
  tables.forget();
  source->updateWithURL("https://store.test/help/faq/1");
  EXPECT_EQ(source->selectedParentIndex(), 2u);
  EXPECT_EQ(tables.child1->calls, (std::vector<std::string>{"reload", "select 3", "forbid empty"}));
  EXPECT_EQ(tables.parent->calls, (std::vector<std::string>{"select 2", "forbid empty"}));
  EXPECT_EQ(rowNames(parent(2)).size(), source->childItems(1).size());
  EXPECT_EQ(source->childItems(1)[3], row(2, 3));
  EXPECT_TRUE(tables.child2->calls.empty()) << "the tables are not swapped";

  // Only a parent: its row, and no child row.
  tables.forget();
  source->updateWithURL("https://store.test/somewhere");
  EXPECT_EQ(source->selectedParentIndex(), 0u);
  EXPECT_EQ(tables.parent->selected, 0);
  EXPECT_FALSE(tables.parent->allowsEmpty);
  EXPECT_EQ(tables.child1->selected, -1);
  EXPECT_TRUE(tables.child1->allowsEmpty);
  EXPECT_EQ(source->childItems(1)[1], row(0, 1));

  // Nowhere: both selections cleared.
  source->updateWithURL("https://store.test/help/faq/");
  tables.forget();
  source->updateWithURL("https://elsewhere.test/");
  EXPECT_EQ(tables.parent->selected, -1);
  EXPECT_EQ(tables.child1->selected, -1);
  EXPECT_TRUE(tables.parent->allowsEmpty && tables.child1->allowsEmpty);
  EXPECT_EQ(source->selectedParentIndex(), 2u) << "no match leaves the current parent";

  // Pages that leave the selection alone.
  tables.forget();
  for (const char* page : {"", "about:blank", "https://store.test/api_clientapp/xapi.php?appaction=buy",
                           "https://store.test/mediaviewer-black/3"})
    source->updateWithURL(page);
  EXPECT_TRUE(tables.untouched());

  for (size_t p = 0; p < parentCount(); ++p) EXPECT_EQ(parent(p)->selectedChildIndex(), remembered[p]);
}

TEST_F(CategorySourceTest, TheChildTableOnScreenIsTheOneThatFollows) {
  source->rebuildParentsAndChildren(pagesDescription());
  source->setChildTable1Active(false);
  source->updateWithURL("https://store.test/help/faq/1");
  EXPECT_TRUE(tables.child1->calls.empty());
  EXPECT_EQ(tables.child2->calls, (std::vector<std::string>{"reload", "select 3", "forbid empty"}));
  EXPECT_EQ(source->childItems(2).size(), 4u);
}

// ---------------------------------------------------------------- the store's amendments

Dictionary amendment(std::string type, std::string group, std::string place,
                     std::initializer_list<Dictionary::Entry> more = {}) {
  Dictionary d{{"Category", std::move(group)}, {"Subcategory", std::move(place)}, {"Type", std::move(type)}};
  for (const auto& [k, v] : more) d.set(k, v);
  return d;
}

std::vector<std::vector<std::string>> names(const Array& description) {
  std::vector<std::vector<std::string>> out;
  for (const Value& g : description) {
    out.emplace_back();
    for (const Value& e : *g.array()) out.back().push_back(e.dictionary()->get(kCatName).toString());
  }
  return out;
}

TEST_F(CategorySourceTest, AmendmentsOverrideInsertAndRemoveInReplyOrder) {
  using Names = std::vector<std::vector<std::string>>;
  const Array base{Array{entry("A0"), entry("A1"), entry("A2")}, Array{entry("B0"), entry("B1")}};
  struct Case {
    const char* what;
    Array records;
    Names expected;
    const char* logged = nullptr;
  };
  const std::vector<Case> cases = {
      {"override", {amendment("Override", "0", "1", {{kCatName, "X"}})}, {{"A0", "X", "A2"}, {"B0", "B1"}}},
      {"override the first entry", {amendment("Override", "1", "0", {{kCatName, "X"}})}, {{"A0", "A1", "A2"}, {"X", "B1"}}},
      {"insert first", {amendment("Insert", "0", "0", {{kCatName, "X"}})}, {{"X", "A0", "A1", "A2"}, {"B0", "B1"}}},
      {"insert at the end", {amendment("Insert", "0", "3", {{kCatName, "X"}})}, {{"A0", "A1", "A2", "X"}, {"B0", "B1"}}},
      {"remove", {amendment("Remove", "0", "2")}, {{"A0", "A1"}, {"B0", "B1"}}},
      {"insert then remove the same place",
       {amendment("Insert", "1", "2", {{kCatName, "X"}}), amendment("Remove", "1", "2")},
       {{"A0", "A1", "A2"}, {"B0", "B1"}}},
      {"each against what the ones before left",
       {amendment("Remove", "0", "0"), amendment("Override", "0", "0", {{kCatName, "X"}})},
       {{"X", "A2"}, {"B0", "B1"}}},
      {"a group left empty", {amendment("Remove", "1", "1"), amendment("Remove", "1", "0")}, {{"A0", "A1", "A2"}, {}}},
      {"text that is no number reads as 0", {amendment("Override", "first", "1", {{kCatName, "X"}})},
       {{"A0", "X", "A2"}, {"B0", "B1"}}},
      {"no such group", {amendment("Insert", "2", "0")}, {{"A0", "A1", "A2"}, {"B0", "B1"}},
       "Category amendment 0 (Insert at 2, 0) passed over: there is no such group"},
      {"a negative group", {amendment("Remove", "-1", "0")}, {{"A0", "A1", "A2"}, {"B0", "B1"}},
       "(Remove at -1, 0) passed over: there is no such group"},
      {"an unknown type", {amendment("Replace", "0", "1")}, {{"A0", "A1", "A2"}, {"B0", "B1"}},
       "Category amendment 0 (Replace at 0, 1) passed over: no such amendment"},
      {"an error record of the server", {Dictionary{{"result", "-1"}, {"message", "No"}}},
       {{"A0", "A1", "A2"}, {"B0", "B1"}}, "( at 0, 0) passed over: no such amendment"},
      {"override at the group's length", {amendment("Override", "0", "3", {{kCatName, "X"}})},
       {{"A0", "A1", "A2"}, {"B0", "B1"}}, "(Override at 0, 3) passed over: group 0 has 3 entries"},
      {"remove at the group's length", {amendment("Remove", "1", "2")}, {{"A0", "A1", "A2"}, {"B0", "B1"}},
       "(Remove at 1, 2) passed over: group 1 has 2 entries"},
      {"insert beyond the end", {amendment("Insert", "1", "3", {{kCatName, "X"}})},
       {{"A0", "A1", "A2"}, {"B0", "B1"}}, "(Insert at 1, 3) passed over: group 1 has 2 entries"},
      {"a negative place", {amendment("Insert", "0", "-1", {{kCatName, "X"}})}, {{"A0", "A1", "A2"}, {"B0", "B1"}},
       "(Insert at 0, -1) passed over"},
      {"a place beyond 32 bits", {amendment("Remove", "0", "4294967296")}, {{"A0", "A1", "A2"}, {"B0", "B1"}},
       "(Remove at 0, 2147483647) passed over"},
      {"a record that is no dictionary", {Value(Array{Value(amendment("Remove", "0", "0"))}), Value("Remove")},
       {{"A0", "A1", "A2"}, {"B0", "B1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::LogCapture log;
    Array d = base;
    CLCategorySource::modifyCategories(d, c.records);
    EXPECT_EQ(names(d), c.expected);
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines()[0]);
    } else {
      EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    }
  }
}

TEST_F(CategorySourceTest, AmendingAGroupsFirstEntryChangesItsParentAndHeaderRow) {
  Array d = smallDescription();
  CLCategorySource::modifyCategories(
      d, Array{amendment("Override", "1", "0", {{kCatName, "Extras"}, {kCatIcon, "sb_help"}, {kCatURL, "https://x.test/"}})});
  source->rebuildParentsAndChildren(d);
  EXPECT_EQ(parent(1)->icon(), "sb_help");
  EXPECT_EQ(parent(1)->URL(), "https://x.test/");
  EXPECT_EQ(row(1, 0)->name(), "Extras");
  EXPECT_EQ(row(1, 0)->URL(), "");
  EXPECT_EQ(source->catParentMyGames(), nullptr) << "the record carries no role 1";

  d = smallDescription();
  CLCategorySource::modifyCategories(d, Array{amendment("Override", "1", "0", {{kCatName, "Extras"}, {kCatFlag, "1"}})});
  source->rebuildParentsAndChildren(d);
  EXPECT_EQ(source->catParentMyGames(), parent(1));

  // Inserted first, the record makes the parent; the former first entry is the
  // group's first child, now with its page.
  d = smallDescription();
  CLCategorySource::modifyCategories(d, Array{amendment("Insert", "0", "0", {{kCatName, "Shop"}})});
  source->rebuildParentsAndChildren(d);
  EXPECT_EQ(parent(0)->URL(), "");
  EXPECT_EQ(rowNames(parent(0)), (std::vector<std::string>{"Shop", "Store", "Home", "Deals"}));
  EXPECT_EQ(row(0, 1)->URL(), "https://store.test/");
  EXPECT_EQ(row(0, 1)->viewNum(), kCatViewNone);
}

// Replies applied to the shipped description.
class CategoryRepliesTest : public CategorySourceTest {
 protected:
  void SetUp() override {
    CategorySourceTest::SetUp();
    std::optional<Array> shipped = CLCategorySource::readShippedDescription();
    ASSERT_TRUE(shipped);
    source->didUpdateData(*shipped, kCLMsgTypeSidebarDescription);
    tables.forget();
  }
  // The tree as text, to compare builds.
  std::string treeText() const {
    std::ostringstream out;
    std::lock_guard lock(source->itemsLock());
    for (const CLCategoryRef& p : source->items()) {
      out << p->icon() << " " << p->URL() << " " << p->flag() << " " << p->selectedChildIndex() << ":";
      for (const CLCategoryRef& c : *p->children()) out << " [" << c->name() << " " << c->URL() << " " << c->viewNum() << "]";
      out << "\n";
    }
    return out.str();
  }
  void reply(Array records) { source->didUpdateData(records, kCLMsgTypeCategoryOverrides); }
  static Dictionary staffPicks() {
    return amendment("Insert", "0", "9", {{kCatName, "Staff Picks"}, {kCatURL, "https://store.test/picks/"}, {kCatView, "0"}});
  }
};

TEST_F(CategoryRepliesTest, EachReplyAppliesToAFreshCopyAndAnEmptyOneWithdrawsThem) {
  const std::string shipped = treeText();
  CLCategoryRef first = parent(0);

  // Nothing to withdraw: nothing happens.
  reply(Array{});
  EXPECT_EQ(parent(0), first);
  EXPECT_TRUE(tables.untouched());
  EXPECT_FALSE(source->hasOverrides());

  reply(Array{staffPicks()});
  EXPECT_TRUE(source->hasOverrides());
  EXPECT_EQ(rowNames(parent(0)).back(), "Staff Picks");
  // The list on screen shows the new children with the remembered one chosen;
  // the parent table keeps its rows.
  EXPECT_EQ(tables.child1->calls, (std::vector<std::string>{"reload", "select 1"}));
  EXPECT_EQ(tables.parent->reloads, 0);
  EXPECT_EQ(source->childItems(1).back()->name(), "Staff Picks");

  reply(Array{staffPicks()});
  EXPECT_EQ(rowNames(parent(0)).size(), 10u) << "a second reply is not applied on top of the first";

  reply(Array{});
  EXPECT_FALSE(source->hasOverrides());
  EXPECT_EQ(treeText(), shipped);

  // A reply holding only an error record of the server changes no entry, but
  // counts as one with records.
  first = parent(0);
  reply(Array{Dictionary{{"result", "-1"}, {"message", "No amendments today"}}});
  EXPECT_TRUE(source->hasOverrides());
  EXPECT_NE(parent(0), first);
  EXPECT_EQ(treeText(), shipped);
}

TEST_F(CategoryRepliesTest, TheChosenChildFollowsItsNameAndTheCurrentParentStays) {
  ASSERT_TRUE(parent(1)->selectChildByName("Demos"));
  source->setSelectedParentIndex(1);

  reply(Array{amendment("Insert", "1", "1", {{kCatName, "Wish List"}, {kCatView, "1"}})});
  EXPECT_EQ(source->selectedParentIndex(), 1u);
  EXPECT_EQ(parent(1)->selectedChildName(), "Demos");
  EXPECT_EQ(parent(1)->selectedChildIndex(), 4u);
  EXPECT_EQ(tables.child1->selected, 4);

  reply(Array{amendment("Remove", "1", "3")});
  EXPECT_EQ(parent(1)->selectedChildIndex(), 1u);
  EXPECT_EQ(tables.child1->selected, 1);
  EXPECT_EQ(source->catChildDemos(), nullptr);
}

TEST_F(CategoryRepliesTest, AReplyThatEmptiesAGroupReloadsTheParentTable) {
  source->setSelectedParentIndex(2);
  Array records;
  for (int i = 0; i < 4; ++i) records.push_back(amendment("Remove", "2", "0"));
  reply(records);
  ASSERT_EQ(parentCount(), 2u);
  EXPECT_EQ(source->selectedParentIndex(), 0u);
  EXPECT_EQ(tables.parent->calls, (std::vector<std::string>{"reload", "select 0", "forbid empty"}));
  EXPECT_EQ(source->childItems(1).front()->name(), "Store");
  EXPECT_EQ(source->catChildPreferences(), nullptr);

  // A group down to its header row: nothing to choose in it.
  source->setSelectedParentIndex(1);
  tables.forget();
  Array headerOnly;
  for (int i = 0; i < 6; ++i) headerOnly.push_back(amendment("Remove", "1", "1"));
  reply(headerOnly);
  EXPECT_EQ(parentCount(), 3u);
  EXPECT_EQ(parent(1)->selectedChildIndex(), kCLNotFound);
  EXPECT_EQ(tables.child1->calls, (std::vector<std::string>{"reload", "allow empty", "deselect"}));
}

// ---------------------------------------------------------------- against the local store

class CategoryStoreTest : public testsupport::StoreClientTest {
 protected:
  void TearDown() override {
    source.reset();
    StoreClientTest::TearDown();
  }
  size_t overrideCalls() const {
    size_t n = 0;
    for (const auto& call : teststore::xmlrpcCalls(store)) n += call.method == "vnt_rpc.getCatOverrides";
    return n;
  }
  std::shared_ptr<CLCategorySource> source;
};

TEST_F(CategoryStoreTest, TheShippedDescriptionPointsAtTheStoreAndFollowsTheRules) {
  std::optional<Array> shipped = CLCategorySource::readShippedDescription();
  ASSERT_TRUE(shipped);
  std::string po;
  {
    std::ifstream in(testsupport::sourceDir() + "/resources/strings/en/Sidebar.po");
    po.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const Value& group : *shipped) {
    for (const Value& e : *group.array()) {
      const Dictionary& d = *e.dictionary();
      std::string name = d.get(kCatName).toString();
      SCOPED_TRACE(name);
      EXPECT_NE(po.find("msgid \"" + name + "\""), std::string::npos) << "missing from the Sidebar table";
      if (const Value* url = d.find(kCatURL)) {
        EXPECT_TRUE(url->toString().starts_with(store.httpsBase() + "/"));
      }
    }
  }

  source = CLCategorySource::create();
  platform::LogCapture log;
  source->rebuildParentsAndChildren(*shipped);
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
  std::lock_guard lock(source->itemsLock());
  ASSERT_EQ(source->items().size(), 3u);
  EXPECT_EQ(source->catChildHome()->URL(), store.httpsBase() + "/");
  EXPECT_EQ(source->catChildHome()->parent(), source->items()[0]);
  EXPECT_EQ(source->catParentMyGames(), source->items()[1]);
  for (CLCategoryRef role : {source->catChildPurchases(), source->catChildDemos(), source->catChildDownloads(),
                             source->catChildForum(), source->catChildStoreHelp(), source->catChildPreferences()})
    EXPECT_NE(role, nullptr);
  for (const CLCategoryRef& p : source->items()) {
    for (auto state : {NSImageEx::ImageState::Normal, NSImageEx::ImageState::Selected, NSImageEx::ImageState::Disabled})
      EXPECT_NE(NSImageEx::resourceImageNamed(p->icon(), state), nullptr) << p->icon();
    for (size_t i = 1; i < p->children()->size(); ++i) {
      const CLCategory& c = *(*p->children())[i];
      EXPECT_GE(c.viewNum(), 0) << c.name();
      EXPECT_LE(c.viewNum(), kCatViewLast) << c.name();
      // Rows that show a store page need the store.
      EXPECT_EQ(c.viewNum() == 0, c.isOnline()) << c.name();
    }
  }
}

TEST_F(CategoryStoreTest, TheStoresAmendmentsArriveThroughTheRealCall) {
  source = CLCategorySource::create();
  source->didUpdateData(*CLCategorySource::readShippedDescription(), kCLMsgTypeSidebarDescription);
  source->checkForCategoryOverrides();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return source->hasOverrides(); }));
  auto calls = teststore::xmlrpcCalls(store);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "vnt_rpc.getCatOverrides");
  EXPECT_TRUE(calls[0].parameters.empty());
  CLCategoryRef added = source->items()[0]->children()->back();
  EXPECT_EQ(added->name(), "Staff Picks");
  EXPECT_EQ(added->URL(), store.httpsBase() + "/games/staff-picks/");
  EXPECT_TRUE(added->isOnline());

  // Offline no call is made.
  gOnline = false;
  store.clearRequests();
  source->checkForCategoryOverrides();
  testsupport::drainMainLoop();
  EXPECT_TRUE(store.requests().empty());
}

TEST_F(CategoryStoreTest, TheStoreIsAskedEveryHourTenSecondsAfterTheTimerFires) {
  auto clock = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(clock);
  source = CLCategorySource::create();
  auto settle = [] {
    for (int i = 0; i < 20; ++i) testsupport::drainMainLoop();
  };

  clock->advance(3599);
  settle();
  EXPECT_EQ(overrideCalls(), 0u) << "not at once, and not before the hour";
  clock->advance(1);
  clock->advance(9.5);
  settle();
  EXPECT_EQ(overrideCalls(), 0u) << "the ten seconds' wait";
  clock->advance(0.5);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return overrideCalls() == 1; }));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return source->hasOverrides(); }));

  clock->advance(3600 + 10);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return overrideCalls() == 2; }));
  // A call holds its delegate until its reply is in.
  ASSERT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; }));

  // Gone with its wait running (the clock stands at 2 h 20 s): no call follows,
  // and the hour is cancelled.
  clock->advance(3580);
  EXPECT_EQ(clock->pendingCount(), 2u);
  source.reset();
  EXPECT_EQ(clock->pendingCount(), 1u);
  clock->advance(3600 * 2 + 20);
  settle();
  EXPECT_EQ(overrideCalls(), 2u);
  EXPECT_EQ(clock->pendingCount(), 0u);
}

}  // namespace
