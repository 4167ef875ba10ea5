// zorhost's command line, as the two front ends receive it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "scan_elements.h"
#include "wedge.h"

namespace zor::zorhost {

// zorhost serve: the browser terminal's server (see docs/browser-terminal.md).
struct serve_options {
  std::string listen = "127.0.0.1:8080";          // ADDR:PORT, or PORT alone
  std::optional<std::filesystem::path> token;     // required off the loopback
  int max_sessions = 64;
  double idle_seconds = 0;                        // 0: the script's own time-outs only
  // How long a session whose script ended with rows of its outboxes waiting
  // goes on sending them (serve_courier.h); 0: they wait for its browser.
  // An hour by default: long enough for a store's restart or a network's
  // repair, short enough that a store gone for good leaves no process
  // behind, and the rows are kept either way.
  double deliver_seconds = 3600;
  std::vector<std::string> hosts;                 // names browsers may ask for, beside the loopback's
  std::optional<std::string> metrics;             // ADDR:PORT or PORT of GET /metrics
};

struct options {
  std::filesystem::path script;
  bool headless = false;
  std::optional<std::filesystem::path> events;    // headless operator input
  bool screen = false;                            // print the final screen
  bool debug = false;                             // terminal: the module's details on the status line
  std::optional<std::filesystem::path> scanner;   // a FIFO of scanner lines
  std::optional<wedge_rule> wedge;                // a keyboard-wedge scanner
  ScanFormat scan_format = ScanFormat::automatic; // which scans are split into their elements
  bool bare = false;                              // the panel alone, however large the terminal
  std::string charset = "CP437";                  // the code page of the screen's bytes above 127
  std::optional<std::filesystem::path> data;      // the data folder
  std::optional<std::filesystem::path> module_dir;  // searched first for modules loaded by name
  double watchdog_seconds = 600;                  // headless: virtual seconds without input
  double timeout_seconds = 300;                   // headless: real seconds for the run, 0 none
  std::optional<std::filesystem::path> log;        // --log: zor.log's file
  std::optional<host::civil_time> clock;          // --clock: the date and time the run starts at
  bool no_links_outside = false;                  // refuse links that leave the data folder
  std::string terminal_id;                        // the terminal's id in the stores
  bool serve = false;                             // zorhost serve
  serve_options web;
};

// Exit statuses.
inline constexpr int EXIT_EXPECTATION = 1;  // the run ended, but an expectation or input failed
inline constexpr int EXIT_ERROR = 2;        // script error, module, events file or options

int run_headless(const options& o);
int run_terminal(const options& o);
int run_serve(const options& o);

}  // namespace zor::zorhost
