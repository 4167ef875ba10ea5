// The requests the figures are taken on, laid out as a host script lays them
// out: each field at its block position, then the two length digits in front.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

namespace zor::bench {

// A block whose text starts with `name` and holds each field at its block
// position (positions 0 and 1 are the length digits), padded to `length`.
inline std::string request_block(const std::string& name,
                                 std::initializer_list<std::pair<int, std::string>> at,
                                 std::size_t length) {
  std::string text = name;
  for (const auto& [position, value] : at) {
    const auto offset = static_cast<std::size_t>(position - 2);
    if (text.size() < offset + value.size()) text.resize(offset + value.size(), ' ');
    text.replace(offset, value.size(), value);
  }
  text.resize(length, ' ');
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02zu", length);
  return digits + text;
}

// DICOUNT I 01: counter 1 counts one up.
inline std::string dicount_increment() { return request_block("DICOUNT", {{10, "I"}, {20, "01"}}, 21); }

// COMPARE 01 E 02 S: the texts of variables 1 and 2 compared for equality.
inline std::string compare_variables() {
  return request_block("COMPARE", {{14, "01"}, {18, "E "}, {25, "02"}, {37, "S"}}, 36);
}

// SET_FIE VAR=1: field 3 defined from the parameter text in variable 1.
inline std::string set_field() { return "13SET_FIE VAR=1"; }
inline const char* const FIELD_PARAMETERS = "FI=3,INPUT=NUM,LEN=-8.2,ROW=5,COL=20";

}  // namespace zor::bench
