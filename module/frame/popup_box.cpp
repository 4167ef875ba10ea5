/*
 * Draws a framed box over the screen and later puts back what it covered. Opening saves one slot
 * per row, borders included, then draws; removing writes those slots back. Both work out the
 * bottom row from open_lines, so the count must stay unchanged between them.
 */
#include "frame/popup_box.h"

#include <cstring>

#include "frame/host_services.h"
#include "frame/request_fields.h"

namespace zor {

namespace {

constexpr uint16_t MAX_LINES = POPUP_MAX_LINES;
constexpr uint8_t TOP_ROW = 1;
constexpr uint8_t LEFT_COL = 2;
constexpr uint16_t WIDTH = 24;
constexpr uint16_t TEXT_WIDTH = 22;
// The host writes at most 2 bytes a cell plus 2 for one saved row segment.
constexpr std::size_t SLOT_BYTES = 2 * WIDTH + 2;

constexpr char BORDER[] = "+----------------------+";
constexpr char TEXT_LINE[] = "|                      |";
static_assert(sizeof BORDER - 1 == WIDTH && sizeof TEXT_LINE - 1 == WIDTH);

uint16_t open_lines;
// Slot k holds the cells of screen row k + 1; 16 text lines and two borders.
uint8_t save_area[MAX_LINES + 2][SLOT_BYTES];

template <typename T>
void put(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

uint16_t popup_box(char action, uint8_t attribute, uint16_t lines, uint16_t* out_lines,
                   uint16_t* out_width, uint8_t* out_row, uint8_t* out_col) {
  switch (upper_ascii(action)) {
    case POPUP_OPEN: {
      // The limit keeps the rows inside save_area: a request for 20 lines opens 16, so bottom is 1
      // + 16 + 1 = 18 and the slots used are 0 to 17.
      open_lines = lines > MAX_LINES ? MAX_LINES : lines;
      const uint8_t bottom = static_cast<uint8_t>(TOP_ROW + open_lines + 1);
      for (uint8_t row = TOP_ROW; row <= bottom; ++row) {
        SaveScreen(save_area[row - TOP_ROW], WIDTH, row, LEFT_COL);
      }
      put(out_col, static_cast<uint8_t>(LEFT_COL + 1));
      put(out_row, static_cast<uint8_t>(TOP_ROW + 1));
      put(out_lines, open_lines);
      put(out_width, TEXT_WIDTH);
      // Drawing waits until the loop above has saved the rows; otherwise the frame itself would be
      // saved and put back.
      WriteTextAttr(BORDER, WIDTH, TOP_ROW, LEFT_COL, attribute);
      for (uint8_t row = TOP_ROW + 1; row < bottom; ++row) {
        WriteTextAttr(TEXT_LINE, WIDTH, row, LEFT_COL, attribute);
      }
      WriteTextAttr(BORDER, WIDTH, bottom, LEFT_COL, attribute);
      return POPUP_OPENED;
    }
    case POPUP_REMOVE: {
      // With no box open this puts back the two border rows as last saved.
      const uint8_t bottom = static_cast<uint8_t>(TOP_ROW + open_lines + 1);
      for (uint8_t row = TOP_ROW; row <= bottom; ++row) {
        RestoreScreen(save_area[row - TOP_ROW], WIDTH, row, LEFT_COL);
      }
      // Cleared only after bottom has been worked out from it; at 0 just two rows would be put
      // back.
      open_lines = 0;
      put(out_lines, uint16_t{0});
      put(out_width, uint16_t{0});
      put(out_row, uint8_t{0});
      put(out_col, uint8_t{0});
      return 0;
    }
    case POPUP_FORGET:
      open_lines = 0;
      // The character goes back in the case it came in: 'x' returns 120, not 88.
      return static_cast<uint8_t>(action);
    default:
      return static_cast<uint8_t>(action);
  }
}

uint16_t popup_open_lines() { return open_lines; }

void load_popup_box() {
  open_lines = 0;
  std::memset(save_area, 0, sizeof save_area);
}

}  // namespace zor
