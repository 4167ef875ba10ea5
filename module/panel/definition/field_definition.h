// SET_FIE, CLEAR_P and SET_HEL.
#pragma once

#include <cstdint>

namespace zor {

uint16_t set_field(const char* block);   // SET_FIE
uint16_t clear_panel(const char* block); // CLEAR_P
uint16_t set_help(const char* block);    // SET_HEL

// Copies the request from its command name on, at most request_length
// characters, into the work buffer (SET_FIE, SET_HEL and EXEC_PA start so).
void copy_request_to_work_buffer(const char* block);

// The field table, the help file name and the lookup state as at load.
void load_panel_definition();

}  // namespace zor
