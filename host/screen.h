// The 40x25 screen of (character, attribute) cells with its cursor. Every
// write is clipped at the screen edge, and every cell holds a printable
// character, so a front end can draw the cells as they stand.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zor::host {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLS = 40;

struct cell {
  char character = ' ';
  uint8_t attribute = 0;  // 0 normal, 1 emphasised, 2 device input (WriteText flag 1)
};

class screen {
 public:
  screen() { clear(); }

  void clear();
  const cell& at(int row, int col) const;

  // Writes up to `length` characters of `text`, stopping early at a zero.
  void write(const char* text, std::size_t length, int row, int col, uint8_t attribute);
  void write_repeated(char character, std::size_t count, int row, int col);

  // One row segment to or from a buffer of 2 + 2 * count bytes: a 16-bit
  // little-endian count of the cells saved, then character and attribute of
  // each. Cells beyond the screen edge are neither saved nor restored.
  void save(uint8_t* buffer, std::size_t count, int row, int col) const;
  void restore(const uint8_t* buffer, std::size_t count, int row, int col);

  int cursor_row = 0;
  int cursor_col = 0;
  int cursor_shape = 4;

 private:
  // Cells from (row, col) on that lie on the screen, at most `count`.
  static std::size_t visible(std::size_t count, int row, int col);

  cell cells_[SCREEN_ROWS][SCREEN_COLS];
};

// A byte as a cell keeps it: control characters become '?'; printable
// ASCII and bytes above 127 (characters of the code page the front end
// draws them in) stay as written.
char printable(unsigned char byte);

}  // namespace zor::host
