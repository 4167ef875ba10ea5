// The host: one object that serves every numbered service of a module, with a
// 40x25 screen, key and device-message queues, a real or virtual clock, host
// variables, files from a data folder, verification, the signal unit and stop
// requests. Tests, the headless runner and the terminal front end all use it.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "screen.h"
#include "zor/module.h"

namespace zor::host {

// One service call as the host saw it: its number, the first argument slots
// as numbers, the answer, and the clock when it was made.
struct service_call {
  uint16_t number;
  uint32_t arg[8];   // each slot's dword (addresses are not kept)
  uint16_t result;
  uint64_t at_ms;    // clock reading in milliseconds
};

// A service call as a front end observes it, handed to on_service once the
// call is answered: its number, its name ("" for a number that is no
// service), whether it is one of the polls a waiting loop repeats (ReadKey,
// MessagePending, YieldToHost, WaitEvent), and the frame as the module
// passed it with the answer in frame.result.
struct service_view {
  uint16_t number;
  const char* name;
  bool polls;
  const zor_frame& frame;
  uint16_t result() const { return frame.result; }
};

// What on_service holds: a callable that takes the call, or one that takes
// nothing (a redraw that needs no details).
class service_observer {
 public:
  service_observer() = default;
  service_observer(std::nullptr_t) {}
  template <typename F>
    requires std::invocable<F&, const service_view&>
  service_observer(F f) : call_(std::move(f)) {}
  template <typename F>
    requires(std::invocable<F&> && !std::invocable<F&, const service_view&>)
  service_observer(F f) : call_([g = std::move(f)](const service_view&) mutable { g(); }) {}

  explicit operator bool() const { return bool(call_); }
  void operator()(const service_view& call) const { call_(call); }

 private:
  std::function<void(const service_view&)> call_;
};

// When a forced answer applies: only the n-th call of the service (1-based),
// or every call from the n-th on.
enum class force_mode { once, from_then_on };

// One thread runs a Host: the front ends feed keys and messages from that
// thread (on_wait, scheduled actions), never from another.
class Host {
 public:
  explicit Host(clock_kind clock = clock_kind::virtual_clock);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The service function to hand to zor_load, with `this` as its host pointer.
  static void service(void* host, uint16_t number, zor_frame* frame);

  // Screen.
  const cell& at(int row, int col) const;
  std::string row_text(int row) const;         // the 40 characters of a row
  int cursor_row() const;
  int cursor_col() const;
  int cursor_shape() const;                     // 0 hidden, 4 shown
  void clear_screen();

  // Keys and device messages, delivered in order.
  void push_key(uint16_t code);
  void push_text(const std::string& text);      // one key per character
  void push_message(int8_t kind, const std::string& text);
  // A message laid out exactly as given (kind, unused, length, text), for
  // messages whose length byte does not match their text.
  void push_raw_message(const std::vector<uint8_t>& bytes);
  bool key_waiting() const;
  bool message_waiting() const;
  // The input queued and not yet read, in words for a message ("1 key and
  // 2 device messages, the first '4006381333931'"); empty when none is.
  std::string unread_input() const;

  // Clock. The virtual clock starts at 1 January 2000 00:00:00 unless set.
  // An impossible date or time (31 April, 24:00:00) is refused: false, and
  // the clock is left as it was.
  bool set_time(int year, int month, int day, int hour, int minute, int second);
  bool set_time(const civil_time& t) { return set_time(t.year, t.month, t.day, t.hour, t.minute, t.second); }
  uint64_t now_ms() const;                      // milliseconds since the clock's start
  // Runs `action` when the clock reaches `at_ms` (virtual clock: WaitEvent
  // returns early for it). Used for timed keys, messages, stops and variable
  // changes.
  void schedule(uint64_t at_ms, std::function<void(Host&)> action);

  // Host variables: numbers 0 to 99 exist, each holding up to 129 characters.
  std::string variable(int number) const;
  void set_variable(int number, const std::string& text);
  void clear_variable(int number);
  void set_variable_writable(int number, bool writable);

  // Files: LoadFile and VerifyValue read from this folder only; until one is
  // set no file loads.
  void set_data_folder(const std::filesystem::path& folder);
  // Symbolic links in the data folder are followed, also to files outside
  // it (a master file linked into each terminal's folder). Off, a name whose
  // file resolves outside the folder is refused like a name reaching outside.
  void set_links_outside(bool followed);
  // Told once per file name when LoadFile or VerifyValue cannot use a file
  // (missing, unreadable, a folder, refused): the name as the module gave
  // it and the reason in words. The module sees only its answer code.
  std::function<void(const std::string& name, const std::string& reason)> on_file_problem;
  const std::filesystem::path& data_folder() const;
  // Times a file was read from disk; a cached image that is still current is
  // handed out without reading.
  uint64_t disk_reads() const;

  // Verification of one file name from elsewhere than the data folder (a
  // store): consulted before the file lookup, for that exact name. An empty
  // function gives the name back to the file lookup. The host starts with
  // the GS1 checks GS1CHECK.VAL and GS1DATE.VAL (gs1_checks.h).
  // `source` says where its answers come from, for on_verified.
  enum class verify_answer { present, absent, unavailable, timed_out };
  enum class verify_source : uint8_t { file, check, sqlite, postgres, function };
  static constexpr int VERIFY_SOURCES = 5;
  using verifier = std::function<verify_answer(std::string_view value, char kind)>;
  void set_verifier(const std::string& file, verifier answer, verify_source source);
  // Told after each VerifyValue: where the answer came from (the data
  // folder's file, or the name's verifier), the module's answer code and
  // the time it took (a server's metrics). Unset, nothing is timed.
  std::function<void(verify_source source, uint16_t answer, std::chrono::nanoseconds took)> on_verified;

  // Signal unit and message mode.
  int signal_count() const;                     // EmitSignal calls so far
  int message_mode() const;
  std::function<void()> on_signal;              // the terminal rings its bell here

  // Stop requests: YieldToHost answers nonzero until clear_stop().
  void request_stop();
  void clear_stop();
  bool stop_requested() const;

  // Record of every service call and the calls of each number, kept only
  // while recording is on: off by default, so that a call does only its
  // work; tests that read calls() or count() switch it on.
  void set_recording(bool on);
  const std::vector<service_call>& calls() const;
  int count(uint16_t number) const;
  void clear_calls();

  // Forced answers.
  // The n-th call counts from this force() call: nth 1 is the next call of
  // that service. While a forced answer applies the service does nothing but
  // answer it. A later force of the same service wins over an earlier one.
  void force(uint16_t number, uint16_t answer, int nth, force_mode mode = force_mode::once);
  void clear_forces();

  // Watchdog: a request that polls this much virtual time (or this many
  // polls) without any input being delivered is told to stop.
  // 0 turns that limit off. On by default on the virtual clock (10 minutes,
  // 5,000,000 polls), off on the real clock, where an operator may take his
  // time. When it fires it says so on stderr; until a key or message is
  // delivered again, YieldToHost answers nonzero (over any forced answer) and
  // ReadKey, with no key queued, delivers Cancel and Enter by turns (some
  // waits end only on Enter). Setting the watchdog re-arms it.
  // The limits hold for each request: begin_request(), called as a request
  // starts, counts them afresh (ten requests that each wait a minute never
  // add up to the limit). When the watchdog fires with input left unread,
  // its words name that input.
  void set_watchdog(uint64_t virtual_ms, uint64_t polls);
  void begin_request();
  bool watchdog_fired() const;
  // Told what the watchdog says when it fires; unset, the host says it on stderr.
  std::function<void(const std::string& what)> on_watchdog;

  // Called after each service with the call as it was made, e.g. to redraw.
  service_observer on_service;
  // WaitEvent returns at once for input queued since it last returned for
  // input, or taken since: input it has announced once to a loop that left
  // it unread (a scan while a help box waits for Enter) no longer cuts a
  // wait short, so that time passes and the loop's own time-out can end it.
  // Real clock only: WaitEvent hands its wait to the front end, which waits
  // up to `ms` for terminal input, pushes what arrives and returns early
  // when it does. Unset, the host sleeps, returning early for new input.
  std::function<void(uint32_t ms)> on_wait;
  // Called at every WaitEvent, on either clock, before it waits: work that
  // may be done while the module waits for the operator (an outbox retry).
  std::function<void()> on_idle;

 private:
  friend struct host_services;
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace zor::host
