#include "frame/clock.h"

#include "frame/host_services.h"
#include "frame/request_fields.h"

namespace zor {

namespace {

// Two digits at `position` of a date or time text; a missing or non-digit
// character counts as 0, so a short text gives a reading instead of garbage.
uint32_t pair_at(const char* text, std::size_t position) {
  uint32_t value = 0;
  for (std::size_t i = position; i < position + 2; ++i) {
    const char c = char_at(text, i);
    value = value * 10 + ((c >= '0' && c <= '9') ? static_cast<uint32_t>(c - '0') : 0);
  }
  return value;
}

bool leap(uint32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Days before the first of each month in a common year.
constexpr uint16_t DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

// The origin is 1 January of year 00 at midnight, and the two-digit year is
// taken as 2000 to 2099: year 00 is then a leap year, as 2000 was. A hundred
// years of seconds fit in 32 bits.
uint32_t clock_seconds() {
  char time[16];
  char date[16];
  GetTimeText(2, time);
  GetDateText(3, date);
  const uint32_t year = pair_at(date, 0);
  uint32_t month = pair_at(date, 2);
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  const uint32_t day = pair_at(date, 4);

  // Leap years before `year`: 00, 04, ... (the rule gives no exception below 100).
  uint32_t days = year * 365 + (year + 3) / 4 + DAYS_BEFORE_MONTH[month - 1];
  if (month > 2 && leap(year)) ++days;
  days += day > 0 ? day - 1 : 0;
  return ((days * 24 + pair_at(time, 0)) * 60 + pair_at(time, 2)) * 60 + pair_at(time, 4);
}

}  // namespace zor
