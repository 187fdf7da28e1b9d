#include "library/CLBuyNowTitle.h"

#include <cmath>
#include <limits>
#include <optional>

#include "platform/Format.h"
#include "platform/Strings.h"
#include "platform/Value.h"

namespace {

// The whole number of dollars a price reads as, when "%d" can show it: a price
// beyond the integer range keeps the store's own text instead.
std::optional<int> wholeDollars(double price) {
  if (!std::isfinite(price) || price != std::floor(price)) return std::nullopt;
  if (price < std::numeric_limits<int>::min() || price > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(price);
}

// The price's text only ever fills the format, never becomes one.
std::string pricedTitle(const char* wholeFormat, const char* textFormat, const std::string& priceText) {
  if (auto whole = wholeDollars(platform::stringDoubleValue(priceText)))
    return platform::format(CLLocalizedString(wholeFormat), *whole);
  return platform::format(CLLocalizedString(textFormat), priceText);
}

}  // namespace

std::string CLBuyNowTitle(const std::string& salePrice, const std::string& regularPrice) {
  if (platform::stringDoubleValue(salePrice) != 0)
    return pricedTitle("Buy Now for $%d.00 (on sale!)", "Buy Now for $%@ (on sale!)", salePrice);
  return pricedTitle("Buy Now for $%d.00", "Buy Now for $%@", regularPrice);
}
