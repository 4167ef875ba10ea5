// Operator input for headless runs: an events file of timed keys, typed
// text, scans and device messages, stop requests, variable changes, waits in
// virtual seconds and expectations on the screen and the host variables.
//
// One event a line; blank lines and lines whose first word begins with #
// are skipped. The verbs, how each is written and what it does are the
// table VERBS in events.cpp, which also gives the parser's error words and
// the format in --help (events_format_text).
//
// Events happen at the time of the event before them, plus the waits in
// between, on the host's virtual clock, as the module lets time pass (a
// module that polls for input without letting time pass is waiting for the
// next event, and the clock runs on to it). An
// expectation is checked a millisecond after the events before it, so it
// sees what the module made of them, and the events after it come a
// millisecond later. Expectations the clock never reached are checked at
// the end of the script; input it never reached fails the run.
//
// The file must be a regular file of at most 16 MiB with lines of at most
// 4096 characters and no NUL byte; anything else is refused before the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "clock.h"

namespace zor::zorhost {

struct events_error : std::runtime_error {
  using std::runtime_error::runtime_error;  // "FILE:LINE: reason"
};

struct event {
  enum class kind { keys, text, message, stop, set_variable, set_clock, expect_row, expect_cursor, expect_variable };
  kind what;
  int line;
  uint64_t at_ms;                // virtual milliseconds after the run's start
  std::vector<uint16_t> keys;    // keys
  int8_t message_kind = 0;       // message
  int number = 0;                // row, variable or cursor row
  int col = 0;                   // cursor column
  std::optional<int> shape;      // cursor shape: 0 hidden, 4 shown
  host::civil_time clock{};      // set_clock
  std::string text;
  std::string written;           // the line as written, for reports
};

std::vector<event> read_events(const std::filesystem::path& file);

// A date and time written YYYY-MM-DD HH:MM:SS (an events file's clock line,
// --clock), or nullopt when it is written otherwise or does not exist.
std::optional<host::civil_time> read_clock(std::string_view text);

// The format in brief, for --help.
std::string events_format_text();

}  // namespace zor::zorhost
