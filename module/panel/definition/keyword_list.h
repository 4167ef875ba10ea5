// Keyword parameter lists such as FI=3,INPUT=NUM,LEN=-8.2: a keyword is found
// by its first occurrence (also at the end of a longer keyword), its value is
// a window of 10 or 15 characters cut into tokens by comma, blank and "=".
#pragma once

#include <cstddef>
#include <cstdint>

namespace zor {

struct value_window {
  char text[16];  // up to 15 characters behind the keyword's "="
};

// False when `key` (with its "=") does not occur in `text`.
bool read_keyword(const char* text, const char* key, std::size_t window_size, value_window& out);

// Token `index` (0-based) of the window into `token`; false when there is none.
bool window_token(const value_window& window, int index, char (&token)[16]);

// A token as a signed 16-bit number (leading-digits rule, low 16 bits).
int16_t token_number(const char* token);

}  // namespace zor
