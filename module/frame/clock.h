// The module clock: whole seconds from the host's date and time texts.
#pragma once

#include <cstdint>

namespace zor {

// Seconds since a fixed origin; only differences between readings matter.
uint32_t clock_seconds();

}  // namespace zor
