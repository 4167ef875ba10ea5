// The two operator reports of malformed requests. Each writes the top two
// screen rows and waits for any key; neither restores the rows.
#pragma once

namespace zor {

// "Bad CZOR(cc):" and at most 18 characters of `text`; `code` is two characters.
void report_bad_request(const char* text, const char* code);

// "ZOR append too long:" and at most 12 characters of the request block.
void report_append_too_long(const char* block);

}  // namespace zor
