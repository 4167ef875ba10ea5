// Validation of a confirmed panel against each field's rule.
#pragma once

#include <cstdint>

namespace zor {

// Host variable (10..19, 0 none) that may hold a one-time help range.
extern int16_t failure_help_var;

// 768 (ZOR_KEY_OK) when every field is valid, 13 with current_field on the field to fix.
uint16_t validate_panel();
void mark_field_changed();
void close_message_box();
// 0 and the range when one was delivered, 1 otherwise.
uint16_t take_failure_help(int16_t* first, int16_t* last);

void load_validation();

}  // namespace zor
