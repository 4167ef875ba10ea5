// Signed decimal text of a number, as the commands append it to a variable.
#pragma once

#include <cstdint>

namespace zor {

// Room for "-2147483648" and its zero.
using decimal_buffer = char[12];

// Writes the text of `value` into `out` and returns `out`.
const char* decimal_text(int32_t value, decimal_buffer& out);

}  // namespace zor
