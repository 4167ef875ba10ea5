// The 32 counters of DICOUNT. They live as long as the loaded module: no
// reset request or other command clears them.
#pragma once

#include <cstdint>

namespace zor {

inline constexpr int COUNTER_COUNT = 32;

// Counter n of a request (1 to 32) is counters[n - 1].
extern uint32_t counters[COUNTER_COUNT];

void load_counters();

}  // namespace zor
