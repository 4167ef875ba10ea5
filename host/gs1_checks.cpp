/*
 * Checks on scanned digits, wrapped as two verifiers that answer present for a valid value and
 * absent otherwise. Both reject text of the wrong length or with a non-digit before converting it,
 * which lets the small helpers index and subtract without checks. The date check reads the clock
 * on each call.
 */
#include "gs1_checks.h"

namespace zor::host {
namespace {

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

int two_digits(std::string_view text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in(int year, int month) {
  constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : DAYS[month - 1];
}

Host::verify_answer answer(bool valid) {
  return valid ? Host::verify_answer::present : Host::verify_answer::absent;
}

}  // namespace

bool gs1_check_digit_right(std::string_view digits) {
  if (digits.size() < 2 || !all_digits(digits)) return false;
  int sum = 0;
  int weight = 3;
  // The check digit itself is skipped. For 1236 the sum is 3*3 + 2*1 + 1*3 = 14, and 10 - 4 gives
  // 6.
  for (std::size_t i = digits.size() - 1; i-- > 0;) {
    sum += (digits[i] - '0') * weight;
    weight = 4 - weight;
  }
  return (10 - sum % 10) % 10 == digits.back() - '0';
}

int gs1_year(int yy, int this_year) {
  // In 2024, 74 is 50 ahead and stays 2074, while 75 is 51 ahead and becomes 1975. In 2060, 10
  // differs by -50 and becomes 2110.
  const int difference = yy - this_year % 100;
  int century = this_year - this_year % 100;
  if (difference >= 51) {
    century -= 100;
  } else if (difference <= -50) {
    century += 100;
  }
  return century + yy;
}

std::optional<gs1_day> gs1_date(std::string_view yymmdd, int this_year) {
  if (yymmdd.size() != 6 || !all_digits(yymmdd)) return std::nullopt;
  const int year = gs1_year(two_digits(yymmdd), this_year);
  const int month = two_digits(yymmdd.substr(2));
  const int day = two_digits(yymmdd.substr(4));
  // The month is tested first because days_in indexes its table with it. Day 00 passes: 240200
  // becomes 29 February 2024.
  if (month < 1 || month > 12 || day > days_in(year, month)) return std::nullopt;
  return gs1_day{year, month, day == 0 ? days_in(year, month) : day};
}

Host::verifier gs1_check_verifier() {
  return [](std::string_view value, char) { return answer(gs1_check_digit_right(value)); };
}

Host::verifier gs1_date_verifier(const host_clock& clock) {
  // The clock is held by reference and must outlive the verifier.
  return [&clock](std::string_view value, char) {
    return answer(gs1_date(value, clock.civil().year).has_value());
  };
}

}  // namespace zor::host
