/*
 * Builds the quoted form in one pass over the bytes; the cut counts bytes of the input, so 60
 * control bytes still give 240 characters between the quotes.
 */
#include "quoted_text.h"

#include <cstdio>

namespace zor::zorhost {

std::string quoted_text(std::string_view text) {
  std::string out = "'";
  const std::size_t shown = std::min(text.size(), QUOTED_TEXT_MAX);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\0') {
      out += "\\0";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7E) {
      // Room for four characters and the NUL; c is unsigned, so %02X gives two digits.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (shown < text.size()) out += "...";
  out += "'";
  if (shown < text.size()) out += " (" + std::to_string(text.size()) + " characters)";
  return out;
}

}  // namespace zor::zorhost
