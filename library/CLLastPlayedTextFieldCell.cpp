#include "library/CLLastPlayedTextFieldCell.h"

#include "core/NSDateFormatterMorvalen.h"

void CLLastPlayedTextFieldCell::setObjectValue(const platform::Value& value) {
  if (const platform::Date* date = value.date())
    setStringValue(NSDateFormatterMorvalen::sharedLastPlayedDateFormatter().stringFromDate(*date));
  else if (const std::string* text = value.string())
    setStringValue(*text);
  else
    setStringValue("");
}
