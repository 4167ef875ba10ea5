// The terminal put back without ncurses: on a crash (in a module too) and
// on the stop watch's hard exit, neither of which can run ncurses' own
// clean-up. Only async-signal-safe calls are made then.
#pragma once

namespace zor::zorhost {

// Before ncurses takes the terminal: the modes that are put back.
void keep_terminal_modes();
// Once ncurses has the terminal: the terminal's own sequences that undo
// what ncurses set up (attributes, the hidden cursor, keypad mode, the
// alternate screen, which a vt100 has none of), from its terminfo entry.
void keep_reset_sequence();
// The crash signals put the terminal back before they go on.
void catch_crash_signals();
// Before ncurses gives the terminal back: a crash after this is ordinary.
void release_crash_signals();

// The kept modes and the reset sequence, now.
extern "C" void restore_terminal_now();

}  // namespace zor::zorhost
