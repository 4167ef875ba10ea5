// Help texts and operator messages: ranges of numbered help-file records shown
// in the pop-up box or on the full screen.
#pragma once

#include <cstdint>

namespace zor {

enum help_style : uint8_t {
  HELP_TIMED = 0,        // box, signal twice, pause, close
  HELP_WAIT_ENTER = 1,   // box with the prompt record 16, waits for Enter
  HELP_LEAVE_OPEN = 2,   // box, signal once, stays open
  HELP_FULL_SCREEN = 3,  // whole screen, no frame, no signal
};

void show_help(int16_t first, int16_t last, uint8_t style);

}  // namespace zor
