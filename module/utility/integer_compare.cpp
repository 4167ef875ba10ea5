// CMP_INT: two host variables compared as signed 16-bit integers.
#include "utility/comparison.h"
#include "utility/utility_commands.h"
#include "utility/variable_pair.h"

namespace zor {

namespace {

int number_order(const char* first, const char* second) {
  const int a = integer_value(first);
  const int b = integer_value(second);
  return (a > b) - (a < b);
}

constexpr comparison_layout LAYOUT = {
    .variables = integer_pair(28, 12, 21),
    .operator_at = 16,
    .sense_at = 30,
    .sense_a = true,
    .order = number_order,
};

}  // namespace

uint16_t run_cmp_int(const char* block) { return run_comparison(block, LAYOUT); }

}  // namespace zor
