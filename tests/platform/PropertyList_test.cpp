#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "tests/support/TestSupport.h"

using namespace platform;

class PropertyListTest : public testsupport::TempHomeTest {};

namespace {
Value sample() {
  return Value(Dictionary{
      {"string", "caf\xC3\xA9 & <tags>"},
      {"int", 42},
      {"negative", -7},
      {"big", int64_t{1} << 40},
      {"real", 2.25},
      {"yes", true},
      {"date", Date{1300000000}},  // XML dates hold whole seconds
      {"data", Data{0, 1, 2, 255}},
      {"array", Array{1, "two", Array{}, Dictionary{}}},
      {"nested", Dictionary{{"k", Array{Dictionary{{"deep", "v"}}}}}},
  });
}
}  // namespace

TEST_F(PropertyListTest, RoundTripsInBothForms) {
  for (PlistFormat format : {PlistFormat::XML, PlistFormat::Binary}) {
    std::string path = tempPath(format == PlistFormat::XML ? "x.plist" : "b.plist");
    std::string error;
    ASSERT_TRUE(writePropertyListFile(sample(), path, format, &error)) << error;
    auto back = readPropertyListFile(path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, sample());
    // Key order survives a round trip.
    EXPECT_EQ(back->dictionary()->keys(), sample().dictionary()->keys());
  }
}

TEST_F(PropertyListTest, RefusesWhatIsNotAPropertyList) {
  const std::string bad[] = {"", "not xml at all", "<plist><dict><key>a</key>", std::string("bplist00\x01\x02", 10)};
  for (const auto& text : bad) {
    std::string error;
    EXPECT_FALSE(parsePropertyList(text.data(), text.size(), &error)) << text;
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_FALSE(serializePropertyList(Value(Dictionary{{"x", Value()}}), PlistFormat::XML, &error));
  EXPECT_FALSE(readPropertyListFile(tempPath("missing.plist"), &error));
}

TEST_F(PropertyListTest, AFailedWriteKeepsTheOldFile) {
  std::string path = tempPath("keep.plist");
  ASSERT_TRUE(writePropertyListFile(Value(Dictionary{{"v", 1}}), path));
  // A value that cannot be stored must not touch the file that is there.
  EXPECT_FALSE(writePropertyListFile(Value(Dictionary{{"v", Value(std::make_shared<Object>())}}), path));
  // Nor does a write whose temporary folder is missing.
  EXPECT_FALSE(writePropertyListFile(Value(Dictionary{{"v", 2}}), path, PlistFormat::XML, nullptr,
                                     tempPath("no/such/folder")));
  auto back = readPropertyListFile(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->dictionary()->get("v").toInt(), 1);
  // No temporary files are left behind.
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2u);  // keep.plist and the home folder
}

namespace {

// A binary property list made by hand from its objects (each already encoded,
// references one byte wide), so a test can say exactly what a hostile writer
// would put there.
std::string binaryPlist(const std::vector<std::string>& objects, uint8_t refSize = 1) {
  std::string b = "bplist00";
  std::vector<uint64_t> offsets;
  for (const auto& o : objects) {
    offsets.push_back(b.size());
    b += o;
  }
  uint64_t table = b.size();
  for (uint64_t o : offsets)
    for (int i = 3; i >= 0; --i) b += static_cast<char>((o >> (8 * i)) & 0xff);
  std::string trailer(32, '\0');
  trailer[6] = 4;
  trailer[7] = static_cast<char>(refSize);
  for (int i = 0; i < 8; ++i) {
    trailer[8 + i] = static_cast<char>((uint64_t(objects.size()) >> (56 - 8 * i)) & 0xff);
    trailer[24 + i] = static_cast<char>((table >> (56 - 8 * i)) & 0xff);
  }
  return b + trailer;
}

// Object i is an array holding object i + 1 (references four bytes wide).
std::string nestedBinaryArrays(size_t depth) {
  std::vector<std::string> objects;
  for (size_t i = 0; i < depth; ++i) {
    std::string o(1, static_cast<char>(0xA1));
    uint32_t next = static_cast<uint32_t>(i + 1);
    for (int k = 3; k >= 0; --k) o += static_cast<char>((next >> (8 * k)) & 0xff);
    objects.push_back(i + 1 < depth ? o : std::string(1, static_cast<char>(0xA0)));
  }
  return binaryPlist(objects, 4);
}

std::string nestedXMLArrays(size_t depth) {
  std::string x = "<plist version=\"1.0\">";
  for (size_t i = 0; i < depth; ++i) x += "<array>";
  for (size_t i = 0; i < depth; ++i) x += "</array>";
  return x + "</plist>";
}

std::string doubleBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  std::string s;
  for (int i = 7; i >= 0; --i) s += static_cast<char>((bits >> (8 * i)) & 0xff);
  return s;
}

}  // namespace

TEST_F(PropertyListTest, HostileInputIsRefusedWithAnError) {
  // Object 0 refers to object 1 twice, 1 to 2 twice, and so on: a few hundred
  // bytes that would unpack into 2^60 values.
  std::vector<std::string> shared;
  for (int i = 0; i < 60; ++i) shared.push_back(std::string{static_cast<char>(0xA2), char(i + 1), char(i + 1)});
  shared.push_back(std::string(1, static_cast<char>(0xA0)));
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">"
                       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><plist><string>&b;&b;</string></plist>";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"XML nested 50,000 deep", nestedXMLArrays(50000)},
      {"XML nested 65 deep", nestedXMLArrays(65)},
      {"binary nested 500,000 deep", nestedBinaryArrays(500000)},
      {"binary nested 65 deep", nestedBinaryArrays(65)},
      {"binary shared containers", binaryPlist(shared)},
      {"binary array holding itself", binaryPlist({std::string{static_cast<char>(0xA1), 0}})},
      {"XML text with a NUL", "<plist><string>a&#0;b</string></plist>"},
      {"XML text that is not UTF-8", "<plist><string>\xff\xfe</string></plist>"},
      {"XML entity declarations", laughs},
      {"XML date out of range", "<plist><date>9999-01-01T00:00:00Z</date></plist>"},
      {"XML date that is not a date", "<plist><date>yesterday</date></plist>"},
      {"XML integer that is not a number", "<plist><integer>12abc</integer></plist>"},
      {"XML data that is not Base64", "<plist><data>!!!!</data></plist>"},
      {"XML key without value", "<plist><dict><key>k</key></dict></plist>"},
      {"XML unknown element", "<plist><script/></plist>"},
      {"binary text with a NUL", binaryPlist({std::string("\x53" "a\0b", 4)})},
      {"binary text that is not UTF-8", binaryPlist({std::string("\x52\xff\xfe", 3)})},
      {"binary lone surrogate", binaryPlist({std::string("\x61\xd8\x00", 3)})},
      {"binary control character", binaryPlist({std::string("\x61\x00\x01", 3)})},  // no XML can hold it
      {"binary date out of range", binaryPlist({"\x33" + doubleBits(1e30)})},
      {"binary date that is not a number", binaryPlist({"\x33" + doubleBits(std::nan(""))})},
      {"binary reference outside the objects", binaryPlist({std::string{static_cast<char>(0xA1), 9}})},
      {"binary count past the end", binaryPlist({std::string{static_cast<char>(0x4F), 0x13, 0x7f, -1, -1, -1, -1,
                                                             -1, -1, -1}})},
      {"binary key that is not text", binaryPlist({std::string{static_cast<char>(0xD1), 1, 1}, "\x10\x05"})},
      {"binary bad trailer", std::string("bplist00") + std::string(40, '\xff')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(parsePropertyList(c.bytes.data(), c.bytes.size(), &error));
    EXPECT_FALSE(error.empty());
  }
  // Sixty-four levels are still read, in both forms.
  for (const std::string& ok : {nestedXMLArrays(64), nestedBinaryArrays(64)}) {
    std::string error;
    EXPECT_TRUE(parsePropertyList(ok.data(), ok.size(), &error)) << error;
  }
}

TEST_F(PropertyListTest, ValuesAPropertyListCannotHoldAreNotWritten) {
  Value deep = Value(Array{});
  for (int i = 0; i < 70; ++i) deep = Value(Array{deep});
  struct Case {
    const char* name;
    Value value;
  } cases[] = {
      {"text with a NUL", Value(Dictionary{{"k", std::string("a\0b", 3)}})},
      {"key with a NUL", Value(Dictionary{{std::string("a\0b", 3), "x"}})},
      {"text that is not UTF-8", Value(Array{std::string("\xff\xfe")})},
      {"key that is not UTF-8", Value(Dictionary{{std::string("\xc3"), 1}})},
      {"control character", Value(Array{"bell\x07"})},
      {"U+FFFF", Value(Array{"\xef\xbf\xbf"})},
      {"date out of range", Value(Date{1e30})},
      {"date that is not a number", Value(Date{std::nan("")})},
      {"nested too deeply", deep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (PlistFormat format : {PlistFormat::XML, PlistFormat::Binary}) {
      platform::LogCapture log;
      std::string error;
      EXPECT_FALSE(serializePropertyList(c.value, format, &error));
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(log.contains("Property list not written: "));
    }
  }
  // The range's edges and everything else a list file holds still round-trip.
  Value edges(Dictionary{{"early", Date::fromReferenceSeconds(-2147483648.0)},
                         {"late", Date::fromReferenceSeconds(2147483647.0)},
                         {"max", int64_t{INT64_MAX}},
                         {"min", int64_t{INT64_MIN}},
                         {"empty", Data{}},
                         {"text", "\xe2\x82\xac \xf0\x9f\x8e\xae\t\r\n\x7f\xef\xbf\xbd"}});
  for (PlistFormat format : {PlistFormat::XML, PlistFormat::Binary}) {
    auto bytes = serializePropertyList(edges, format);
    ASSERT_TRUE(bytes);
    std::string error;
    auto back = parsePropertyList(bytes->data(), bytes->size(), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, edges);
  }
}
