/*
 * Finds a keyword in parameter text, copies the characters behind it into a window and cuts that
 * into tokens, which can then be read as numbers.
 */
#include "panel/definition/keyword_list.h"

#include <cstring>

#include "frame/request_fields.h"

namespace zor {

namespace {

bool is_delimiter(char c) { return c == ',' || c == ' ' || c == '='; }

}  // namespace

bool read_keyword(const char* text, const char* key, std::size_t window_size, value_window& out) {
  const char* found = std::strstr(text, key);
  if (found == nullptr) return false;
  const char* value = found + std::strlen(key);
  if (window_size > sizeof out.text - 1) window_size = sizeof out.text - 1;
  std::size_t n = 0;
  // The window can run into the next keyword: in FI=3,INPUT=NUM, key FI= with size 10 yields
  // 3,INPUT=NU.
  while (n < window_size && value[n] != '\0') {
    out.text[n] = value[n];
    ++n;
  }
  out.text[n] = '\0';
  return true;
}

bool window_token(const value_window& window, int index, token_text& token) {
  const char* p = window.text;
  // A run of delimiters separates only once, so in 8,,12 index 1 is 12.
  for (int i = 0;; ++i) {
    while (*p != '\0' && is_delimiter(*p)) ++p;
    if (*p == '\0') return false;
    const char* start = p;
    while (*p != '\0' && !is_delimiter(*p)) ++p;
    if (i == index) {
      // The window holds at most 15 characters, so a token always fits.
      std::size_t n = static_cast<std::size_t>(p - start);
      std::memcpy(token, start, n);
      token[n] = '\0';
      return true;
    }
  }
}

// The token is written only when the result is keyword_read::token, so test the result before
// using it.
keyword_read first_token(const char* text, const char* key, std::size_t window_size,
                         value_window& window, token_text& token) {
  if (!read_keyword(text, key, window_size, window)) return keyword_read::absent;
  return window_token(window, 0, token) ? keyword_read::token : keyword_read::no_token;
}

int16_t token_number(const char* token) {
  int32_t n = parse_number(token);
  // Compared while still 32 bits wide: cut to 16 bits, 70000 would become 4464.
  if (n > INT16_MAX) return INT16_MAX;
  if (n < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(n);
}

}  // namespace zor
