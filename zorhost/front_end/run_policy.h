// How every front end runs the script and ends it: the script started with
// the front end attached, a stop told to the request in progress, one grace
// for it to end, the hard exit after it, and the exit status. The stop
// signals (SIGINT, SIGTERM, SIGHUP) are caught here for every front end.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "charset.h"
#include "front_end.h"
#include "options.h"
#include "session.h"

namespace zor::zorhost {

// How long a request that was told to stop may take to end before the
// process ends without it (docs/terminal.md, "Leaving").
inline constexpr auto STOP_GRACE = std::chrono::seconds(2);

// Once per process, before the script starts: SIGINT, SIGTERM and SIGHUP
// are noted (no SA_RESTART, so a wait wakes up) instead of ending it.
void catch_stop_signals();
// The stop signal received (Ctrl-C counts as SIGINT), or 0.
int stop_signal();
// A descriptor that is readable once a stop signal came, for a front end
// that sleeps in poll until its input comes; -1 when none could be made.
int stop_signal_descriptor();
// Ctrl-C, where the terminal delivers it as a key.
void note_interrupt();
// The signal's stop in words ("interrupted (Ctrl-C)"), empty without one.
std::string signal_stop_words();

// A function that puts the terminal back with async-signal-safe calls only,
// for ways out that cannot run the front end's own clean-up (a crash, the
// hard exit from the stop watch). nullptr: nothing to put back.
using emergency_restore = void (*)();
void set_emergency_restore(emergency_restore restore);
emergency_restore current_emergency_restore();

// A run's stop: told once to the request in progress (it is asked to stop,
// and a key wait gets Cancel). If the run has not ended STOP_GRACE later,
// the process ends with `hard_status`, even while the main thread is stuck
// in a module or in a Lua loop without the count hook.
class run_stop {
 public:
  void begin(host::Host& h, const std::string& reason, int hard_status);
  bool begun() const { return !reason_.empty(); }
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// The real time a run may take (--timeout): past it the stop watch begins
// the stop itself if the run never looked, and ends the process after the
// grace. 0: no limit.
void set_run_deadline(double seconds, const std::string& words);

// What every front end takes from the command line into its session and
// host: the module folder, the terminal's id, --debug, --scan-format,
// --log, the data folder and its links rule, --clock.
void prepare_session(session& s, const options& o);

struct run_result {
  std::optional<std::string> error;  // the script's error: "FILE:LINE: reason"
  std::string stopped;               // nonempty: the front end stopped the run, why
  int signal = 0;                    // the stop signal, when one stopped it
};

// Runs the script with the front end attached (every host and session hook
// set, and cleared again before this returns) and the stop watch going.
run_result run_script(session& s, front_end& f, const charset& code_page,
                      const std::filesystem::path& script);

// The exit status: a stop ends with `stop_status` (128 + the signal for a
// signal's stop, as a shell reports it, unless the front end says
// otherwise), a script error with EXIT_ERROR, an ended script with 0.
int exit_status(const run_result& r);
int exit_status(const run_result& r, int stop_status);

}  // namespace zor::zorhost
