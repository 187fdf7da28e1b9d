#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileUtil.h"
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
