// What a Host holds. Shared by the Host's own methods and its services.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "file_cache.h"
#include "host.h"
#include "screen.h"

namespace zor::host {

inline constexpr int VARIABLE_COUNT = 100;                // host variables 0 to 99
inline constexpr uint64_t WATCHDOG_VIRTUAL_MS = 10 * 60 * 1000;
inline constexpr uint64_t WATCHDOG_POLLS = 5'000'000;
inline constexpr uint64_t NEVER = UINT64_MAX;

struct forced_answer {
  uint16_t number;
  uint16_t answer;
  int nth;
  force_mode mode;
  int seen = 0;  // calls of the service since force()
};

struct Host::state {
  explicit state(clock_kind kind) : clock(kind) {}

  screen display;
  host_clock clock;
  std::deque<uint16_t> keys;
  std::deque<std::vector<uint8_t>> messages;
  // Due time, then order of scheduling.
  std::multimap<uint64_t, std::function<void(Host&)>> schedule;
  uint64_t next_due_ms = NEVER;  // the first action's time, so a poll looks at one number

  std::string variables[VARIABLE_COUNT];
  bool writable[VARIABLE_COUNT];

  file_cache files;
  std::set<std::string, std::less<>> files_told;  // names on_file_problem was told of
  struct named_verifier {
    Host::verifier answer;
    Host::verify_source source;
  };
  std::map<std::string, named_verifier, std::less<>> verifiers;  // by file name

  int signal_count = 0;
  int message_mode = 0;
  bool stop = false;

  std::vector<service_call> calls;
  std::map<uint16_t, int> counts;
  bool recording = false;  // calls and counts are kept only when asked for
  std::vector<forced_answer> forces;
  // Recording is on or a forced answer is set: calls take the longer path.
  bool kept = false;
  void keep_calls() { kept = recording || !forces.empty(); }

  // Moves on with every key or message queued or delivered; WaitEvent notes
  // its value when it returns at once for queued input, and while it stands
  // there the input is announced and a wait waits (see Host::on_wait).
  uint64_t input_epoch = 0;
  uint64_t announced_epoch = NEVER;
  bool fresh_input() const {
    return (!keys.empty() || !messages.empty()) && input_epoch != announced_epoch;
  }

  // Watchdog: progress is a key or message delivered to the module.
  uint64_t watchdog_ms = WATCHDOG_VIRTUAL_MS;
  uint64_t watchdog_polls = WATCHDOG_POLLS;
  uint64_t progress_ms = 0;
  uint64_t polls_since_progress = 0;
  bool watchdog_fired = false;    // since the watchdog was last set
  bool watchdog_tripped = false;  // until a key or message is delivered
  bool watchdog_next_enter = false;  // the stand-in keys alternate Cancel and Enter
  // The limits as a poll compares them: the poll count and the clock reading
  // at which the watchdog fires, NEVER for a limit that is off.
  uint64_t poll_limit = WATCHDOG_POLLS;
  uint64_t deadline_ms = WATCHDOG_VIRTUAL_MS;
  // From the last progress on (also once the watchdog has fired and input
  // came again).
  void arm_watchdog() {
    progress_ms = clock.now_ms();
    poll_limit = watchdog_polls ? watchdog_polls : NEVER;
    deadline_ms = watchdog_ms && watchdog_ms < NEVER - progress_ms ? progress_ms + watchdog_ms : NEVER;
  }
};

}  // namespace zor::host
