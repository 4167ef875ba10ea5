// What the host script and the front end (terminal or headless) share during
// one run of zorhost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host.h"

namespace zor::zorhost {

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
  void deliver_scan(int8_t kind, const std::string& text) {
    if (scan_variable) {
      host.set_variable(*scan_variable, host.variable(*scan_variable) + text);
    } else {
      host.push_message(kind, text);
    }
  }

  // Set in the terminal: the script's print output is kept here and shown
  // once the terminal is given back.
  std::string* print_buffer = nullptr;

  // Nonempty once the front end must end the script (a signal, Ctrl-C, the
  // watchdog): the reason, checked after each request and while Lua runs.
  std::function<std::string()> stop_reason = [] { return std::string(); };
  // Called often while the script runs Lua between requests (every few
  // thousand Lua instructions), so that the front end can take in the
  // keyboard and notice Ctrl-C even in a loop that never calls a module.
  std::function<void()> while_lua;
};

}  // namespace zor::zorhost
