#include "serve_courier.h"

#include <poll.h>

#include <csignal>
#include <iostream>

#include "run_policy.h"

namespace zor::zorhost {
namespace {

using steady = std::chrono::steady_clock;

// How often the courier looks at its outboxes and for a stop; a signal
// wakes it at once.
constexpr int LOOK_MS = 250;

std::string rows(int64_t n) { return n == 1 ? "1 row" : std::to_string(n) + " rows"; }
std::string rows_wait(int64_t n) { return rows(n) + (n == 1 ? " waits" : " wait"); }

// SIGHUP is how the server says the browser went away: the courier's very
// reason to be. SIGTERM and SIGINT end it.
bool told_to_end() { return stop_signal() == SIGTERM || stop_signal() == SIGINT; }

}  // namespace

void deliver_while_away(const std::string& terminal_id,
                        std::vector<std::shared_ptr<host::outbox>> boxes,
                        std::chrono::duration<double> limit) {
  if (boxes.empty()) return;
  const auto say = [&](const std::string& words) {
    std::cout << "zorhost serve: " << terminal_id << ": " << words << std::endl;
  };
  const auto waiting = [&] {
    int64_t n = 0;
    for (const auto& box : boxes) n += box->pending();
    return n;
  };
  const auto files = [&] {
    std::string names;
    for (const auto& box : boxes) {
      if (box->pending() > 0) names += (names.empty() ? "" : ", ") + box->file().string();
    }
    return names;
  };
  if (told_to_end()) {
    say(rows_wait(waiting()) + " in " + files() + " for the browser's next session");
    return;
  }
  say("courier: " + rows(waiting()) + " waiting to be sent; sending while the browser is away");
  const auto until = steady::now() + std::chrono::duration_cast<steady::duration>(limit);
  for (;;) {
    if (told_to_end()) {
      say("courier stopped (" + signal_stop_words() + "): " + rows_wait(waiting()) + " in " +
          files() + " for the browser's return");
      return;
    }
    for (const auto& box : boxes) box->idle();
    if (waiting() == 0) break;
    if (steady::now() >= until) {
      say("courier gave up after " + std::to_string(static_cast<long long>(limit.count())) +
          " s: the store never took them; " + rows_wait(waiting()) + " in " + files() +
          " for the browser's return");
      return;
    }
    poll(nullptr, 0, LOOK_MS);
  }
  std::size_t refused = 0;
  int64_t stuck = 0;
  for (const auto& box : boxes) {
    try {
      refused += box->refused().size();
    } catch (const host::store_error&) {
      // Counted for the log only: the rows are where they were.
    }
    stuck += box->stuck_count();
  }
  say("courier: nothing waits any more" +
      (refused > 0 ? "; " + rows(static_cast<int64_t>(refused)) + " refused, to be shown to the browser"
                   : std::string()) +
      (stuck > 0 ? "; " + rows(stuck) + " stuck, for a supervisor" : std::string()));
}

}  // namespace zor::zorhost
