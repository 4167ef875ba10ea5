// Keyword parameter lists such as FI=3,INPUT=NUM,LEN=-8.2: a keyword is found
// by its first occurrence (also at the end of a longer keyword), its value is
// a window of 10 or 15 characters cut into tokens by comma, blank and "=".
// SET_FIE, SET_HEL and EXEC_PA all read their parameters this way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zor {

inline constexpr std::size_t WINDOW_SHORT = 10;
inline constexpr std::size_t WINDOW_LONG = 15;

struct value_window {
  char text[WINDOW_LONG + 1];  // up to 15 characters behind the keyword's "="
};

// One token of a window and its NUL: a token never outgrows its window.
using token_text = char[WINDOW_LONG + 1];

// False when `key` (with its "=") does not occur in `text`; letter case is
// significant and no delimiter is needed in front, so "DI=" is found at the
// end of "KEEPDI=". Otherwise `out` holds the `window_size` characters (at
// most 15) that follow the key, fewer when the text ends first.
bool read_keyword(const char* text, const char* key, std::size_t window_size, value_window& out);

// Token `index` (0-based) of the window into `token`; false when there is none.
bool window_token(const value_window& window, int index, token_text& token);

enum class keyword_read { absent, no_token, token };

// read_keyword, then the window's first token into `token`; `window` keeps
// the value for the further parts of VERT=, HELP= and SCRN=.
keyword_read first_token(const char* text, const char* key, std::size_t window_size,
                         value_window& window, token_text& token);

// A token as a signed 16-bit number by the leading-digits rule. A number
// beyond the 16-bit range is held at its nearest limit rather than cut to its
// low bits, so ROW=70000 stays out of range and is refused, and LEN=65544 is
// not taken as LEN=8.
int16_t token_number(const char* token);

}  // namespace zor
