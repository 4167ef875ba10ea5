// EXEC_PA: one run of the panel.
#pragma once

#include <cstdint>

namespace zor {

uint16_t exec_panel(const char* block);

// move_to_field: step +1 or -1, optionally seeking a field with an empty value.
void move_to_field(int step, bool seek_empty);

// Run settings and run state as at load.
void load_panel_execution();

}  // namespace zor
