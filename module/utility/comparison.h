// What COMPARE and CMP_INT share: the operators (the relation of the first
// value to the second), the sense letters, and the checks in their order.
// The two commands differ only in their layout and in how two texts order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "utility/variable_pair.h"

namespace zor {

struct comparison_layout {
  variable_pair_layout variables;
  std::size_t operator_at;  // two letters: E, N, GE, GT, LE, LT
  std::size_t sense_at;
  bool sense_a;             // whether A (2 when the relation holds) is a sense
  // Below 0 the first text is the smaller, 0 equal, above 0 the greater.
  int (*order)(const char* first, const char* second);
};

// C1, C2 or C3 (the variables), C4 (the sense letter), C5 (the operator):
// the first failure is reported and gives 0; otherwise the sense letter's
// result for whether the relation holds.
uint16_t run_comparison(const char* block, const comparison_layout& layout);

}  // namespace zor
