#include "utility/decimal_text.h"

#include <charconv>

namespace zor {

const char* decimal_text(int32_t value, decimal_buffer& out) {
  // Eleven characters hold every 32-bit value, so the conversion always fits.
  auto end = std::to_chars(out, out + sizeof out - 1, value).ptr;
  *end = 0;
  return out;
}

}  // namespace zor
