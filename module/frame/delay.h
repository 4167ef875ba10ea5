// A delay in steps of 20 ms that the cancel key cuts short.
#pragma once

#include <cstdint>

namespace zor {

inline constexpr uint16_t DELAY_DONE = 0;
inline constexpr uint16_t DELAY_STOPPED = 8;
inline constexpr uint16_t DELAY_CANCELLED = 256;

// units / 3 steps (at least one); returns DELAY_DONE, DELAY_STOPPED or DELAY_CANCELLED.
uint16_t delay_with_cancel(int16_t units);

}  // namespace zor
