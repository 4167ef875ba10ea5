/*
 * Paints the host's screen, its frame, the status and help lines and the key box through ncurses,
 * touching only what differs from a record of the last picture. draw() picks a layout from the
 * terminal's size, paints the cells or the box, then the lines, and places the cursor last, before
 * the refresh. invalidate() empties that record, so the next draw() begins with an erased screen.
 * The locale must be set before the constructor runs, and ncurses must be running before draw().
 */
#include "terminal_view.h"

#include <curses.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "key_bindings.h"
#include "key_map_box.h"
#include "screen_text.h"

namespace zor::zorhost {
namespace {

// A 40x25 panel makes a frame of 27 rows by 42 columns; counted from 0, the status is on row 27
// and the help on row 28, so the framed layout needs 29 rows.
constexpr int FRAME_ROWS = host::SCREEN_ROWS + 2;
constexpr int FRAME_COLS = host::SCREEN_COLS + 2;
constexpr int STATUS_ROW = FRAME_ROWS;
constexpr int HELP_ROW = FRAME_ROWS + 1;
constexpr int MIN_ROWS = FRAME_ROWS + 2;
constexpr int MIN_COLS = FRAME_COLS;
constexpr int LAST_ROW = host::SCREEN_ROWS - 1;

// Plain characters, the same frame as --screen prints, in any terminal.
void box_frame() {
  const std::string border = "+" + std::string(host::SCREEN_COLS, '-') + "+";
  mvaddstr(0, 0, border.c_str());
  mvaddstr(FRAME_ROWS - 1, 0, border.c_str());
  mvvline(1, 0, '|', host::SCREEN_ROWS);
  mvvline(1, FRAME_COLS - 1, '|', host::SCREEN_ROWS);
}

chtype attribute(const host::cell& cell) {
  switch (cell.attribute) {
    case 1: return A_REVERSE;
    case 2: return has_colors() ? (COLOR_PAIR(1) | A_BOLD) : A_UNDERLINE;
    default: return A_NORMAL;
  }
}

// Padding to the full width wipes what a longer text left behind. It also means that an emptied
// record never equals the new text, so clearing it forces a redraw.
void line(int row, std::string text, std::string& shown, int cols, chtype look) {
  text.resize(static_cast<size_t>(cols), ' ');
  if (text == shown) return;
  shown = text;
  attrset(static_cast<int>(look));
  mvaddnstr(row, 0, text.c_str(), cols - (row == HELP_ROW ? 1 : 0));  // keep off the last cell
  attrset(A_NORMAL);
}

}  // namespace

terminal_view::terminal_view(const host::Host& h, const charset& cs, bool bare)
    : h_(h), bare_(bare) {
  // Each byte above 127 as its character in the code page, where the
  // terminal's encoding has it; else '?'.
  for (int b = 128; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    wchar_t w = static_cast<wchar_t>(cs.code_point(byte));
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    // Only whether the conversion succeeds matters; the bytes are dropped. The state is fresh for
    // each character, so a failure cannot affect the next one.
    if (std::wcrtomb(bytes, w, &state) == static_cast<std::size_t>(-1)) w = L'?';
    glyphs_[byte] = w;
  }
  invalidate();
}

void terminal_view::invalidate() {
  for (auto& c : shown_) c = -1;
  status_shown_.clear();
  bottom_shown_.clear();
  cursor_shown_ = -1;
  box_shown_.clear();
  layout_ = layout::unknown;
}

// Framed where the terminal has room for the frame and the two lines; else
// the panel alone, and under 40x25 a note of the size needed.
terminal_view::layout terminal_view::layout_for(int rows, int cols) const {
  // 80 columns by 24 rows is too small, 80 by 28 gives the bare panel, and 42 by 29 is the
  // smallest framed terminal.
  if (rows < host::SCREEN_ROWS || cols < host::SCREEN_COLS) return layout::too_small;
  if (bare_ || rows < MIN_ROWS || cols < MIN_COLS) return layout::bare;
  return layout::framed;
}

void terminal_view::draw(const view_state& v, const status_text& status) {
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  const layout now = layout_for(rows, cols);
  if (now != layout_) {
    erase();
    invalidate();
    // Set after invalidate(), which leaves the layout unknown; the other way round every draw
    // would erase the screen again.
    layout_ = now;
    if (now == layout::framed) box_frame();
    if (now == layout::too_small) {
      mvprintw(0, 0, "zorhost needs a %dx%d terminal", host::SCREEN_COLS, host::SCREEN_ROWS);
      mvprintw(1, 0, "this one is %dx%d", cols, rows);
      refresh();
    }
  }
  if (now == layout::too_small) return;
  const bool framed = now == layout::framed;
  const int top = framed ? 1 : 0, left = framed ? 1 : 0;
  // Without the two lines, the scanner line and the notes take the panel's
  // last row while they last.
  const std::string bottom = v.scanning ? "Scan: " + v.scan_line : v.note;
  if (v.key_map) {
    draw_key_map(top, left, status);
  } else {
    draw_cells(top, left, framed || bottom.empty() ? host::SCREEN_ROWS : LAST_ROW);
  }
  if (framed) {
    static const std::string wide_help = help_line(false), narrow_help = help_line(true);
    // The help line leaves its last column free, so a help text exactly as wide as the terminal
    // already needs the narrow form.
    const bool narrow = static_cast<int>(wide_help.size()) >= cols;
    line(STATUS_ROW, status(narrow, cols), status_shown_, cols, A_REVERSE);
    const std::string& help = narrow ? narrow_help : wide_help;
    line(HELP_ROW, v.scanning ? bottom : help, bottom_shown_, cols, A_NORMAL);
  } else if (!bottom.empty() && !v.key_map) {
    line(LAST_ROW, bottom, bottom_shown_, host::SCREEN_COLS, A_REVERSE);
  } else {
    // The panel's cells or the key box cover this row now, so the same note coming back must be
    // painted again.
    bottom_shown_.clear();
  }
  place_cursor(v, top, left, framed ? HELP_ROW : LAST_ROW, framed ? cols : host::SCREEN_COLS);
  refresh();
}

void terminal_view::draw_cells(int top, int left, int rows) {
  for (int r = 0; r < host::SCREEN_ROWS; ++r) {
    for (int c = 0; c < host::SCREEN_COLS; ++c) {
      int& shown = shown_[static_cast<std::size_t>(r * host::SCREEN_COLS + c)];
      if (r >= rows) {  // under a note: drawn again when it goes
        shown = -1;
        continue;
      }
      const host::cell& cell = h_.at(r, c);
      const auto byte = static_cast<unsigned char>(cell.character);
      // Attribute and character in one number: attribute 1 with 'A' (65) gives 256 + 65 = 321. A
      // change of either repaints the cell.
      int look = (cell.attribute << 8) | byte;
      if (shown == look) continue;
      shown = look;
      const chtype a = attribute(cell);
      if (byte < 128) {
        mvaddch(r + top, c + left, static_cast<chtype>(display_char(cell.character)) | a);
      } else {
        const wchar_t text[2] = {glyphs_[byte], L'\0'};
        cchar_t wide{};
        // The colour pair goes in as its own argument, so its bits are taken out of the
        // attributes.
        setcchar(&wide, text, static_cast<attr_t>(a & ~A_COLOR),
                 static_cast<short>(PAIR_NUMBER(static_cast<int>(a))), nullptr);
        mvadd_wch(r + top, c + left, &wide);
      }
    }
  }
}

// Over the panel, whose cells are drawn again when it goes.
void terminal_view::draw_key_map(int top, int left, const status_text& status) {
  const auto rows = key_map_box(status(true, 2 * (host::SCREEN_COLS - 4)));
  box_shown_.resize(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (box_shown_[r] == rows[r]) continue;
    box_shown_[r] = rows[r];
    mvaddstr(static_cast<int>(r) + top, left, rows[r].c_str());
  }
  for (auto& c : shown_) c = -1;
}

void terminal_view::place_cursor(const view_state& v, int top, int left, int scan_row, int cols) {
  if (v.key_map) {
    curs_set(0);
    cursor_shown_ = -1;
    return;
  }
  if (v.scanning) {
    curs_set(1);
    // "Scan: " takes 6 columns, so after three typed characters the cursor stands in column 9; a
    // long line holds it at the last column.
    move(scan_row, std::min(cols - 1, static_cast<int>(6 + v.scan_line.size())));
    cursor_shown_ = -1;
    return;
  }
  int shape = h_.cursor_shape() ? 1 : 0;
  if (shape != cursor_shown_) {
    curs_set(shape);
    cursor_shown_ = shape;
  }
  move(h_.cursor_row() + top, h_.cursor_col() + left);
}

}  // namespace zor::zorhost
