#include "core/NSDateFormatterMorvalen.h"

#include <glib.h>
#include <libsoup/soup.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "platform/Format.h"

namespace NSDateFormatterMorvalen {

namespace {

class HTTPDateFormatter : public DateFormatter {
 public:
  std::string stringFromDate(const platform::Date& date) const override {
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    GDateTime* dt = g_date_time_new_from_unix_utc(static_cast<gint64>(std::floor(date.secondsSince1970)));
    if (!dt) return "";
    std::string s = platform::format("%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[g_date_time_get_day_of_week(dt) - 1],
                                     g_date_time_get_day_of_month(dt), kMonths[g_date_time_get_month(dt) - 1],
                                     g_date_time_get_year(dt), g_date_time_get_hour(dt), g_date_time_get_minute(dt),
                                     g_date_time_get_second(dt));
    g_date_time_unref(dt);
    return s;
  }

  std::optional<platform::Date> dateFromString(std::string_view text) const override {
    std::string s(text);
    GDateTime* dt = soup_date_time_new_from_http_string(s.c_str());
    if (!dt) return std::nullopt;
    platform::Date d{static_cast<double>(g_date_time_to_unix(dt))};
    g_date_time_unref(dt);
    return d;
  }
};

class MediumDateFormatter : public DateFormatter {
 public:
  MediumDateFormatter() {
    UErrorCode status = U_ZERO_ERROR;
    // The default locale and time zone are the user's.
    format_ = udat_open(UDAT_NONE, UDAT_MEDIUM, nullptr, nullptr, -1, nullptr, 0, &status);
    if (U_FAILURE(status)) format_ = nullptr;
  }
  ~MediumDateFormatter() override {
    if (format_) udat_close(format_);
  }

  std::string stringFromDate(const platform::Date& date) const override {
    if (!format_) return "";
    std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> buf(64);
    int32_t n = udat_format(format_, date.secondsSince1970 * 1000.0, buf.data(), static_cast<int32_t>(buf.size()),
                            nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      buf.resize(static_cast<size_t>(n) + 1);
      status = U_ZERO_ERROR;
      n = udat_format(format_, date.secondsSince1970 * 1000.0, buf.data(), static_cast<int32_t>(buf.size()),
                      nullptr, &status);
    }
    if (U_FAILURE(status)) return "";
    return toUtf8(buf.data(), n);
  }

  std::optional<platform::Date> dateFromString(std::string_view text) const override {
    if (!format_) return std::nullopt;
    std::lock_guard lock(mutex_);
    std::vector<UChar> u(text.size() + 1);
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(u.data(), static_cast<int32_t>(u.size()), &len, text.data(), static_cast<int32_t>(text.size()),
                  &status);
    if (U_FAILURE(status)) return std::nullopt;
    int32_t pos = 0;
    UDate when = udat_parse(format_, u.data(), len, &pos, &status);
    if (U_FAILURE(status) || pos != len) return std::nullopt;
    return platform::Date{when / 1000.0};
  }

 private:
  static std::string toUtf8(const UChar* s, int32_t n) {
    std::string out(static_cast<size_t>(n) * 3 + 1, '\0');
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len, s, n, &status);
    if (U_FAILURE(status)) return "";
    out.resize(static_cast<size_t>(len));
    return out;
  }

  // An ICU formatter is not safe for two threads at once.
  mutable std::mutex mutex_;
  UDateFormat* format_ = nullptr;
};

}  // namespace

const DateFormatter& sharedURLModDateFormatter() {
  static const HTTPDateFormatter f;
  return f;
}

const DateFormatter& sharedLastPlayedDateFormatter() {
  static const MediumDateFormatter f;
  return f;
}

}  // namespace NSDateFormatterMorvalen
