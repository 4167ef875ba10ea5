// Headless runs: the virtual clock, operator input from an events file, and
// the final screen on standard output.
#include <cstdio>
#include <iostream>

#include "host/host.h"
#include "host/zorhost/event_player.h"
#include "host/zorhost/options.h"
#include "host/zorhost/screen_text.h"
#include "host/zorhost/script.h"

namespace zor::zorhost {

int run_headless(const options& o) {
  std::vector<event> events;
  if (o.events) {
    try {
      events = read_events(*o.events);
    } catch (const events_error& e) {
      std::cerr << "zorhost: " << e.what() << "\n";
      return EXIT_ERROR;
    }
  }

  host::Host host(host::clock_kind::virtual_clock);
  session s(host);
  s.headless = true;
  s.module_dir = o.module_dir;
  host.set_data_folder(o.data ? *o.data : std::filesystem::absolute(o.script).parent_path());
  // A module waiting for input the events file never gives is told to stop,
  // so a headless run always ends.
  const auto watchdog_ms = static_cast<uint64_t>(o.watchdog_seconds * 1000.0);
  // Polls that never let time pass (a loop without WaitEvent) end too: a
  // poll loop makes at most a few polls a virtual millisecond.
  host.set_watchdog(watchdog_ms, 4 * watchdog_ms + 1000);
  s.stop_reason = [&host, &o] {
    if (!host.watchdog_fired()) return std::string();
    char reason[160];
    std::snprintf(reason, sizeof reason,
                  "stopped: the module waited %.0f virtual seconds for input that never came",
                  o.watchdog_seconds);
    return std::string(reason);
  };

  event_player player(s, o.events ? *o.events : std::filesystem::path(), std::move(events));
  player.start();

  std::optional<std::string> error;
  {
    script sc(s);
    error = sc.run(o.script);
  }
  if (!error) player.finish();

  std::cout.flush();
  if (o.screen) std::cout << screen_text(host) << std::flush;
  if (error) {
    std::cerr << "zorhost: " << *error << "\n";
    return EXIT_ERROR;
  }
  for (const auto& f : player.failures()) std::cerr << "zorhost: " << f << "\n";
  return player.failures().empty() ? 0 : EXIT_EXPECTATION;
}

}  // namespace zor::zorhost
