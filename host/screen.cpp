/*
 * Works on single row segments of the cell grid: each write, save or restore asks visible() how
 * many cells fit, then loops over that many without further bounds checks. Nothing wraps to the
 * next row, and the cursor stays untouched.
 */
#include "screen.h"

#include <algorithm>

namespace zor::host {

char printable(unsigned char byte) { return byte >= 0x20 && byte != 0x7F ? char(byte) : '?'; }

void screen::clear() {
  for (auto& row : cells_)
    for (auto& c : row) c = cell{};
}

// Off-screen positions share one blank static cell, so the returned reference is valid for any
// arguments.
const cell& screen::at(int row, int col) const {
  static const cell outside{};
  if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLS) return outside;
  return cells_[row][col];
}

std::size_t screen::visible(std::size_t count, int row, int col) {
  if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLS) return 0;
  // Count 5 at column 38 gives min(5, 40 - 38) = 2.
  return std::min(count, std::size_t(SCREEN_COLS - col));
}

void screen::write(const char* text, std::size_t length, int row, int col, uint8_t attribute) {
  std::size_t n = visible(length, row, col);
  for (std::size_t i = 0; i < n && text[i] != '\0'; ++i)
    cells_[row][std::size_t(col) + i] = cell{printable(static_cast<unsigned char>(text[i])), attribute};
}

void screen::write_repeated(char character, std::size_t count, int row, int col) {
  std::size_t n = visible(count, row, col);
  char shown = printable(static_cast<unsigned char>(character));
  for (std::size_t i = 0; i < n; ++i) cells_[row][std::size_t(col) + i] = cell{shown, 0};
}

void screen::save(uint8_t* buffer, std::size_t count, int row, int col) const {
  std::size_t n = visible(count, row, col);
  // An off-screen start still writes these two bytes, as a count of 0.
  buffer[0] = uint8_t(n & 0xFF);
  buffer[1] = uint8_t(n >> 8);
  for (std::size_t i = 0; i < n; ++i) {
    const cell& c = cells_[row][std::size_t(col) + i];
    buffer[2 + 2 * i] = static_cast<uint8_t>(c.character);
    buffer[3 + 2 * i] = c.attribute;
  }
}

void screen::restore(const uint8_t* buffer, std::size_t count, int row, int col) {
  // The buffer says how many cells it holds; a buffer never saved (all
  // zeros) restores nothing.
  std::size_t held = std::size_t(buffer[0]) | std::size_t(buffer[1]) << 8;
  // Ten cells held, count 20, column 35: min(20, 10) = 10, clipped to 5.
  std::size_t n = visible(std::min(count, held), row, col);
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t attribute = buffer[3 + 2 * i];
    // The buffer's bytes come from the caller, so characters are filtered again and attributes
    // above 2 become 1.
    cells_[row][std::size_t(col) + i] = cell{printable(buffer[2 + 2 * i]), uint8_t(attribute > 2 ? 1 : attribute)};
  }
}

}  // namespace zor::host
