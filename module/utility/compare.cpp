// COMPARE: the texts of two host variables compared by character code.
#include <cstring>

#include "frame/host_services.h"
#include "utility/comparison.h"
#include "utility/utility_commands.h"

namespace zor {

namespace {

// By code 0 to 255, case significant; a text that begins the other is smaller.
int text_order(const char* first, const char* second) { return std::strcmp(first, second); }

constexpr comparison_layout LAYOUT = {
    .variables = {.min_length = 36, .first_at = 14, .second_at = 25, .number_mask = 0xFFFF,
                  .read_failure = ZOR_NOT_AVAILABLE},
    .operator_at = 18,
    .sense_at = 37,
    .sense_a = false,
    .order = text_order,
};

}  // namespace

uint16_t run_compare(const char* block) { return run_comparison(block, LAYOUT); }

}  // namespace zor
