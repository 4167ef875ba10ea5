// What the terminal shows of a run: the panel screen in a frame with a
// status line and a help line where there is room, else the panel alone
// from the top-left cell, as a terminal of the panel's own size shows it;
// the key map box over the panel on demand. Only what changed is sent.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "charset.h"
#include "host.h"

namespace zor::zorhost {

// What the front end lays over the panel this time.
struct view_state {
  bool key_map = false;    // the key map box over the panel
  bool scanning = false;   // the scanner line is open
  std::string scan_line;   // its text
  std::string note;        // "stopping", "script ended: ...": the last row when the panel is alone
};

// The status line's text for a terminal of `cols` columns; narrow: fewer words.
using status_text = std::function<std::string(bool narrow, int cols)>;

class terminal_view {
 public:
  // Needs ncurses started; `cs` is the code page of the bytes above 127.
  terminal_view(const host::Host& h, const charset& cs, bool bare);

  void draw(const view_state& v, const status_text& status);
  // Everything is drawn again (a resize, the key map gone).
  void invalidate();

 private:
  enum class layout { unknown, framed, bare, too_small };
  layout layout_for(int rows, int cols) const;
  void draw_cells(int top, int left, int rows);
  void draw_key_map(int top, int left, const status_text& status);
  void place_cursor(const view_state& v, int top, int left, int scan_row, int cols);

  const host::Host& h_;
  const bool bare_;
  std::array<wchar_t, 256> glyphs_{};  // what each byte above 127 is drawn as
  layout layout_ = layout::unknown;
  std::array<int, host::SCREEN_ROWS * host::SCREEN_COLS> shown_{};
  std::string status_shown_, bottom_shown_;
  std::vector<std::string> box_shown_;
  int cursor_shown_ = -1;
};

}  // namespace zor::zorhost
