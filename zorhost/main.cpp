// zorhost SCRIPT.lua [options]: runs a host script with the modules it
// loads, in the terminal (the 40x25 screen, the keyboard and a scanner) or
// headless on a virtual clock with operator input from an events file.
// zorhost serve SCRIPT.lua: the same script for browsers, one process each.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "check/check_command.h"
#include "new_command.h"
#include "charset.h"
#include "events.h"
#include "key_bindings.h"
#include "module_library.h"
#include "options.h"
#include "script.h"
#include "script_stores.h"

// Turns the command line into one options value and hands it to a single runner, whose return
// value becomes the exit status. The words check and new leave at once, with their own arguments;
// serve only sets a flag and is cut out, so that one parser covers the server, the terminal and
// headless runs. Validators judge the text while it is parsed; the code after the parse converts
// it, relying on their verdict, and then refuses options that don't fit the chosen kind of run.
int main(int argc, char** argv) {
  using namespace zor::zorhost;
  // The command's own word takes the program name's place: "zorhost check data" reaches run_check
  // as argc 2 with "check" and "data".
  if (argc > 1 && std::string_view(argv[1]) == "check") return run_check(argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "new") return run_new(argc - 1, argv + 1);
  options o;
  // The parser writes into these by reference, so they must live until app.parse returns. One that
  // is still empty afterwards counts as not given, and the matching field of o keeps its default.
  std::string events, scanner, data, module_dir, wedge, token, clock, log, scan_format;
  // "serve" before the script makes the browser terminal's server.
  if (argc > 1 && std::string_view(argv[1]) == "serve") {
    o.serve = true;
    // Moves the program name over "serve" and steps past the old first slot: "zorhost serve s.lua
    // --idle 60" (argc 5) becomes "zorhost s.lua --idle 60" (argc 4). Only the first argument is
    // looked at, so in "zorhost --debug serve" the word is taken as the script.
    argv[1] = argv[0];
    --argc;
    ++argv;
  }

  CLI::App app("zorhost: runs a host script with the zorpanel modules\n"
               "  zorhost SCRIPT.lua [options]        in this terminal, or headless\n"
               "  zorhost serve SCRIPT.lua [options]  for browsers (--listen and below)",
               "zorhost");
  // The key, script, store, event and module texts come from functions, while the exit statuses
  // are written out by hand and must be kept in step with what the runs return.
  app.footer(std::string("\nzorhost check [FOLDER | FILE] checks a data folder; see zorhost check --help.\n"
                         "zorhost new DIR makes a starter data folder; see zorhost new --help.\n"
                         "\nKeys in the terminal:\n") + key_map_text() + "\n" + script_api_text() +
             stores_api_text() + "\n" + events_format_text() + "\n" + module_search_text() +
             "\nExit status: 0 the script ended and every expectation held; 1 an expectation\n"
             "failed or operator input was left; 2 a script, module, events or option error.\n");
  // The two literals are joined by the compiler, so ZOR_VERSION has to be a string literal itself.
  app.set_version_flag("--version", "zorhost " ZOR_VERSION);
  app.add_option("script", o.script, "the host script (Lua)")->required();
  app.add_flag("--headless", o.headless,
               "virtual clock, no terminal (the default when standard input is not a terminal)");
  app.add_option("--events", events, "headless operator input: an events file");
  app.add_flag("--screen", o.screen, "print the final screen when the run ends");
  app.add_flag("--debug", o.debug,
               "terminal: the status line also shows the module, its message mode and the last signal");
  app.add_flag("--bare", o.bare,
               "the panel alone from the terminal's top-left cell, without frame, status or help "
               "line (Ctrl-K shows the keys and the status); a terminal under 42x29 gets it anyway");
  app.add_option("--charset", o.charset,
                 "the code page the panel's bytes above 127 are drawn in (default CP437; any code "
                 "page of one byte a character that iconv knows, as iconv -l lists them)")
      ->type_name("NAME")
      ->check([](const std::string& name) {
        // The object is built only to see whether the constructor throws. CLI11 takes an empty
        // string from a check as success and anything else as the error to show.
        try {
          charset{name};
          return std::string();
        } catch (const std::invalid_argument& e) {
          return std::string(e.what());
        }
      });
  app.add_option("--scanner", scanner, "a FIFO: each line written to it is one device message");
  app.add_option("--wedge", wedge,
                 "a keyboard-wedge scanner: characters less than 200 ms apart between PREFIX and "
                 "SUFFIX (without one, up to a pause) are one device message; slower, they stay "
                 "typed keys; e.g. ^B,^M or STX,ETX")
      ->type_name("PREFIX[,SUFFIX]")
      ->check([](const std::string& text) {
        // The parsed value is dropped here; the same text is parsed again after the command line
        // is accepted, and can then no longer be malformed.
        try {
          parse_wedge(text);
          return std::string();
        } catch (const std::invalid_argument& e) {
          return std::string(e.what());
        }
      });
  app.add_option("--scan-format", scan_format,
                 "which scans are split into one device message per element: auto (those with a "
                 "GS1 symbology identifier or a 15434 header), gs1 (also any scan without an "
                 "identifier), 15434 (envelopes only), plain (none); default auto")
      ->type_name("auto|gs1|15434|plain")
      ->check([](const std::string& name) {
        return scan_format_named(name) ? std::string()
                                       : "\"" + name + "\" is none of auto, gs1, 15434, plain";
      });
  app.add_option("--data", data,
                 "the data folder (default: the script's folder); symbolic links in it are "
                 "followed, also to files outside it");
  app.add_flag("--no-links-outside", o.no_links_outside,
               "refuse a symbolic link in the data folder that resolves to a file outside it");
  app.add_option("--module-dir", module_dir, "a folder searched first for modules loaded by name");
  // Zero is refused because this bound is what ends a headless run that waits for input;
  // run_headless turns the seconds into milliseconds, 600 into 600000.
  app.add_option("--watchdog", o.watchdog_seconds,
                 "headless: virtual seconds a request may wait without input (default 600)")
      ->check(CLI::PositiveNumber);
  app.add_option("--timeout", o.timeout_seconds,
                 "headless: real seconds the whole run may take, Lua loops included "
                 "(default 300; 0: no limit)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--log", log,
                 "the file zor.log appends the script's words for the developer to (default: "
                 "standard error when headless, else none)");
  app.add_option("--clock", clock,
                 "the date and time the clock starts at, \"YYYY-MM-DD HH:MM:SS\" (headless: default "
                 "2000-01-01 00:00:00; terminal: the local time)")
      ->check([](const std::string& text) {
        return read_clock(text) ? std::string() : "give the date and time as \"YYYY-MM-DD HH:MM:SS\"";
      });
  app.add_option("--terminal-id", o.terminal_id,
                 "this terminal's id (default: ZOR_TERMINAL_ID, else the host name; serve: the "
                 "first part of each session's id)");
  // The pointers to the serve options are kept, since after the parse they tell whether the user
  // gave the option at all. The app owns them.
  auto* listen = app.add_option("--listen", o.web.listen,
                                "serve: ADDR:PORT or PORT (default 127.0.0.1:8080)");
  // The argument is the name of the file, so the secret itself doesn't appear on the command line.
  auto* token_option = app.add_option(
      "--token", token, "serve: a file holding the secret browsers must give (needed off 127.0.0.1)");
  auto* max_sessions = app.add_option("--max-sessions", o.web.max_sessions,
                                      "serve: browser sessions at once (default 64)")
                           ->check(CLI::Range(1, 1000));
  auto* host_names = app.add_option(
      "--host", o.web.hosts,
      "serve: a name browsers reach this server by (a proxy's), beside the loopback's and the "
      "machine's; repeatable");
  auto* metrics = app.add_option("--metrics", o.web.metrics,
                                 "serve: ADDR:PORT or PORT (on 127.0.0.1) answering GET /metrics "
                                 "for Prometheus; with --token it asks the token too");
  auto* idle = app.add_option("--idle", o.web.idle_seconds,
                              "serve: end a session after this many seconds without a key")
                   ->check(CLI::PositiveNumber);
  // Unlike --idle, this accepts 0, which has a meaning of its own.
  auto* deliver_for = app.add_option(
      "--deliver-for", o.web.deliver_seconds,
      "serve: seconds a session whose browser went away goes on sending the rows waiting in its "
      "outbox (default 3600; 0: they wait for the browser)")
                          ->check(CLI::NonNegativeNumber);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as ParseErrors too, with status 0. exit() prints the
    // help, the version or the error; its various nonzero codes are folded into EXIT_ERROR.
    int status = app.exit(e);
    return status == 0 ? 0 : EXIT_ERROR;
  }

  if (!o.serve) {
    // Counts how often each option was given instead of comparing values, so "--max-sessions 64"
    // without serve is refused although 64 is the default.
    for (const auto* serve_only : {listen, token_option, max_sessions, idle, host_names, deliver_for,
                                   metrics}) {
      if (serve_only->count() > 0) {
        std::cerr << "zorhost: " << serve_only->get_name() << " is for zorhost serve\n";
        return EXIT_ERROR;
      }
    }
  }
  if (!token.empty()) o.web.token = token;
  if (!clock.empty()) o.clock = read_clock(clock);
  if (!log.empty()) {
    // Told now, not when the first zor.log finds it cannot write.
    std::FILE* f = std::fopen(log.c_str(), "a");
    if (f == nullptr) {
      std::cerr << "zorhost: --log " << log << ": " << std::strerror(errno) << "\n";
      return EXIT_ERROR;
    }
    // Opening for append creates a missing file and leaves existing lines alone. The handle was
    // only the test; the path is what is kept.
    std::fclose(f);
    // Made absolute against the folder the program was started in, so a later change of working
    // directory can't redirect it. The data and module folders are treated likewise.
    o.log = std::filesystem::absolute(log);
  }
  if (!events.empty()) o.events = events;
  if (!scanner.empty()) o.scanner = scanner;
  if (!wedge.empty()) o.wedge = parse_wedge(wedge);
  // Dereferencing is sound because the option's check let through only names that
  // scan_format_named knows.
  if (!scan_format.empty()) o.scan_format = *scan_format_named(scan_format);
  if (!data.empty()) o.data = std::filesystem::absolute(data);
  if (!module_dir.empty()) o.module_dir = std::filesystem::absolute(module_dir);
  // Decided before standard input is looked at, so a server started without a terminal isn't
  // turned into a headless run.
  if (o.serve) {
    if (o.headless || o.events || o.scanner) {
      std::cerr << "zorhost: serve takes its input from the browsers (no --headless, --events or "
                   "--scanner)\n";
      return EXIT_ERROR;
    }
    return run_serve(o);
  }
  // Has to come before the checks below: "zorhost s.lua --events e.txt < /dev/null" is accepted
  // without --headless, while --scanner in the same place is refused.
  if (!isatty(STDIN_FILENO)) o.headless = true;
  if (o.headless && o.scanner) {
    std::cerr << "zorhost: --scanner needs the terminal; headless runs take scans from --events\n";
    return EXIT_ERROR;
  }
  if (o.headless && o.wedge) {
    std::cerr << "zorhost: --wedge needs the terminal; headless runs take scans from --events\n";
    return EXIT_ERROR;
  }
  // Reached only with a terminal on standard input and no --headless; the events file is refused
  // here instead of being silently ignored.
  if (!o.headless && o.events) {
    std::cerr << "zorhost: --events is for headless runs (add --headless)\n";
    return EXIT_ERROR;
  }
  return o.headless ? run_headless(o) : run_terminal(o);
}
