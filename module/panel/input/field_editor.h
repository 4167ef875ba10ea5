// The in-place field editor for the current field.
#pragma once

#include <cstdint>

namespace zor {

inline constexpr int EDIT_BUFFER_SIZE = 54;

// The text being edited; after edit_field returns, the text entered.
extern char edit_buffer[EDIT_BUFFER_SIZE];
extern int16_t edit_cursor;

// Edits the current field from `text` with an inactivity time-out in seconds
// (0: none). Returns a key code (13, 256, 512, 768, 1024, 1536), EDIT_DATA,
// EDIT_TIMEOUT, or a message kind 21 or 23.
uint16_t edit_field(const char* text, int16_t timeout);

// Edit buffer, edit cursor and message buffer as at load.
void load_panel_input();

}  // namespace zor
