// The two host variables a comparison or arithmetic request names: the first
// is read into the work buffer, the second into a buffer of its own.
#pragma once

#include <cstdint>

namespace zor {

struct variable_pair {
  const char* first;
  const char* second;
};

// Reads the first variable, then the second. COMPARE treats the answer 3 as
// the failure, CMP_INT and INTMATH the answer 1: `failure` says which.
// Returns "C2" when the first read fails (the second is not read), "C3" when
// the second fails, nullptr when both texts are in `out`.
const char* read_variable_pair(uint16_t first, uint16_t second, uint16_t failure,
                               variable_pair& out);

// A variable's text as CMP_INT and INTMATH use it: the number rule, then
// the low 16 bits as a signed integer.
int16_t integer_value(const char* text);

}  // namespace zor
