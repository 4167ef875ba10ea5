// The screen updates a browser page receives: only the cells that changed
// since the picture it holds, in runs, as one binary WebSocket message.
//
//   byte 0      flags: 1 the signal sounded since the last update
//   bytes 1..3  cursor row, column and shape (0 hidden, 4 shown)
//   then runs   row, column, attribute, count, and `count` cell bytes
//
// A run is cells side by side on one row with one attribute; the bytes are
// the cells' bytes as the module wrote them (the page draws them through
// the session's character table). The first update of a session holds every
// cell, so the page needs no picture of its own to start from.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host.h"

namespace zor::zorhost {

inline constexpr uint8_t UPDATE_SIGNAL = 1;

// What the page shows, as far as the updates sent so far tell it.
struct page_picture {
  static constexpr std::size_t CELLS = host::SCREEN_ROWS * host::SCREEN_COLS;
  std::array<host::cell, CELLS> cells{};
  int cursor_row = -1, cursor_col = -1, cursor_shape = -1;
  bool known = false;  // false until the first update
};

// The update that brings `shown` to the host's screen, and `shown` as it
// then is; empty (and `shown` untouched) when nothing changed and no
// signal sounded. A runs' gap of a few unchanged cells is sent within the
// run, where that is shorter than starting a new one.
std::string screen_update(const host::Host& h, page_picture& shown, bool signalled);

}  // namespace zor::zorhost
