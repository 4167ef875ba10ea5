// The 40x25 screen as plain text, as --screen prints it and as the terminal
// shows its characters.
#pragma once

#include <string>

#include "host.h"

namespace zor::zorhost {

// Cells hold single bytes; what is not printable ASCII shows as '?'.
inline char display_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 32 && u < 127) ? c : '?';
}

// The screen in a frame of +, - and |, one row a line, and the cursor.
std::string screen_text(const host::Host& host);

}  // namespace zor::zorhost
