// What the host script and the front end share during one run of zorhost.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "scan_elements.h"

namespace zor::host {
class outbox;
class session_tally;
}

namespace zor::zorhost {

class front_end;
class input_path;

struct session {
  explicit session(host::Host& h) : host(h) {}

  host::Host& host;
  std::optional<std::filesystem::path> module_dir;  // --module-dir: searched first for modules
  bool headless = false;
  std::string terminal_id;            // --terminal-id; empty: see zor.terminal_id()
  std::string active_module;          // the module of the request in progress, or the last one
  std::string active_request;         // that request's text, without its length digits
  bool in_request = false;            // a module request is under way (callbacks may not send one)
  // What the script puts on the terminal's status line (zor.status).
  std::string status_text;
  bool debug = false;                 // the status line also shows the module's details

  // A script may route operator scans into a host variable (for WAIT_UV);
  // otherwise each scan is one device message.
  std::optional<int> scan_variable;
  // Which scans are split into their elements (--scan-format,
  // zor.scan_format), and the identifiers of the elements the panel takes
  // (zor.scan_elements); without a list every element goes.
  ScanFormat scan_format = ScanFormat::automatic;
  std::optional<std::vector<std::string>> scan_elements;

  // Set in the terminal: the script's print output is kept here and shown
  // once the terminal is given back.
  std::string* print_buffer = nullptr;
  // --log: the file zor.log appends to; without it zor.log writes to
  // standard error when headless, and nowhere else.
  std::optional<std::filesystem::path> log_file;

  // Set by a front end that goes on sending after the script has ended
  // (the browser terminal's session whose browser went away): the outboxes
  // whose rows still wait when the script's state is closed are kept in
  // `left_waiting` instead of being closed with it.
  bool keep_waiting_outboxes = false;
  std::vector<std::shared_ptr<host::outbox>> left_waiting;
  // Set by a front end whose sessions are counted (zorhost serve with
  // --metrics): the stores, outboxes and verifications tell it what they do.
  host::session_tally* tally = nullptr;

  // Set by the attachment for the length of a run: the front end and the
  // input path every device message and key takes.
  front_end* front = nullptr;
  input_path* input = nullptr;

  // The script's stores and outboxes have work of their own while the
  // module waits (rows to send), and reasons of their own to stop the run
  // (an outbox's on_change failed). They register them here, never in
  // place of the front end's; the number given back unregisters. `due`
  // says when the work has something to do next (max: not until something
  // else happens), so that a front end asleep in a long wait wakes for it;
  // without it the work is done as each wait begins.
  using time_point = std::chrono::steady_clock::time_point;
  int add_idle_work(std::function<void()> work, std::function<time_point()> due = nullptr);
  // The soonest time a registered work is due.
  time_point idle_due() const;
  int add_stop_reason(std::function<std::string()> reason);
  void remove(int registration);
  bool registered_nothing() const { return idle_work_.empty() && stop_reasons_.empty(); }

  // The front end's reason first, then any registered one; empty: go on.
  std::string stop_reason() const;
  // While the module waits: every registered idle work.
  void idle();
  // While the script runs Lua between requests.
  void while_lua();

 private:
  template <typename F>
  struct registered {
    int id;
    F call;
  };
  struct idle_work {
    std::function<void()> work;
    std::function<time_point()> due;
  };
  std::vector<registered<idle_work>> idle_work_;
  std::vector<registered<std::function<std::string()>>> stop_reasons_;
  int next_registration_ = 1;
};

}  // namespace zor::zorhost
