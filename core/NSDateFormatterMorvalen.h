// The shared date formatters: made on first use and kept for the whole run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace NSDateFormatterMorvalen {

class DateFormatter {
 public:
  virtual ~DateFormatter() = default;
  virtual std::string stringFromDate(const platform::Date& date) const = 0;
  // Nothing when the text is not a date of this formatter's kind.
  virtual std::optional<platform::Date> dateFromString(std::string_view text) const = 0;
};

// HTTP dates ("Wed, 21 Oct 2015 07:28:00 GMT"), the "Last-Modified" of downloads.
// English names whatever the user's language; written in GMT, as HTTP dates are.
const DateFormatter& sharedURLModDateFormatter();

// The last-played column: the medium date style of the user's locale, no time.
const DateFormatter& sharedLastPlayedDateFormatter();

}  // namespace NSDateFormatterMorvalen
