// Check digits (mod 10, doubling from the right) and the rules built on them.
#pragma once

namespace zor {

// 1 when the last character is the right check digit; a text of 15 or more
// characters shows the Y3 report and fails.
int check_digit_valid(const char* value);

// Rule "B": the current field's value begins with "0" and passes the check digit.
int check_rule_b();

// Rule "T": the value begins with verify_prefix and a digit 1..4 and passes.
int check_rule_t();

}  // namespace zor
