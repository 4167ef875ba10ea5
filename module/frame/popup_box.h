// The framed pop-up box at columns 2 to 25 from row 1, with the screen cells
// under it saved and put back.
#pragma once

#include <cstdint>

namespace zor {

// The most text lines a box holds; a larger count opens this many.
inline constexpr uint16_t POPUP_MAX_LINES = 16;

// The actions, each in either letter case as POPUPWN's request gives it:
// open (returns POPUP_OPENED), remove (returns 0) and forget the box open now
// without putting the screen back (returns the action character). Any other
// action returns its character and does nothing.
inline constexpr char POPUP_OPEN = 'C';
inline constexpr char POPUP_REMOVE = 'R';
inline constexpr char POPUP_FORGET = 'X';
inline constexpr uint16_t POPUP_OPENED = 2;

uint16_t popup_box(char action, uint8_t attribute, uint16_t lines, uint16_t* out_lines,
                   uint16_t* out_width, uint8_t* out_row, uint8_t* out_col);

// Lines of the box open now; 0 when none is open.
uint16_t popup_open_lines();

void load_popup_box();

}  // namespace zor
