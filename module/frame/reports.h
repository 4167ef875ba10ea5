// The two operator reports of malformed requests. Each writes the top two
// screen rows and waits for any key; neither restores the rows.
#pragma once

#include <type_traits>

#include "zor/report_codes.h"

namespace zor {

namespace detail {
void show_bad_request(const char* text, const char* code);
}  // namespace detail

// "Bad CZOR(cc):" and at most 18 characters of `text`. `Here` is the place
// that reports, named at every call; a code that place does not show (see
// zor/report_codes.def) does not compile. An empty code shows blanks.
template <report::places Here>
void report_bad_request(const char* text, std::type_identity_t<report::code<Here>> code) {
  detail::show_bad_request(text, code.text);
}

// "ZOR append too long:" and at most 12 characters of the request block.
void report_append_too_long(const char* block);

}  // namespace zor
