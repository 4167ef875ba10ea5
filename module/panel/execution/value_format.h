// Rewrites of the current field's value: numbers to full width, and date and
// time placeholders completed from the clock.
#pragma once

#include <cstdint>

namespace zor {

void format_numeric(int16_t field_index);
void normalise_template();
int complete_date();  // 1 valid
int complete_time();  // 1 valid

}  // namespace zor
