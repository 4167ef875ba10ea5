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
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cwchar>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "bad_request_screen.h"
#include "charset.h"
#include "key_bindings.h"
#include "key_map_box.h"
#include "options.h"
#include "report_codes.h"
#include "scanner_fifo.h"
#include "screen_text.h"
#include "script.h"
#include "terminal_signals.h"
#include "wedge.h"

namespace zor::zorhost {
namespace {

using steady = std::chrono::steady_clock;

constexpr int FRAME_ROWS = host::SCREEN_ROWS + 2;
constexpr int FRAME_COLS = host::SCREEN_COLS + 2;
constexpr int STATUS_ROW = FRAME_ROWS;
constexpr int HELP_ROW = FRAME_ROWS + 1;
constexpr int MIN_ROWS = FRAME_ROWS + 2;
constexpr int MIN_COLS = FRAME_COLS;
constexpr int LAST_ROW = host::SCREEN_ROWS - 1;
constexpr size_t SCAN_LINE_MAX = 97;  // a device message's text
constexpr auto DRAW_INTERVAL = std::chrono::milliseconds(30);
// Often enough that Ctrl-C ends a busy script at once, seldom enough that
// a script's own work does not notice it.
constexpr auto LUA_INPUT_INTERVAL = std::chrono::milliseconds(50);
constexpr auto STOP_GRACE = std::chrono::seconds(3);

// ncurses' codes for the keys the binding table names.
term_key from_curses(int ch) {
  using enum term_key;
  switch (ch) {
    case '\r': case '\n': case KEY_ENTER: return enter;
    case 27: return esc;
    case '\t': return tab;
    case KEY_BTAB: return shift_tab;
    case KEY_UP: return up;
    case KEY_DOWN: return down;
    case KEY_LEFT: return left;
    case KEY_RIGHT: return right;
    case KEY_BACKSPACE: case 127: case 8: return backspace;
    case KEY_F(1): return f1;
    case KEY_F(2): return f2;
    case KEY_F(8): return f8;
    case KEY_F(10): return f10;
    case 3: return ctrl_c;  // raw mode: Ctrl-C, Ctrl-S and Ctrl-O arrive as characters
    case 11: return ctrl_k;
    case 12: return ctrl_l;
    case 15: return ctrl_o;
    case 19: return ctrl_s;
    default: return none;
  }
}

std::string clock_text(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &tm);
  return text;
}

class terminal {
 public:
  terminal(session& s, const options& o)
      : s_(s), h_(s.host), charset_(o.charset), bare_(o.bare) {
    // ncurses writes characters beyond ASCII in the terminal's own encoding;
    // the numbers Lua prints keep their C form (LC_NUMERIC stays).
    std::setlocale(LC_CTYPE, "");
    utf8_terminal_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    glyphs_for(charset_);
    if (o.scanner) fifo_.emplace(*o.scanner, SCAN_LINE_MAX);
    if (o.wedge) wedge_.emplace(*o.wedge);
    if (!std::getenv("ESCDELAY")) set_escdelay(25);
    keep_terminal_modes();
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
    catch_signals();
    invalidate();
  }

  ~terminal() {
    release_crash_signals();
    endwin();
    delscreen(set_term(nullptr));
  }

  // WaitEvent on the real clock: up to `ms` for input, returning as soon as
  // some arrives. 0 lets a millisecond pass, so key-wait loops do not spin.
  void wait(uint32_t ms) {
    // Poll loops wait with 0 many times a second: they are drawn at the
    // same pace as other services, not once a wait.
    if (ms > 0 || steady::now() - last_draw_ >= DRAW_INTERVAL) draw();
    if (h_.key_waiting() || h_.message_waiting()) return;
    const auto deadline = steady::now() + std::chrono::milliseconds(ms == 0 ? 1 : ms);
    for (;;) {
      // Rounded up: a part of a millisecond left must wait, not spin on poll(0).
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now());
      // In slices, so the status line's clock keeps going during long waits.
      if (pump(static_cast<int>(std::clamp<int64_t>(left.count(), 0, 500)))) return;
      if (steady::now() >= deadline) return;
      draw();  // a resize or the scanner line changed the picture
    }
  }

  // After each service: read input waiting for a polling module, and
  // follow the screen, at most every DRAW_INTERVAL.
  void after_service(const host::service_view& call) {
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
  void while_lua() {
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
          invalidate();
        } else {
          return;
        }
      }
    }
  }

  void ring() {
    beep();
    last_signal_ = std::time(nullptr);
  }

 private:
  void invalidate() {
    for (auto& c : shown_) c = -1;
    status_shown_.clear();
    bottom_shown_.clear();
    cursor_shown_ = -1;
    box_shown_.clear();
    layout_ = layout::unknown;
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
        invalidate();
      } else if (wedge_) {
        delivered |= take(wedge_->feed(ch, steady::now()));
      } else {
        delivered |= key(ch);
      }
    }
    if (wedge_) delivered |= take(wedge_->tick(steady::now()));
    if (fifo_) {
      // A line too long for a message is refused with the bell, not cut.
      fifo_->read_lines([this, &delivered](const scanner_fifo::line& l) {
        if (l.too_long) {
          beep();
        } else {
          s_.deliver_scan(0, l.text);
          delivered = true;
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
  // A scan too long for a message is refused with the bell, not cut.
  bool take(const std::vector<wedge::event>& events) {
    bool delivered = false;
    for (const auto& e : events) {
      switch (e.kind) {
        case wedge::event::typed: delivered |= key(e.key); break;
        case wedge::event::scan:
          // A UTF-8 terminal types a scan's letters beyond ASCII in UTF-8.
          s_.deliver_scan(0, utf8_terminal_ ? charset_.from_utf8(e.text) : e.text);
          delivered = true;
          break;
        case wedge::event::too_long: beep(); break;
      }
    }
    return delivered;
  }

  // The first stop signal tells the request in progress to stop (and ends
  // key waits with Cancel); a module that does not end in time is left.
  void check_stop() {
    if (!stop_signal()) return;
    if (!stopping_) {
      stopping_ = true;
      stop_at_ = steady::now();
      h_.request_stop();
      h_.push_key(ZOR_KEY_CANCEL);
    } else if (steady::now() - stop_at_ > STOP_GRACE) {
      endwin();
      std::cerr << "zorhost: " << stop_reason() << "; the module did not end its request\n";
      std::_Exit(128 + stop_signal());
    }
  }

  // One key from ncurses: the scanner line's, a binding's, or a character.
  bool key(int ch) {
    const term_key k = from_curses(ch);
    const key_binding* b = binding_for(k);
    if (b && b->action == key_action::quit) {
      note_interrupt();
      return false;
    }
    if (key_map_) {  // any key puts the panel back, and does nothing else
      key_map_ = false;
      invalidate();
      return false;
    }
    if (b && b->action == key_action::key_map) {
      key_map_ = true;
      return false;
    }
    if (scanning_) {
      scan_key(k, ch);
      return !scanning_ && scan_sent_;
    }
    if (b && b->action == key_action::scan_line) {
      scanning_ = true;
      scan_line_.clear();
      return false;
    }
    uint16_t code = 0;
    if (b) {
      code = b->code;
    } else if (ch >= 32 && ch < 127) {
      code = static_cast<uint16_t>(ch);
    }
    if (code == 0) return false;
    h_.push_key(code);
    return true;
  }

  void scan_key(term_key k, int ch) {
    scan_sent_ = false;
    switch (k) {
      case term_key::esc: scanning_ = false; break;
      case term_key::enter:
        s_.deliver_scan(0, scan_line_);
        scanning_ = false;
        scan_sent_ = true;
        break;
      case term_key::backspace:
        if (!scan_line_.empty()) scan_line_.pop_back();
        break;
      default:
        if (ch >= 32 && ch < 127 && scan_line_.size() < SCAN_LINE_MAX) scan_line_ += char(ch);
        break;
    }
  }

  // Framed where the terminal has room for the frame and the two lines;
  // else the panel alone from the top-left cell, the way a terminal of the
  // panel's own size shows it.
  enum class layout { unknown, framed, bare, too_small };
  layout layout_for(int rows, int cols) const {
    if (rows < host::SCREEN_ROWS || cols < host::SCREEN_COLS) return layout::too_small;
    if (bare_ || rows < MIN_ROWS || cols < MIN_COLS) return layout::bare;
    return layout::framed;
  }

  // Touches only what changed since the last picture; ncurses then sends
  // only those cells.
  void draw() {
    last_draw_ = steady::now();
    int rows, cols;
    getmaxyx(stdscr, rows, cols);
    const layout now = layout_for(rows, cols);
    if (now != layout_) {
      erase();
      invalidate();
      layout_ = now;
      if (now == layout::framed) box_frame();
      if (now == layout::too_small) {
        mvprintw(0, 0, "zorhost needs a %dx%d terminal", host::SCREEN_COLS, host::SCREEN_ROWS);
        mvprintw(1, 0, "this one is %dx%d", cols, rows);
        refresh();
      }
    }
    if (now == layout::too_small) return;
    const bool framed = now == layout::framed;
    const int top = framed ? 1 : 0, left = framed ? 1 : 0;
    // Without the two lines, the scanner line and the notes take the
    // panel's last row while they last.
    const std::string note = framed ? std::string() : bottom_note();
    if (key_map_) {
      draw_key_map(top, left);
    } else {
      draw_cells(top, left, note.empty() ? host::SCREEN_ROWS : LAST_ROW);
    }
    if (framed) {
      static const std::string wide_help = help_line(false), narrow_help = help_line(true);
      const bool narrow = static_cast<int>(wide_help.size()) >= cols;
      line(STATUS_ROW, status(narrow, cols), status_shown_, cols, A_REVERSE);
      const std::string& help = narrow ? narrow_help : wide_help;
      line(HELP_ROW, scanning_ ? "Scan: " + scan_line_ : help, bottom_shown_, cols, A_NORMAL);
    } else if (!note.empty() && !key_map_) {
      line(LAST_ROW, note, bottom_shown_, host::SCREEN_COLS, A_REVERSE);
    } else {
      bottom_shown_.clear();
    }
    place_cursor(top, left, framed ? HELP_ROW : LAST_ROW, framed ? cols : host::SCREEN_COLS);
    refresh();
  }

  void draw_cells(int top, int left, int rows) {
    for (int r = 0; r < host::SCREEN_ROWS; ++r) {
      for (int c = 0; c < host::SCREEN_COLS; ++c) {
        int& shown = shown_[static_cast<std::size_t>(r * host::SCREEN_COLS + c)];
        if (r >= rows) {  // under a note: drawn again when it goes
          shown = -1;
          continue;
        }
        const host::cell& cell = h_.at(r, c);
        const auto byte = static_cast<unsigned char>(cell.character);
        int look = (cell.attribute << 8) | byte;
        if (shown == look) continue;
        shown = look;
        const chtype a = attribute(cell);
        if (byte < 128) {
          mvaddch(r + top, c + left, static_cast<chtype>(display_char(cell.character)) | a);
        } else {
          const wchar_t text[2] = {glyphs_[byte], L'\0'};
          cchar_t wide{};
          setcchar(&wide, text, static_cast<attr_t>(a & ~A_COLOR),
                   static_cast<short>(PAIR_NUMBER(static_cast<int>(a))), nullptr);
          mvadd_wch(r + top, c + left, &wide);
        }
      }
    }
  }

  // Over the panel, whose cells are drawn again when it goes.
  void draw_key_map(int top, int left) {
    const auto rows = key_map_box(status(true, 2 * (host::SCREEN_COLS - 4)));
    box_shown_.resize(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (box_shown_[r] == rows[r]) continue;
      box_shown_[r] = rows[r];
      mvaddstr(static_cast<int>(r) + top, left, rows[r].c_str());
    }
    for (auto& c : shown_) c = -1;
  }

  // The character each byte above 127 is drawn as: its character in the
  // code page where the terminal's encoding has it, else '?'.
  void glyphs_for(const charset& cs) {
    for (int b = 128; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      wchar_t w = static_cast<wchar_t>(cs.code_point(byte));
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      if (std::wcrtomb(bytes, w, &state) == static_cast<std::size_t>(-1)) w = L'?';
      glyphs_[byte] = w;
    }
  }

  std::string bottom_note() const {
    if (scanning_) return "Scan: " + scan_line_;
    if (!ended_.empty()) return ended_;
    if (stopping_) return "stopping";
    return {};
  }

  // Plain characters, the same frame as --screen prints, in any terminal.
  void box_frame() {
    const std::string border = "+" + std::string(host::SCREEN_COLS, '-') + "+";
    mvaddstr(0, 0, border.c_str());
    mvaddstr(FRAME_ROWS - 1, 0, border.c_str());
    mvvline(1, 0, '|', host::SCREEN_ROWS);
    mvvline(1, FRAME_COLS - 1, '|', host::SCREEN_ROWS);
  }

  static chtype attribute(const host::cell& cell) {
    switch (cell.attribute) {
      case 1: return A_REVERSE;
      case 2: return has_colors() ? (COLOR_PAIR(1) | A_BOLD) : A_UNDERLINE;
      default: return A_NORMAL;
    }
  }

  // For the operator: a module's report in words while it waits for its
  // key, else the script's own words (zor.status), else the module; then the
  // clock. --debug adds the module's details. Narrow, the words are cut so
  // that the clock still fits.
  std::string status(bool narrow, int cols) const {
    std::string text = " ";
    if (!report_words_.empty()) {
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
    if (stopping_) text += " | stopping";
    if (!ended_.empty()) text += " | " + ended_;
    return text;
  }

  static void line(int row, std::string text, std::string& shown, int cols, chtype look) {
    text.resize(static_cast<size_t>(cols), ' ');
    if (text == shown) return;
    shown = text;
    attrset(static_cast<int>(look));
    mvaddnstr(row, 0, text.c_str(), cols - (row == HELP_ROW ? 1 : 0));  // keep off the last cell
    attrset(A_NORMAL);
  }

  void place_cursor(int top, int left, int scan_row, int cols) {
    if (key_map_) {
      curs_set(0);
      cursor_shown_ = -1;
      return;
    }
    if (scanning_) {
      curs_set(1);
      move(scan_row, std::min(cols - 1, static_cast<int>(6 + scan_line_.size())));
      cursor_shown_ = -1;
      return;
    }
    int shape = h_.cursor_shape() ? 1 : 0;
    if (shape != cursor_shown_) {
      curs_set(shape);
      cursor_shown_ = shape;
    }
    move(h_.cursor_row() + top, h_.cursor_col() + left);
  }

  session& s_;
  host::Host& h_;
  std::optional<scanner_fifo> fifo_;
  std::optional<wedge> wedge_;
  const charset charset_;
  bool utf8_terminal_ = false;
  std::array<wchar_t, 256> glyphs_{};
  std::array<int, host::SCREEN_ROWS * host::SCREEN_COLS> shown_{};
  std::string status_shown_, bottom_shown_;
  std::string report_words_;
  bool report_seen_ = false;
  int cursor_shown_ = -1;
  const bool bare_;
  layout layout_ = layout::unknown;
  bool key_map_ = false;
  std::vector<std::string> box_shown_;
  bool scanning_ = false, scan_sent_ = false;
  std::string scan_line_;
  bool stopping_ = false;
  steady::time_point stop_at_{}, last_draw_{}, last_lua_input_{};
  std::time_t last_signal_ = 0;
  std::string ended_;
};

}  // namespace

int run_terminal(const options& o) {
  host::Host host(host::clock_kind::real);
  session s(host);
  s.module_dir = o.module_dir;
  s.debug = o.debug;
  s.terminal_id = o.terminal_id;
  host.set_data_folder(o.data ? *o.data : std::filesystem::absolute(o.script).parent_path());

  std::optional<std::string> error;
  std::string stopped;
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
    host.on_wait = [&t](uint32_t ms) { t->wait(ms); };
    host.on_service = [&t](const host::service_view& call) { t->after_service(call); };
    host.on_signal = [&t] { t->ring(); };
    s.stop_reason = [] { return stop_reason(); };
    s.while_lua = [&t] { t->while_lua(); };
    {
      script sc(s);
      error = sc.run(o.script);
    }
    host.on_wait = nullptr;
    s.while_lua = nullptr;
    host.on_service = nullptr;
    host.on_signal = nullptr;
    stopped = stop_reason();
    if (!error && stopped.empty()) t->hold("script ended: any key leaves");
  }  // the terminal is restored here, before anything is printed

  std::cout << printed;
  if (o.screen) std::cout << screen_text(host);
  std::cout.flush();
  if (error) std::cerr << "zorhost: " << *error << "\n";
  if (!stopped.empty()) return 128 + stop_signal();
  return error ? EXIT_ERROR : 0;
}

}  // namespace zor::zorhost
