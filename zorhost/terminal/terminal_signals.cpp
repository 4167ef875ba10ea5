#include "terminal_signals.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace zor::zorhost {
namespace {

volatile std::sig_atomic_t g_signal = 0;
extern "C" void note_signal(int sig) { g_signal = sig; }

// A crash (in a module too) cannot run ncurses' clean-up: the terminal's
// own modes are put back with calls that are safe in a signal handler, the
// cursor shown and the main screen brought back, and the signal goes on.
termios g_saved_modes{};
extern "C" void restore_on_crash(int sig) {
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  static const char reset[] = "\033[?25h\033[?1049l\r\n";
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, reset, sizeof reset - 1);
  signal(sig, SIG_DFL);
  raise(sig);
}

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

void keep_terminal_modes() { tcgetattr(STDIN_FILENO, &g_saved_modes); }

void catch_signals() {
  struct sigaction sa {};
  sa.sa_handler = note_signal;  // no SA_RESTART: poll wakes up
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  sa.sa_handler = restore_on_crash;
  for (int sig : CRASH_SIGNALS) sigaction(sig, &sa, nullptr);
}

void release_crash_signals() {
  for (int sig : CRASH_SIGNALS) signal(sig, SIG_DFL);
}

int stop_signal() { return g_signal; }

void note_interrupt() { g_signal = SIGINT; }

std::string stop_reason() {
  switch (g_signal) {
    case 0: return {};
    case SIGINT: return "interrupted (Ctrl-C)";
    case SIGTERM: return "stopped by SIGTERM";
    default: return std::string("stopped by signal ") + std::to_string(g_signal);
  }
}

}  // namespace zor::zorhost
