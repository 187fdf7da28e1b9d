// The title bar's search address and its escaping.
#include "shell/CLMainViews.h"

#include <gtest/gtest.h>

namespace {

TEST(MainViews, SearchTextIsEscapedWhereAURLMayNotHoldItAndReservedCharactersStay) {
  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"lantern", "lantern"},
      {"Rock & Roll", "Rock%20&%20Roll"},
      {"C++", "C++"},
      {"caf\xc3\xa9", "caf%C3%A9"},
      {"100%", "100%25"},
      {"#1 a=b?c/d", "#1%20a=b?c/d"},
      {"\"quoted\" <tag>", "%22quoted%22%20%3Ctag%3E"},
      {"a~b_c-d.e", "a~b_c-d.e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CLSearchPageURL("http://store.test", c.text),
              std::optional<std::string>(std::string("http://store.test/search/?SearchWord=") + c.escaped));
  }
}

}  // namespace
