// The module key codes under names of their own, for code that also
// includes <curses.h>, whose KEY_ macros share the module header's names.
// Include this before <curses.h>.
#pragma once

#include <cstdint>

#include "zor/module.h"

namespace zor::zorhost::module_key {
inline constexpr uint16_t enter = KEY_ENTER;
inline constexpr uint16_t cancel = KEY_CANCEL;
inline constexpr uint16_t prev_field = KEY_PREV_FIELD;
inline constexpr uint16_t next_field = KEY_NEXT_FIELD;
inline constexpr uint16_t ok = KEY_OK;
inline constexpr uint16_t clear = KEY_CLEAR;
inline constexpr uint16_t backspace = KEY_BACKSPACE;
inline constexpr uint16_t left = KEY_LEFT;
inline constexpr uint16_t right = KEY_RIGHT;
inline constexpr uint16_t help = KEY_HELP;
}  // namespace zor::zorhost::module_key

#undef KEY_ENTER
#undef KEY_CANCEL
#undef KEY_PREV_FIELD
#undef KEY_NEXT_FIELD
#undef KEY_OK
#undef KEY_CLEAR
#undef KEY_BACKSPACE
#undef KEY_LEFT
#undef KEY_RIGHT
#undef KEY_HELP
