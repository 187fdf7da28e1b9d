// Keyed archives: round trips, archives in the XML form with {"CF$UID": n}
// references, and damaged archives that must give nothing.
#include "platform/KeyedArchive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/PropertyList.h"

using namespace platform;

namespace {

Data bytesOf(const std::string& s) { return Data(s.begin(), s.end()); }

TEST(KeyedArchiveTest, ObjectRoundTripsEveryKindOfValue) {
  KeyedObject obj{"CLGame", {}};
  obj.fields.set("title", Value("Harbour Lights"));
  obj.fields.set("count", Value(int64_t{-42}));
  obj.fields.set("big", Value(int64_t{1} << 40));
  obj.fields.set("flag", Value(true));
  obj.fields.set("ratio", Value(0.25));
  obj.fields.set("when", Value(Date{1.6e9}));
  obj.fields.set("bytes", Value(Data{0, 1, 2, 255}));
  obj.fields.set("apps", Value(Array{Value(Dictionary{{"CLMultiAppTitle", "One"}, {"CLMultiAppPath", "/a"}}),
                                     Value(Dictionary{{"CLMultiAppTitle", "Two"}})}));
  obj.fields.set("positions", Value(Dictionary{{"all", int64_t{3}}, {"demo", int64_t{0}}}));
  obj.fields.set("nothing", Value());
  auto data = archiveKeyedObject(obj);
  ASSERT_TRUE(data);
  ASSERT_GE(data->size(), 8u);
  EXPECT_EQ(std::memcmp(data->data(), "bplist00", 8), 0);

  std::string error;
  auto back = unarchiveKeyedObject(*data, "CLGame", &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->className, "CLGame");
  EXPECT_FALSE(back->fields.contains("nothing"));
  obj.fields.remove("nothing");
  EXPECT_EQ(back->fields, obj.fields);

  // The layout's fixed parts are there.
  auto plist = parsePropertyList(data->data(), data->size());
  ASSERT_TRUE(plist && plist->dictionary());
  EXPECT_EQ(plist->dictionary()->get("$archiver"), Value("NSKeyedArchiver"));
  EXPECT_EQ(plist->dictionary()->get("$version"), Value(int64_t{100000}));
  EXPECT_EQ(plist->dictionary()->get("$objects").array()->at(0), Value("$null"));

  EXPECT_FALSE(unarchiveKeyedObject(*data, "CLUserIdentity", &error));
  EXPECT_NE(error.find("CLGame"), std::string::npos);
  EXPECT_TRUE(unarchiveKeyedObject(*data, ""));
}

TEST(KeyedArchiveTest, RootValueRoundTrips) {
  auto data = archiveRootValue(Value("7F3A-identifier"));
  ASSERT_TRUE(data);
  EXPECT_EQ(unarchiveRootValue(*data), std::optional<Value>(Value("7F3A-identifier")));
  // A root object of a custom class is not a plain value.
  auto obj = archiveKeyedObject({"CLGame", {{"title", "x"}}});
  EXPECT_FALSE(unarchiveRootValue(*obj));
  EXPECT_FALSE(archiveKeyedObject({"X", {{"ref", Value(std::make_shared<Object>())}}}));
}

// An archive in the XML form, as other writers of the layout produce it: UIDs
// as {"CF$UID": n}, strings as NSString objects, mutable containers, an
// object of a class the reader does not know.
const char* kXMLArchive = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>$archiver</key><string>NSKeyedArchiver</string>
<key>$version</key><integer>100000</integer>
<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
<key>$objects</key><array>
  <string>$null</string>
  <dict>
    <key>$class</key><dict><key>CF$UID</key><integer>9</integer></dict>
    <key>GUID</key><dict><key>CF$UID</key><integer>2</integer></dict>
    <key>title</key><dict><key>CF$UID</key><integer>3</integer></dict>
    <key>isLocalGame</key><true/>
    <key>lastPlayed</key><dict><key>CF$UID</key><integer>5</integer></dict>
    <key>multipleBinaryArray</key><dict><key>CF$UID</key><integer>7</integer></dict>
    <key>stranger</key><dict><key>CF$UID</key><integer>11</integer></dict>
    <key>empty</key><dict><key>CF$UID</key><integer>0</integer></dict>
  </dict>
  <string>G-1</string>
  <dict><key>NS.string</key><string>Mutable title</string><key>$class</key><dict><key>CF$UID</key><integer>4</integer></dict></dict>
  <dict><key>$classname</key><string>NSMutableString</string><key>$classes</key><array><string>NSMutableString</string><string>NSString</string><string>NSObject</string></array></dict>
  <dict><key>NS.time</key><real>600000000.0</real><key>$class</key><dict><key>CF$UID</key><integer>6</integer></dict></dict>
  <dict><key>$classname</key><string>NSDate</string></dict>
  <dict><key>NS.objects</key><array><dict><key>CF$UID</key><integer>2</integer></dict></array><key>$class</key><dict><key>CF$UID</key><integer>8</integer></dict></dict>
  <dict><key>$classname</key><string>NSMutableArray</string></dict>
  <dict><key>$classname</key><string>CLGame</string><key>$classes</key><array><string>CLGame</string><string>NSObject</string></array></dict>
  <dict><key>$classname</key><string>Gadget</string></dict>
  <dict><key>$class</key><dict><key>CF$UID</key><integer>10</integer></dict></dict>
</array>
</dict></plist>)";

TEST(KeyedArchiveTest, ReadsTheXMLFormWithDictionaryUIDs) {
  std::string error;
  auto obj = unarchiveKeyedObject(bytesOf(kXMLArchive), "CLGame", &error);
  ASSERT_TRUE(obj) << error;
  EXPECT_EQ(obj->fields.get("GUID"), Value("G-1"));
  EXPECT_EQ(obj->fields.get("title"), Value("Mutable title"));
  EXPECT_EQ(obj->fields.get("isLocalGame"), Value(true));
  EXPECT_EQ(obj->fields.get("lastPlayed"), Value(Date::fromReferenceSeconds(600000000.0)));
  EXPECT_EQ(obj->fields.get("multipleBinaryArray"), Value(Array{Value("G-1")}));
  EXPECT_TRUE(obj->fields.get("stranger").isNull());
  EXPECT_TRUE(obj->fields.get("empty").isNull());
}

TEST(KeyedArchiveTest, DamagedArchivesGiveNothing) {
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  const std::string xml = kXMLArchive;
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"not a property list", "hello"},
      {"no archiver", replace(xml, "<key>$archiver</key><string>NSKeyedArchiver</string>", "")},
      {"no objects", replace(xml, "<key>$objects</key>", "<key>$elsewhere</key>")},
      {"root out of range",
       replace(xml, "<key>root</key><dict><key>CF$UID</key><integer>1</integer>",
               "<key>root</key><dict><key>CF$UID</key><integer>99</integer>")},
      {"field out of range",
       replace(xml, "<key>GUID</key><dict><key>CF$UID</key><integer>2</integer>",
               "<key>GUID</key><dict><key>CF$UID</key><integer>4000000000</integer>")},
      {"class out of range",
       replace(xml, "<key>$class</key><dict><key>CF$UID</key><integer>6</integer>",
               "<key>$class</key><dict><key>CF$UID</key><integer>77</integer>")},
      // The array holds itself.
      {"cycle",
       replace(xml, "<key>NS.objects</key><array><dict><key>CF$UID</key><integer>2</integer>",
               "<key>NS.objects</key><array><dict><key>CF$UID</key><integer>7</integer>")},
      {"dictionary without keys",
       replace(xml, "<string>NSMutableArray</string>", "<string>NSMutableDictionary</string>")},
      {"root of a plain string",
       replace(xml, "<key>root</key><dict><key>CF$UID</key><integer>1</integer>",
               "<key>root</key><dict><key>CF$UID</key><integer>2</integer>")},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(unarchiveKeyedObject(bytesOf(c.text), "", &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(KeyedArchiveTest, SharedObjectsCannotMultiplyIntoBillionsOfValues) {
  // Object i is an array naming object i + 1 twice: 30 levels, a few hundred
  // bytes, 2^30 values when unpacked.
  auto uid = [](int64_t n) { return Value(Dictionary{{"CF$UID", n}}); };
  Array objects{"$null", Dictionary{{"$classname", "NSArray"}, {"$classes", Array{"NSArray", "NSObject"}}}};
  for (int64_t i = 0; i < 30; ++i) {
    int64_t next = objects.size() + 1;
    objects.push_back(Dictionary{{"NS.objects", Array{uid(next), uid(next)}}, {"$class", uid(1)}});
  }
  objects.push_back("leaf");
  Value archive(Dictionary{{"$archiver", "NSKeyedArchiver"}, {"$version", 100000},
                           {"$top", Dictionary{{"root", uid(2)}}}, {"$objects", objects}});
  auto bytes = serializePropertyList(archive, PlistFormat::Binary);
  ASSERT_TRUE(bytes);
  std::string error;
  EXPECT_FALSE(unarchiveRootValue(*bytes, &error));
  EXPECT_NE(error.find("too many values"), std::string::npos) << error;
}

TEST(KeyedArchiveTest, DeepNestingIsRefusedAndTruncationIsSafe) {
  Value deep("leaf");
  for (size_t i = 0; i < kKeyedArchiveMaxDepth + 2; ++i) deep = Value(Array{deep});
  EXPECT_FALSE(archiveKeyedObject({"CLGame", {{"deep", deep}}}));

  Value ok("leaf");
  for (size_t i = 0; i < 10; ++i) ok = Value(Array{ok});
  auto data = archiveKeyedObject({"CLGame", {{"nested", ok}, {"title", "t"}}});
  ASSERT_TRUE(data);
  // Every truncation and a bit flip in every byte either reads or gives nothing;
  // none may crash.
  for (size_t n = 0; n < data->size(); ++n) {
    Data cut(data->begin(), data->begin() + static_cast<long>(n));
    (void)unarchiveKeyedObject(cut, "CLGame");
  }
  for (size_t i = 0; i < data->size(); ++i) {
    Data flipped = *data;
    flipped[i] ^= 0x5A;
    (void)unarchiveKeyedObject(flipped, "CLGame");
  }
}

}  // namespace
