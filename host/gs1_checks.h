// The GS1 checks a scanned value can be held to: the check digit of a GTIN,
// SSCC or GLN, and the dates of (11) to (17). The host answers VerifyValue
// for the names GS1CHECK.VAL and GS1DATE.VAL with them (VERF=GS1CHECK,
// VERF=GS1DATE), before any file of those names.
#pragma once

#include <optional>
#include <string_view>

#include "clock.h"
#include "host.h"

namespace zor::host {

inline constexpr const char* GS1_CHECK_FILE = "GS1CHECK.VAL";
inline constexpr const char* GS1_DATE_FILE = "GS1DATE.VAL";

// Digits only, at least two, the last one the check digit of the others:
// mod 10, the digits weighted 3 and 1 by turns from the right.
bool gs1_check_digit_right(std::string_view digits);

// The year of a two-digit year, by GS1's sliding window: within 49 years
// ahead of this year or 50 back.
int gs1_year(int yy, int this_year);

struct gs1_day {
  int year, month, day;
};
// A date YYMMDD as GS1 writes it, day 00 meaning the month's last day; none
// for anything else (letters, month 13, 31 April, 29 February of a common year).
std::optional<gs1_day> gs1_date(std::string_view yymmdd, int this_year);

// The verifiers the host starts with; the date's century follows `clock`.
Host::verifier gs1_check_verifier();
Host::verifier gs1_date_verifier(const host_clock& clock);

}  // namespace zor::host
