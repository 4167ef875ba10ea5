/*
 * Derives a check digit from all characters but the last and compares it with the last; both rules
 * test how the current field's value begins before running it.
 */
#include "panel/definition/check_digit.h"

#include <cstring>

#include "frame/reports.h"
#include "panel/definition/field_table.h"

namespace zor {

namespace {

int digit_value(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

}  // namespace

int check_digit_valid(const char* value) {
  std::size_t n = std::strlen(value);
  if (n >= 15) {
    report_bad_request<report::CHECK_DIGITS>(" ", report::Y3);
    return 0;
  }
  // An empty text has no check digit to be right.
  if (n == 0) return 0;
  int sum = 0;
  int weight = 2;
  // Starts left of the check digit; a single character leaves the sum 0, so "0" passes.
  for (std::size_t i = n - 1; i-- > 0;) {
    int product = digit_value(value[i]) * weight;
    // Equals adding the product's digits: 7 doubled is 14, giving 5.
    if (product >= 10) product -= 9;
    sum += product;
    weight = 3 - weight;
  }
  int expected = sum % 10 == 0 ? 0 : 10 - sum % 10;
  return digit_value(value[n - 1]) == expected ? 1 : 0;
}

int check_rule_b() {
  const field& f = current_field();
  if (f.value[0] != '0') return 0;
  return check_digit_valid(f.value);
}

int check_rule_t() {
  const field& f = current_field();
  // An empty prefix matches every value, leaving the 1 to 4 test to decide.
  std::size_t prefix = std::strlen(f.verify_prefix);
  if (std::strncmp(f.value, f.verify_prefix, prefix) != 0) return 0;
  if (f.value[0] < '1' || f.value[0] > '4') return 0;
  return check_digit_valid(f.value);
}

}  // namespace zor
