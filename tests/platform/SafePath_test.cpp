#include "platform/SafePath.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(SafePath, FileNameComponents) {
  const std::pair<std::string, bool> cases[] = {
      {"Game.dmg", true},  {"Game Demo 1.2.dmg", true}, {"", false},          {".", false},
      {"..", false},       {"../x", false},             {"a/b", false},       {".hidden", false},
      {std::string("a\0b", 3), false},                  {std::string(256, 'a'), false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(isSafeFileNameComponent(name), ok) << name;
}

TEST(SafePath, LastPathComponentOfURL) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://s.example/dl/Game.dmg", "Game.dmg"},
      {"https://s.example/dl/Game%20Demo.dmg?sig=1#x", "Game Demo.dmg"},
      {"https://s.example/dl/", std::nullopt},
      {"https://s.example", std::nullopt},
      {"https://s.example/dl/..%2F..%2Fetc%2Fpasswd", std::nullopt},
      {"https://s.example/dl/%2e%2e", std::nullopt},
      {"https://s.example/dl/a%00b.dmg", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(safeLastPathComponentOfURL(url), want) << url;
}

TEST(SafePath, PathInsideFolder) {
  EXPECT_TRUE(isPathInside("/a/b/c", "/a/b"));
  EXPECT_TRUE(isPathInside("/a/b/./c/../d", "/a/b"));
  EXPECT_FALSE(isPathInside("/a/b", "/a/b"));
  EXPECT_FALSE(isPathInside("/a/b/../c", "/a/b"));
  EXPECT_FALSE(isPathInside("/a/bc", "/a/b"));
}
