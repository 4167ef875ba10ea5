// The in-place field editor for the current field.
#pragma once

#include <cstdint>

namespace zor {

inline constexpr int EDIT_BUFFER_SIZE = 54;

// The text being edited; after edit_field returns, the text entered.
extern char edit_buffer[EDIT_BUFFER_SIZE];
extern int16_t edit_cursor;

// Edits the current field from `text` with an inactivity time-out in seconds
// (0: none). Returns the code of the key that ended it (ZOR_KEY_ENTER,
// _CANCEL, _PREV_FIELD, _OK, _CLEAR, _NEXT_FIELD), EDIT_DATA, EDIT_TIMEOUT, or
// MESSAGE_KIND_NO_DATA_A or _B.
uint16_t edit_field(const char* text, int16_t timeout);

// Edit buffer, edit cursor and message buffer as at load.
void load_panel_input();

}  // namespace zor
