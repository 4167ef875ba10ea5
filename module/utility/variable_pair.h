// The two host variables a comparison or arithmetic request names: the first
// is read into the work buffer, the second into a buffer of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zor/report_codes.h"

namespace zor {

// Where a request holds its two variable numbers (two digits each) and how
// the host's answers are read.
struct variable_pair_layout {
  int16_t min_length;    // a shorter request gives report::C1
  std::size_t first_at;
  std::size_t second_at;
  uint16_t number_mask;  // the bits of each number handed to GetVariable
  uint16_t read_failure; // the GetVariable answer that fails a read
};

// CMP_INT and INTMATH hand the host the low 8 bits of each number, and the
// answer 1 fails their reads (COMPARE's fail on 3).
constexpr variable_pair_layout integer_pair(int16_t min_length, std::size_t first_at,
                                            std::size_t second_at) {
  return {min_length, first_at, second_at, 0xFF, 1};
}

struct variable_pair {
  const char* first;
  const char* second;
};

// The codes of the three commands that read a pair.
using pair_code = report::code<report::COMPARE | report::CMP_INT | report::INTMATH>;

// The first failed check: C1 for a request shorter than the layout's
// minimum, C2 when the first read fails (the second is not read), C3 when
// the second fails; no code when both texts are in `out`.
pair_code read_variable_pair(const char* block, const variable_pair_layout& layout, variable_pair& out);

// A variable's text as CMP_INT and INTMATH use it: the number rule, then
// the low 16 bits as a signed integer.
int16_t integer_value(const char* text);

}  // namespace zor
