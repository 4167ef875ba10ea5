// Headless runs: the virtual clock, operator input from an events file, and
// the final screen on standard output.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "bad_request_screen.h"
#include "charset.h"
#include "event_player.h"
#include "front_end.h"
#include "host.h"
#include "options.h"
#include "run_policy.h"
#include "screen_text.h"

namespace zor::zorhost {
namespace {

// Services at one virtual instant, with no input queued, after which the
// polls among them are looked at, and how many polls then show a module
// that waits for the operator without letting time pass. A loop that waits
// with WaitEvent moves the clock every few services; drawing a panel makes
// many services but no polls.
constexpr int IDLE_WINDOW = 100;
constexpr int IDLE_POLLS = 10;

// A module may poll for keys without ever calling WaitEvent (the diagnostic
// screen does): on the virtual clock its time would stand still, and the
// events after a wait would never come. Such a module is waiting for the
// operator, so the clock runs on for it as a WaitEvent would: to the next
// scheduled event, or to the watchdog when none is left.
class idle_clock {
 public:
  idle_clock(host::Host& h, uint64_t watchdog_ms)
      : h_(h),
        wait_ms_(static_cast<uint32_t>(
            std::min<uint64_t>(watchdog_ms, std::numeric_limits<uint32_t>::max()))) {}

  void after_service(const host::service_view& call) {
    if (waiting_) return;  // our own WaitEvent
    // A WaitEvent counts too, but it lets time pass and so starts a new
    // instant below: only polls within one instant are ever compared.
    if (call.polls) ++polls_seen_;
    if (h_.now_ms() != instant_ || h_.key_waiting() || h_.message_waiting()) {
      instant_ = h_.now_ms();
      services_ = 0;
      polls_ = -1;
      return;
    }
    if (++services_ % IDLE_WINDOW != 0) return;
    const int64_t polls = polls_seen_;
    const bool idle = polls_ >= 0 && polls - polls_ >= IDLE_POLLS;
    polls_ = polls;
    if (!idle) return;
    waiting_ = true;
    zor_frame f{};
    f.arg[0].dword = wait_ms_;
    host::Host::service(&h_, ZOR_WAIT_EVENT, &f);
    waiting_ = false;
  }

 private:
  host::Host& h_;
  uint32_t wait_ms_;
  uint64_t instant_ = 0;
  int services_ = 0;
  int64_t polls_seen_ = 0;  // the module's polls so far
  int64_t polls_ = -1;  // the polls counted at the last look, -1 before the first
  bool waiting_ = false;
};

// The run's budget of real time (--timeout): the script is stopped when it
// is spent, in Lua (from the count hook) or inside a request, which is told
// to stop and given Cancel as the terminal's Ctrl-C does. The run policy
// ends a module that does not end its request, or a script that never looks.
class run_budget {
 public:
  explicit run_budget(double seconds)
      : limited_(seconds > 0),
        seconds_(seconds),
        deadline_(steady::now() + std::chrono::duration_cast<steady::duration>(
                                      std::chrono::duration<double>(limited_ ? seconds : 0))) {
    set_run_deadline(limited_ ? seconds : 0, reason());
  }

  bool spent() const { return limited_ && steady::now() >= deadline_; }

  std::string reason() const {
    char text[120];
    std::snprintf(text, sizeof text, "stopped: the run took more than %g second%s of real time (--timeout)",
                  seconds_, seconds_ == 1 ? "" : "s");
    return text;
  }

  // After each service of a request: reading the clock every few hundred
  // services costs nothing next to them.
  void after_service(host::Host& h) {
    if (!limited_ || ++services_ % 256 != 0 || !spent()) return;
    stop_.begin(h, reason(), EXIT_ERROR);
  }

 private:
  using steady = std::chrono::steady_clock;
  bool limited_;
  double seconds_;
  steady::time_point deadline_;
  uint64_t services_ = 0;
  run_stop stop_;
};

// A headless run: no screen to draw, no keyboard to read; the operator's
// words (a report, a refused scan, a file the module cannot use) go to
// stderr, once each.
class headless final : public front_end {
 public:
  headless(session& s, const options& o, event_player& player)
      : s_(s), h_(s.host), o_(o), player_(player), idle_(s.host, watchdog_ms(o)),
        budget_(o.timeout_seconds) {}

  static uint64_t watchdog_ms(const options& o) {
    return static_cast<uint64_t>(o.watchdog_seconds * 1000.0);
  }

  void wait(uint32_t) override {}  // the virtual clock waits in the host

  void after_service(const host::service_view& call) override {
    idle_.after_service(call);
    budget_.after_service(h_);
    // Once the events file is used up the run may wait for input the
    // watchdog's time in all, across requests: a script that starts its
    // panel again after each time-out would otherwise wait until --timeout.
    if (auto end = player_.used_up(); end && h_.now_ms() - end->at_ms >= watchdog_ms(o_)) {
      spent_.begin(h_, ran_out_words(*end), EXIT_EXPECTATION);
    }
    // Each report a module shows is told on stderr, once, in words.
    const bool waiting = report_waiting(h_);
    if (waiting && !report_shown_) {
      if (auto report = read_bad_request(h_)) {
        std::cerr << "zorhost: " << report_in_words(s_.active_module, *report, s_.active_request) << "\n";
      }
    }
    report_shown_ = waiting;
  }

  // A wait that outlasts the whole events file is a failed run of the
  // panel (the operator input did not bring it to its end), not an error of
  // the script or the file: it says where the input ended.
  std::string stop_reason() const override {
    if (std::string signalled = signal_stop_words(); !signalled.empty()) return signalled;
    if (budget_.spent()) return budget_.reason();
    if (spent_.begun()) {
      input_ran_out_ = true;
      return spent_.reason();
    }
    if (!h_.watchdog_fired()) return std::string();
    if (auto end = player_.used_up()) {
      input_ran_out_ = true;
      return ran_out_words(*end);
    }
    char reason[240];
    std::snprintf(reason, sizeof reason,
                  "stopped: the module waited %.0f virtual seconds for input that never came",
                  o_.watchdog_seconds);
    return reason + unread_words();
  }

  void signal() override {}  // no bell; a refusal says so in words as well
  void status_words(const std::string& words) override { std::cerr << "zorhost: " << words << "\n"; }
  // The module shows only a code for a file it cannot use: the run says
  // which file and why, once a file.
  void file_problem(const std::string& name, const std::string& reason) override {
    std::cerr << "zorhost: the data folder's file " << name << " cannot be used: " << reason << "\n";
  }
  // The run's own error line says it, with the script's place.
  void watchdog(const std::string&) override {}

  bool input_ran_out() const { return input_ran_out_; }

 private:
  std::string ran_out_words(const event_player::end_of_file& end) const {
    char reason[240];
    std::snprintf(reason, sizeof reason,
                  "the events file ended at line %d, at %.1f s; the panel then waited for input "
                  "that never came (stopped %.0f virtual seconds later)",
                  end.line, static_cast<double>(end.at_ms) / 1000.0,
                  static_cast<double>(h_.now_ms() - end.at_ms) / 1000.0);
    return reason + unread_words();
  }

  // Input that was there and not taken is the likelier cause.
  std::string unread_words() const {
    const std::string unread = h_.unread_input();
    return unread.empty() ? "" : "; queued but not taken: " + unread;
  }

  session& s_;
  host::Host& h_;
  const options& o_;
  event_player& player_;
  idle_clock idle_;
  run_budget budget_;
  bool report_shown_ = false;
  mutable bool input_ran_out_ = false;
  run_stop spent_;  // the used-up events file's stop
};

}  // namespace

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
  prepare_session(s, o);
  // A module waiting for input the events file never gives is told to stop,
  // so a headless run always ends.
  const uint64_t watchdog_ms = headless::watchdog_ms(o);
  // Polls that never let time pass (a loop without WaitEvent) end too: a
  // poll loop makes at most a few polls a virtual millisecond.
  host.set_watchdog(watchdog_ms, 4 * watchdog_ms + 1000);
  const charset code_page(o.charset);
  event_player player(s, o.events ? *o.events : std::filesystem::path(), std::move(events));
  headless front(s, o, player);
  catch_stop_signals();
  player.start();
  // A wait past that bound is woken at it, so the run stops there.
  if (auto last = player.last_due()) host.schedule(*last + watchdog_ms, [](host::Host&) {});

  const run_result r = run_script(s, front, code_page, o.script);
  const std::optional<std::string>& error = r.error;
  if (!error) player.finish();

  std::cout.flush();
  if (o.screen) std::cout << screen_text(host) << std::flush;
  // Expectations that failed before the script ended are told whatever
  // ended it.
  if (error) std::cerr << "zorhost: " << *error << "\n";
  for (const auto& f : player.failures()) std::cerr << "zorhost: " << f << "\n";
  if (r.signal) return exit_status(r);
  if (error) return front.input_ran_out() ? EXIT_EXPECTATION : EXIT_ERROR;
  return player.failures().empty() ? 0 : EXIT_EXPECTATION;
}

}  // namespace zor::zorhost
