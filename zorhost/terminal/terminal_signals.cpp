#include "terminal_signals.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>


namespace zor::zorhost {
namespace {

termios g_saved_modes{};
// Without a terminfo entry's own: the cursor shown, the main screen back.
char g_reset[256] = "\033[?25h\033[?1049l";
std::size_t g_reset_length = std::strlen(g_reset);

extern "C" void restore_on_crash(int sig) {
  restore_terminal_now();
  signal(sig, SIG_DFL);
  raise(sig);
}

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// tputs writes a capability with its padding rendered (a vt100's "$<2>").
std::string g_rendered;
int render_byte(int c) {
  g_rendered += static_cast<char>(c);
  return c;
}

}  // namespace

extern "C" void restore_terminal_now() {
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, g_reset, g_reset_length);
  n = write(STDOUT_FILENO, "\r\n", 2);
}

void keep_terminal_modes() { tcgetattr(STDIN_FILENO, &g_saved_modes); }

void keep_reset_sequence() {
  g_rendered.clear();
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* cap = tigetstr(name);
    if (cap && cap != reinterpret_cast<char*>(-1)) tputs(cap, 1, render_byte);
  }
  // Only what fits whole: a sequence cut short would leave the terminal in
  // the middle of one.
  if (g_rendered.size() > sizeof g_reset) return;
  g_reset_length = g_rendered.size();
  std::memcpy(g_reset, g_rendered.data(), g_reset_length);
}

void catch_crash_signals() {
  struct sigaction sa {};
  sa.sa_handler = restore_on_crash;
  sigemptyset(&sa.sa_mask);
  for (int sig : CRASH_SIGNALS) sigaction(sig, &sa, nullptr);
}

void release_crash_signals() {
  for (int sig : CRASH_SIGNALS) signal(sig, SIG_DFL);
}

}  // namespace zor::zorhost
