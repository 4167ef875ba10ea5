// Rewrites of the current field's value: numbers to full width, and date and
// time placeholders completed from the clock.
#pragma once

#include <cstdint>

namespace zor {

struct field;

// The field's value at its row and column; a PASSWORD field shows one "*" a
// character, so that no drawing of the run shows a password in clear.
void draw_field_value(const field& f);

void format_numeric(int16_t field_index);
void normalise_template();
int complete_date();  // 1 valid
int complete_time();  // 1 valid

}  // namespace zor
