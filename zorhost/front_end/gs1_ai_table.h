// The GS1 Application Identifiers a label's element string may hold: each AI
// with the parts of its data (character set and length), whether its length
// is predefined (no separator follows it), and the check its data carries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zor::zorhost {

enum class gs1_charset {
  digits,  // N
  cset82,  // X: the GS1 AI encodable character set 82
  cset39,  // Y: upper-case letters, digits, # - /
  cset64,  // Z: letters, digits, - _ = (a file-safe base64)
};

// One part of an AI's data: "N13", "X..20", "[X..17]" (may be empty), "N6..12".
struct gs1_part {
  gs1_charset charset;
  std::size_t min;
  std::size_t max;
};

struct gs1_ai {
  enum check_t {
    none,
    check_digit,  // the first part's last digit is its GS1 check digit
    date,         // the data is a date YYMMDD, day 00 the month's last day
  };
  std::string ai;  // the AI's digits, "3103"
  std::vector<gs1_part> parts;
  bool predefined;      // its length is in the predefined-length table: no separator follows
  check_t check;

  std::size_t min_length() const;
  std::size_t max_length() const;
};

// The AI a text starts with (its first 2, 3 or 4 characters), or nullptr.
const gs1_ai* gs1_ai_at(std::string_view text);

// How many digits AIs starting with these two digits have (the first two
// digits fix an AI's length); 0 when no AI starts with them.
std::size_t gs1_ai_length(std::string_view first_two);

}  // namespace zor::zorhost
