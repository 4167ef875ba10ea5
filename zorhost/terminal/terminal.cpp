// The terminal front end: the 40x25 screen in a frame, a status line and a
// help line, or the panel alone where only 40x25 cells are (Ctrl-K shows the
// keys and the status then); keys through the binding table, a scanner line,
// a scanner FIFO and a keyboard-wedge scanner, on the real clock. The
// terminal is given back as it was on every way out.
#include "host.h"
#include "zor/module.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "bad_request_screen.h"
#include "charset.h"
#include "front_end.h"
#include "input_path.h"
#include "key_bindings.h"
#include "options.h"
#include "report_codes.h"
#include "run_policy.h"
#include "scanner_fifo.h"
#include "screen_text.h"
#include "terminal_signals.h"
#include "terminal_view.h"
#include "wedge.h"

namespace zor::zorhost {
namespace {

// With standard output piped (scripts/demo.sh 2>&1 | tee log) ncurses cannot
// read the terminal's size from it and takes 80x24: the size of the terminal
// the keys come from is the one the panel is seen in.
void size_from_keyboard() {
  winsize size{};
  if (isatty(STDOUT_FILENO) || ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return;
  setenv("LINES", std::to_string(size.ws_row).c_str(), 0);
  setenv("COLUMNS", std::to_string(size.ws_col).c_str(), 0);
}

using steady = std::chrono::steady_clock;

// The bytes of a FIFO line or a wedge scan kept for the input path, which
// applies the room of a device message to them once they are the code
// page's: in UTF-8 one character may take four.
constexpr size_t SCAN_BYTES_MAX = 4 * ZOR_MESSAGE_TEXT_MAX;
constexpr auto DRAW_INTERVAL = std::chrono::milliseconds(30);
// Often enough that Ctrl-C ends a busy script at once, seldom enough that
// a script's own work does not notice it.
constexpr auto LUA_INPUT_INTERVAL = std::chrono::milliseconds(50);
constexpr auto WORDS_SHOWN = std::chrono::seconds(10);

// ncurses' codes for the keys the binding table names; the keys raw mode
// delivers as characters are the same from every terminal.
term_key from_curses(int ch) {
  using enum term_key;
  switch (ch) {
    case KEY_ENTER: return enter;
    case KEY_BTAB: return shift_tab;
    case KEY_UP: return up;
    case KEY_DOWN: return down;
    case KEY_LEFT: return left;
    case KEY_RIGHT: return right;
    case KEY_BACKSPACE: return backspace;
    case KEY_F(1): return f1;
    case KEY_F(2): return f2;
    case KEY_F(8): return f8;
    case KEY_F(10): return f10;
    default: return key_of_character(ch);
  }
}

std::string clock_text(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &tm);
  return text;
}

class terminal final : public front_end {
 public:
  terminal(session& s, const options& o)
      : s_(s), h_(s.host), charset_(o.charset) {
    // ncurses writes characters beyond ASCII in the terminal's own encoding;
    // the numbers Lua prints keep their C form (LC_NUMERIC stays).
    std::setlocale(LC_CTYPE, "");
    utf8_terminal_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (o.scanner) fifo_.emplace(*o.scanner, SCAN_BYTES_MAX);
    if (o.wedge) {
      wedge_rule rule = *o.wedge;
      if (utf8_terminal_) rule.max_length = SCAN_BYTES_MAX;
      wedge_.emplace(rule);
    }
    if (!std::getenv("ESCDELAY")) set_escdelay(25);
    keep_terminal_modes();
    size_from_keyboard();
    if (!newterm(nullptr, stdout, stdin)) throw std::runtime_error("cannot use this terminal");
    raw();  // Ctrl-C, Ctrl-S and Ctrl-O reach us as keys
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    if (has_colors()) {
      start_color();
      use_default_colors();
      init_pair(1, COLOR_CYAN, -1);
    }
    keep_reset_sequence();
    catch_stop_signals();
    catch_crash_signals();
    set_emergency_restore(restore_terminal_now);  // the stop watch's hard exit
    view_.emplace(h_, charset_, o.bare);
  }

  ~terminal() override { give_terminal_back(); }

  const charset& code_page() const { return charset_; }

  // WaitEvent on the real clock: up to `ms` for input, returning as soon as
  // some arrives. 0 lets a millisecond pass, so key-wait loops do not spin.
  void wait(uint32_t ms) override {
    // Poll loops wait with 0 many times a second: they are drawn at the
    // same pace as other services, not once a wait.
    if (ms > 0 || steady::now() - last_draw_ >= DRAW_INTERVAL) draw();
    // The host has returned at once for input the module has not yet been
    // told of; input still queued here was told of and left unread (a scan
    // while a help box waits for Enter): the wait waits, at no CPU cost.
    const auto deadline = steady::now() + std::chrono::milliseconds(ms == 0 ? 1 : ms);
    for (;;) {
      // Rounded up: a part of a millisecond left must wait, not spin on poll(0).
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now());
      // In slices, so the status line's clock keeps going during long waits.
      if (pump(static_cast<int>(std::clamp<int64_t>(left.count(), 0, 500)))) return;
      if (steady::now() >= deadline) return;
      // The host does the idle work as the wait begins only: a wait of
      // minutes (a field's time-out) would keep an outbox's rows waiting
      // until the operator typed.
      s_.idle();
      draw();  // a resize or the scanner line changed the picture
    }
  }

  // After each service: read input waiting for a polling module, and
  // follow the screen, at most every DRAW_INTERVAL.
  void after_service(const host::service_view& call) override {
    if (call.number == ZOR_YIELD_TO_HOST) {
      pump(1);
    } else if (call.number == ZOR_READ_KEY && call.result() == ZOR_NO_KEY) {
      pump(0);
    } else if (call.number == ZOR_READ_KEY) {
      report_words_.clear();  // the key that ends a report's wait
    }
    follow_report();
    if (steady::now() - last_draw_ >= DRAW_INTERVAL) draw();
  }

  // A module's report, as it appears, in words for the status line; the
  // words stay until the module reads the key that ends its wait.
  void follow_report() {
    const bool waiting = report_waiting(h_);
    if (waiting && !report_seen_) {
      if (auto report = read_bad_request(h_)) {
        const report_code* c = report->code.empty() ? nullptr : find_report_code(report->code);
        report_words_ = report->code.empty() ? APPEND_REPORT_MEANING
                                             : report->code + ": " + (c ? c->meaning : "an unknown report");
      }
    }
    report_seen_ = waiting;
  }

  // While the script runs Lua between requests: the keyboard is read every
  // LUA_INPUT_INTERVAL, so that Ctrl-C stops even a loop that never calls a
  // module and keys typed meanwhile (Esc too) wait for the next request.
  void while_lua() override {
    const auto now = steady::now();
    if (now - last_lua_input_ < LUA_INPUT_INTERVAL) return;
    last_lua_input_ = now;
    pump(0);
    if (now - last_draw_ >= DRAW_INTERVAL) draw();
  }

  // The script has ended: keep the last screen until a key.
  void hold(const std::string& note) {
    ended_ = note;
    for (;;) {
      draw();
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      poll(&fd, 1, 1000);
      if (stop_signal()) return;
      for (int ch; (ch = getch()) != ERR;) {
        if (ch == KEY_RESIZE) {
          view_->invalidate();
        } else {
          return;
        }
      }
    }
  }

  // Words the module cannot show (a file it could not use, a refused
  // scan) stay on the status line for a while.
  void status_words(const std::string& words) override {
    words_ = words;
    words_until_ = steady::now() + WORDS_SHOWN;
  }

  void signal() override {
    beep();
    last_signal_ = std::time(nullptr);
  }

  std::string stop_reason() const override { return signal_stop_words(); }

  // os.exit(): the terminal back, then what the script printed.
  void give_back() override {
    give_terminal_back();
    if (s_.print_buffer) std::cout << *s_.print_buffer << std::flush;
  }

 private:
  void give_terminal_back() {
    if (given_back_) return;
    given_back_ = true;
    release_crash_signals();
    set_emergency_restore(nullptr);
    endwin();
    delscreen(set_term(nullptr));
  }

  // Waits up to `ms` for terminal or FIFO input and takes in what came.
  // True when something reached the module's queues.
  bool pump(int ms) {
    check_stop();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {fifo_ ? fifo_->fd() : -1, POLLIN, 0}};
    poll(fds, fifo_ ? 2 : 1, wedge_ ? std::min(ms, until_wedge_deadline()) : ms);
    bool delivered = false;
    for (int ch; (ch = getch()) != ERR;) {
      if (ch == KEY_RESIZE) {
        view_->invalidate();
      } else if (wedge_) {
        delivered |= take(wedge_->feed(ch, steady::now()));
      } else {
        delivered |= key(ch);
      }
    }
    if (wedge_) delivered |= take(wedge_->tick(steady::now()));
    if (fifo_) {
      fifo_->read_lines([this, &delivered](const scanner_fifo::line& l) {
        if (l.too_long) {
          s_.input->refuse_too_long();
        } else {
          delivered |= s_.input->scan(l.text);
        }
      });
    }
    check_stop();
    return delivered || stop_signal();
  }

  // Milliseconds until the wedge ends the sequence it holds, rounded up.
  int until_wedge_deadline() const {
    const auto deadline = wedge_->deadline();
    if (deadline == wedge::time_point::max()) return 500;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 500));
  }

  // What the wedge handed on: keys as typed, a scan as one device message.
  bool take(const std::vector<wedge::event>& events) {
    bool delivered = false;
    for (const auto& e : events) {
      switch (e.kind) {
        case wedge::event::typed: delivered |= key(e.key); break;
        case wedge::event::scan:
          // A UTF-8 terminal types a scan's letters beyond ASCII in UTF-8.
          delivered |= s_.input->scan(e.text, utf8_terminal_ ? scan_text::utf8 : scan_text::code_page);
          break;
        case wedge::event::too_long: s_.input->refuse_too_long(); break;
      }
    }
    return delivered;
  }

  // The first stop signal tells the request in progress to stop (and ends
  // key waits with Cancel); the run policy ends a module that does not.
  void check_stop() {
    if (!stop_signal() || stop_.begun()) return;
    stop_.begin(h_, stop_reason(), 128 + stop_signal());
  }

  // One key from ncurses: the scanner line's, a binding's, or a character.
  bool key(int ch) {
    const term_key k = from_curses(ch);
    const std::optional<key_meaning> meaning = key_meaning_of(k, ch);
    const key_action action = meaning ? meaning->action : key_action::module_key;
    if (action == key_action::quit) {
      note_interrupt();
      return false;
    }
    if (key_map_) {  // any key puts the panel back, and does nothing else
      key_map_ = false;
      view_->invalidate();
      return false;
    }
    if (action == key_action::key_map) {
      key_map_ = true;
      return false;
    }
    if (scanning_) {
      scan_key(k, ch);
      return !scanning_ && scan_sent_;
    }
    if (action == key_action::scan_line) {
      scanning_ = true;
      scan_line_.clear();
      return false;
    }
    if (!meaning) return false;
    h_.push_key(meaning->code);
    return true;
  }

  void scan_key(term_key k, int ch) {
    scan_sent_ = false;
    switch (k) {
      case term_key::esc: scanning_ = false; break;
      case term_key::enter:
        scan_sent_ = s_.input->scan(scan_line_, scan_text::code_page);
        scanning_ = false;
        break;
      case term_key::backspace:
        if (!scan_line_.empty()) scan_line_.pop_back();
        break;
      default:
        if (ch >= 32 && ch < 127 && scan_line_.size() < ZOR_MESSAGE_TEXT_MAX) scan_line_ += char(ch);
        break;
    }
  }

  // Touches only what changed since the last picture; ncurses then sends
  // only those cells.
  void draw() {
    last_draw_ = steady::now();
    view_state v;
    v.key_map = key_map_;
    v.scanning = scanning_;
    v.scan_line = scan_line_;
    v.note = !ended_.empty() ? ended_ : stop_.begun() ? "stopping" : "";
    view_->draw(v, [this](bool narrow, int cols) { return status(narrow, cols); });
  }

  // For the operator: a module's report in words while it waits for its
  // key, else the script's own words (zor.status), else the module; then the
  // clock. --debug adds the module's details. Narrow, the words are cut so
  // that the clock still fits.
  std::string status(bool narrow, int cols) const {
    std::string text = " ";
    // The file the module could not use names the cause of the report that
    // usually follows, so it goes first while it is new.
    if (!words_.empty() && steady::now() < words_until_) {
      text += words_;
    } else if (!report_words_.empty()) {
      text += report_words_;
    } else if (!s_.status_text.empty()) {
      text += s_.status_text;
    } else {
      text += s_.active_module.empty() ? std::string("no module") : s_.active_module;
    }
    if (s_.debug) {
      text += (narrow ? " | mode " : " | message mode ") + std::to_string(h_.message_mode()) +
              " | signal " + (last_signal_ ? clock_text(last_signal_) : std::string("-"));
    }
    // The clock stays in sight however long the words are.
    const std::string clock = " | " + clock_text(std::time(nullptr));
    const size_t room = static_cast<size_t>(cols);
    if (text.size() + clock.size() > room && room > clock.size()) text.resize(room - clock.size());
    text += clock;
    if (stop_.begun()) text += " | stopping";
    if (!ended_.empty()) text += " | " + ended_;
    return text;
  }

  session& s_;
  host::Host& h_;
  std::optional<scanner_fifo> fifo_;
  std::optional<wedge> wedge_;
  const charset charset_;
  bool utf8_terminal_ = false;
  std::optional<terminal_view> view_;  // once ncurses has the terminal
  std::string report_words_;
  std::string words_;
  steady::time_point words_until_{};
  bool report_seen_ = false;
  bool key_map_ = false;
  bool scanning_ = false, scan_sent_ = false;
  std::string scan_line_;
  run_stop stop_;
  steady::time_point last_draw_{}, last_lua_input_{};
  std::time_t last_signal_ = 0;
  std::string ended_;
  bool given_back_ = false;
};

}  // namespace

int run_terminal(const options& o) {
  host::Host host(host::clock_kind::real);
  session s(host);
  prepare_session(s, o);

  run_result r;
  std::string printed;
  s.print_buffer = &printed;  // print would write over the panel screen
  {
    std::optional<terminal> t;
    try {
      t.emplace(s, o);
    } catch (const std::exception& e) {
      std::cerr << "zorhost: " << e.what() << "\n";
      return EXIT_ERROR;
    }
    r = run_script(s, *t, t->code_page(), o.script);
    if (!r.error && r.stopped.empty()) t->hold("script ended: any key leaves");
  }  // the terminal is restored here, before anything is printed

  std::cout << printed;
  if (o.screen) std::cout << screen_text(host);
  std::cout.flush();
  if (r.error) std::cerr << "zorhost: " << *r.error << "\n";
  return exit_status(r);
}

}  // namespace zor::zorhost
