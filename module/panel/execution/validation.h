// Validation of a confirmed panel against each field's rule.
#pragma once

#include <cstdint>

#include "zor/module.h"

namespace zor {

// Host variable (10..19, 0 none) that may hold a one-time help range.
extern int16_t failure_help_var;

// validate_panel's answers: the codes of the keys that accept a panel and
// that stay on a field.
inline constexpr uint16_t PANEL_VALID = ZOR_KEY_OK;
inline constexpr uint16_t PANEL_NOT_VALID = ZOR_KEY_ENTER;

// PANEL_VALID when every field is valid, PANEL_NOT_VALID with current_field on
// the field to fix.
uint16_t validate_panel();
void mark_field_changed();
void close_message_box();
// 0 and the range when one was delivered, 1 otherwise.
uint16_t take_failure_help(int16_t* first, int16_t* last);

void load_validation();

}  // namespace zor
