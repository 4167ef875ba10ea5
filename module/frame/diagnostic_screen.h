// The diagnostic screen: cursor and text checks, then the host's clock and
// every key code until Enter.
#pragma once

#include <cstdint>

namespace zor {

uint16_t diagnostic_screen();

}  // namespace zor
