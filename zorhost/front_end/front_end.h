// What every front end (the terminal, a headless run, a browser session)
// gives a run: the one interface the host, the script and the input path
// talk to. The attachment (attachment.h) connects it for the length of a
// run; nothing else sets the host's hooks.
#pragma once

#include <cstdint>
#include <string>

#include "host.h"

namespace zor::zorhost {

class front_end {
 public:
  virtual ~front_end() = default;

  // WaitEvent on the real clock: up to `ms` for input, returning as soon as
  // some reaches the host's queues. Never called on the virtual clock.
  virtual void wait(uint32_t ms) = 0;
  // After each service the module makes: take in input for a polling
  // module, follow the screen and the module's reports.
  virtual void after_service(const host::service_view& call) = 0;
  // Nonempty once the run must stop (a signal, Ctrl-C, a time-out, the page
  // closed): the reason, checked after each request and while Lua runs.
  virtual std::string stop_reason() const = 0;
  // The signal unit: the module's EmitSignal, and a refusal of the input
  // path (a scan too long for a device message).
  virtual void signal() = 0;
  // Words for the operator that the panel itself cannot show (a refused
  // scan): on the status line for a while, on stderr when headless.
  virtual void status_words(const std::string& words) = 0;
  // A file of the data folder the module could not use, with the reason
  // (the module itself shows only a code).
  virtual void file_problem(const std::string& name, const std::string& reason) {
    status_words("cannot use " + name + ": " + reason);
  }
  // What the watchdog says when it stops a request that waited too long.
  virtual void watchdog(const std::string& what) { status_words(what); }
  // Called every few thousand Lua instructions while the script runs Lua
  // between requests, so that Ctrl-C stops even a loop that calls no module.
  virtual void while_lua() {}
  // The process is leaving through exit() (a script's os.exit()): give back
  // what the front end holds (the terminal's modes and screen). Called on
  // the main thread, at most once.
  virtual void give_back() {}
};

}  // namespace zor::zorhost
