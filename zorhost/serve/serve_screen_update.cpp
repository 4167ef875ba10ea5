/*
 * Compares the host's screen with the picture the page holds and encodes the difference as four
 * head bytes followed by runs of cells. The pass that builds the runs also writes the sent cells
 * into the picture, so the picture is right only if the update reaches the page. The session's
 * draw therefore passes in a copy and keeps it only once the send has succeeded.
 */
#include "serve_screen_update.h"

namespace zor::zorhost {
namespace {

constexpr std::size_t RUN_HEADER = 4;  // row, column, attribute, count

bool same(const host::cell& a, const host::cell& b) {
  return a.character == b.character && a.attribute == b.attribute;
}

}  // namespace

std::string screen_update(const host::Host& h, page_picture& shown, bool signalled) {
  std::string runs;
  auto index = [](int r, int c) { return static_cast<std::size_t>(r * host::SCREEN_COLS + c); };
  // Before the first update `known` is false, so every cell counts as changed, even one equal to
  // the picture's default.
  auto changed = [&](int r, int c) { return !shown.known || !same(h.at(r, c), shown.cells[index(r, c)]); };

  for (int r = 0; r < host::SCREEN_ROWS; ++r) {
    int c = 0;
    while (c < host::SCREEN_COLS) {
      if (!changed(r, c)) {
        ++c;
        continue;
      }
      const uint8_t attribute = h.at(r, c).attribute;
      int end = c + 1;  // one past the last changed cell of the run
      int next = end;
      while (next < host::SCREEN_COLS && h.at(r, next).attribute == attribute) {
        if (changed(r, next)) {
          end = ++next;
          continue;
        }
        // Unchanged cells between two changes ride along while they cost
        // less than the header of a new run.
        int gap_end = next;
        while (gap_end < host::SCREEN_COLS && gap_end - next < static_cast<int>(RUN_HEADER) &&
               !changed(r, gap_end) && h.at(r, gap_end).attribute == attribute) {
          ++gap_end;
        }
        if (gap_end - next >= static_cast<int>(RUN_HEADER) || gap_end >= host::SCREEN_COLS ||
            !changed(r, gap_end) || h.at(r, gap_end).attribute != attribute) {
          break;
        }
        // The cell here has changed, so the next turn moves `end` past it. With columns 5 and 9
        // changed and 6 to 8 not, one run of 5 cells takes 9 bytes, two runs 10.
        next = gap_end;
      }
      runs += static_cast<char>(r);
      runs += static_cast<char>(c);
      runs += static_cast<char>(attribute);
      runs += static_cast<char>(end - c);
      for (int i = c; i < end; ++i) {
        runs += h.at(r, i).character;
        shown.cells[index(r, i)] = h.at(r, i);
      }
      c = end;
    }
  }

  const bool cursor_moved = h.cursor_row() != shown.cursor_row ||
                            h.cursor_col() != shown.cursor_col ||
                            h.cursor_shape() != shown.cursor_shape;
  // A signal alone still goes out, as the head bytes without runs.
  if (runs.empty() && !cursor_moved && !signalled && shown.known) return {};
  shown.known = true;
  shown.cursor_row = h.cursor_row();
  shown.cursor_col = h.cursor_col();
  shown.cursor_shape = h.cursor_shape();
  std::string update;
  update += static_cast<char>(signalled ? UPDATE_SIGNAL : 0);
  update += static_cast<char>(shown.cursor_row);
  update += static_cast<char>(shown.cursor_col);
  update += static_cast<char>(shown.cursor_shape);
  return update + runs;
}

}  // namespace zor::zorhost
