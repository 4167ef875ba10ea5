// A text as an error message quotes it: cut to a readable length, and every
// byte a terminal would not show as itself written as an escape.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zor::zorhost {

// Error messages quote at most this many characters of an offending text,
// so that a word of megabytes cannot flood the line.
inline constexpr std::size_t QUOTED_TEXT_MAX = 60;

// 'text' in single quotes: NUL as \0, tab as \t, other control bytes and
// bytes above 126 as \xNN, a backslash as \\; cut after QUOTED_TEXT_MAX
// characters of the text with "..." and its full length after the quote.
std::string quoted_text(std::string_view text);

}  // namespace zor::zorhost
