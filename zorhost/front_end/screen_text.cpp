/*
 * Renders a host's screen as a string: a framed grid built cell by cell through display_char, then
 * one line with the cursor's row, column and whether it shows.
 */
#include "screen_text.h"

namespace zor::zorhost {

std::string screen_text(const host::Host& host) {
  const std::string border = "+" + std::string(host::SCREEN_COLS, '-') + "+\n";
  std::string out = border;
  for (int r = 0; r < host::SCREEN_ROWS; ++r) {
    out += '|';
    for (int c = 0; c < host::SCREEN_COLS; ++c) out += display_char(host.at(r, c).character);
    out += "|\n";
  }
  out += border;
  out += "cursor " + std::to_string(host.cursor_row()) + "," + std::to_string(host.cursor_col()) +
         (host.cursor_shape() ? " shown\n" : " hidden\n");
  return out;
}

}  // namespace zor::zorhost
