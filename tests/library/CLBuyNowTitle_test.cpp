// The Buy item's title from a demo's two price texts, as the store sends them.
#include "library/CLBuyNowTitle.h"

#include <gtest/gtest.h>

namespace {

TEST(BuyNowTitleTest, TheSalePriceWinsAndOnlyWholeDollarsAreRewritten) {
  struct Case {
    const char* sale;
    const char* regular;
    const char* title;
  } cases[] = {
      {"12", "20", "Buy Now for $12.00 (on sale!)"},
      {"12.00", "20", "Buy Now for $12.00 (on sale!)"},
      {"12.5", "20", "Buy Now for $12.5 (on sale!)"},  // the server's text, unchanged
      {"9.99", "14.99", "Buy Now for $9.99 (on sale!)"},
      {"0", "14.99", "Buy Now for $14.99"},  // no sale: the regular price
      {"0.00", "20", "Buy Now for $20.00"},
      {"", "20", "Buy Now for $20.00"},
      {"free", "19.5", "Buy Now for $19.5"},  // a text that is no number reads as 0
      {"", "", "Buy Now for $0.00"},          // no prices at all
      {"0", "soon", "Buy Now for $0.00"},
      // Whole numbers beyond what "%d" takes keep the server's text.
      {"2147483647", "", "Buy Now for $2147483647.00 (on sale!)"},
      {"2147483648", "", "Buy Now for $2147483648 (on sale!)"},
      {"0", "99999999999999999999", "Buy Now for $99999999999999999999"},
      {"1e400", "", "Buy Now for $1e400 (on sale!)"},
      // Format characters in a price are only ever shown.
      {"%@%d%n", "", "Buy Now for $0.00"},
      {"", "5%d", "Buy Now for $5.00"},
      {"5.5%@", "", "Buy Now for $5.5%@ (on sale!)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("sale \"") + c.sale + "\", regular \"" + c.regular + "\"");
    EXPECT_EQ(CLBuyNowTitle(c.sale, c.regular), c.title);
  }
}

}  // namespace
