// Signals while zorhost holds the terminal: SIGINT, SIGTERM and SIGHUP are
// noted for the front end to stop the request in progress; a crash puts the
// terminal's own modes back before the signal goes on.
#pragma once

#include <string>

namespace zor::zorhost {

// Before ncurses takes the terminal: the modes a crash puts back.
void keep_terminal_modes();
// Once ncurses has the terminal: our handlers replace its own.
void catch_signals();
// Before ncurses gives the terminal back: a crash after this is ordinary.
void release_crash_signals();

// The stop signal received (Ctrl-C counts as SIGINT), or 0.
int stop_signal();
// Ctrl-C, which raw mode delivers as a key.
void note_interrupt();
// The stop in words ("interrupted (Ctrl-C)"), empty without one.
std::string stop_reason();

}  // namespace zor::zorhost
