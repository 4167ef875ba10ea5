#include "serve_session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <iostream>
#include <string>
#include <string_view>

#include "charset.h"
#include "host.h"
#include "key_bindings.h"
#include "script.h"
#include "serve_screen_update.h"
#include "wedge.h"

namespace zor::zorhost {
namespace {

using steady = std::chrono::steady_clock;

constexpr auto DRAW_INTERVAL = std::chrono::milliseconds(30);
// A module that does not end its request this long after the stop is left:
// the browser is gone, and its slot is wanted.
constexpr auto STOP_GRACE = std::chrono::milliseconds(700);
// The last picture and the reason wait this long for room in the channel.
constexpr int FINAL_SEND_MS = 2000;
constexpr std::size_t PACKET_MAX = 4096;
constexpr auto NETWORK_MARGIN = std::chrono::milliseconds(250);
// Named keys go through the wedge as keys no scanner sends: above 255.
constexpr int NAMED_KEY = 256;

volatile std::sig_atomic_t g_signal = 0;
extern "C" void note_session_signal(int sig) { g_signal = sig; }

// The browser's keys that are characters on a terminal's line: control
// characters as a terminal in raw mode sends them.
term_key control_key(uint32_t code) {
  using enum term_key;
  switch (code) {
    case '\r': case '\n': return enter;
    case 27: return esc;
    case '\t': return tab;
    case 8: case 127: return backspace;
    case ' ': return space;
    case 3: return ctrl_c;
    case 12: return ctrl_l;
    case 15: return ctrl_o;
    case 19: return ctrl_s;
    default: return none;
  }
}

class web_terminal {
 public:
  web_terminal(session& s, int channel, const options& o)
      : s_(s), h_(s.host), channel_(channel), charset_(o.charset),
        idle_(std::chrono::duration<double>(o.web.idle_seconds)) {
    if (o.wedge) wedge_.emplace(*o.wedge);
    struct sigaction sa {};
    sa.sa_handler = note_session_signal;  // no SA_RESTART: poll wakes up
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    last_input_ = steady::now();
    send('t', "I" + terminal_id(s), true);
    // The characters the cells' bytes stand for, so the page draws them.
    std::string characters;
    for (int byte = 0; byte < 256; ++byte) characters += charset_.utf8(static_cast<unsigned char>(byte));
    send('t', "T" + characters, true);
  }

  // WaitEvent on the real clock: up to `ms` for the page's input, returning
  // as soon as some arrives. 0 lets a millisecond pass, so key-wait loops do
  // not spin.
  void wait(uint32_t ms) {
    if (ms > 0 || steady::now() - last_draw_ >= DRAW_INTERVAL) draw(false);
    if (h_.key_waiting() || h_.message_waiting()) return;
    const auto deadline = steady::now() + std::chrono::milliseconds(ms == 0 ? 1 : ms);
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now());
      // In slices, so an update the channel had no room for goes out soon.
      if (pump(static_cast<int>(std::clamp<int64_t>(left.count(), 0, 200)))) return;
      if (steady::now() >= deadline) return;
      draw(false);
    }
  }

  // After each service: input for a polling module, and the screen at most
  // every DRAW_INTERVAL.
  void after_service(const host::service_view& call) {
    if (call.number == ZOR_YIELD_TO_HOST) {
      pump(1);
    } else if (call.number == ZOR_READ_KEY && call.result() == ZOR_NO_KEY) {
      pump(0);
    }
    if (steady::now() - last_draw_ >= DRAW_INTERVAL) draw(false);
  }

  void ring() { signalled_ = true; }

  std::string stop_reason() const { return stopping_ ? reason_ : std::string(); }

  // The script has ended: the last picture and why, for the page to keep.
  void finish(const std::string& note) {
    if (channel_closed_) return;
    draw(true);
    send('t', "E" + note, true);
  }

 private:
  // Waits up to `ms` for the page's input and takes in what came. True when
  // something reached the module's queues.
  bool pump(int ms) {
    check_stop();
    bool delivered = false;
    if (channel_closed_) {
      if (ms > 0) poll(nullptr, 0, ms);
    } else {
      pollfd fd{channel_, POLLIN, 0};
      poll(&fd, 1, wedge_ ? std::min(ms, until_wedge_deadline()) : ms);
      char packet[PACKET_MAX];
      for (;;) {
        ssize_t n = recv(channel_, packet, sizeof packet, MSG_DONTWAIT);
        if (n > 0) {
          last_input_ = steady::now();
          delivered |= take(std::string_view(packet, static_cast<std::size_t>(n)));
          continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          channel_closed_ = true;
          begin_stop("the browser closed the connection");
        }
        break;
      }
    }
    if (wedge_) delivered |= handed_on(wedge_->tick(wedge_now()));
    if (g_signal) begin_stop(g_signal == SIGTERM ? "stopped by SIGTERM" : "stopped by a signal");
    if (idle_.count() > 0 && steady::now() - last_input_ > idle_) {
      char reason[64];
      std::snprintf(reason, sizeof reason, "no key for %g seconds", idle_.count());
      begin_stop(reason);
    }
    check_stop();
    return delivered || stopping_;
  }

  // One message of the page.
  bool take(std::string_view packet) {
    const char what = packet.front();
    packet.remove_prefix(1);
    if (what == 'S') {
      // A scan too long for a device message is refused with the signal,
      // as the terminal's scanner FIFO and wedge do, not cut.
      std::string scan = charset_.from_utf8(packet);
      if (scan.size() > ZOR_MESSAGE_TEXT_MAX) {
        signalled_ = true;
        return false;
      }
      s_.deliver_scan(0, scan);
      return true;
    }
    if (what != 'C' && what != 'K') return false;
    // The page's clock, then the key.
    const std::size_t space = packet.find(' ');
    if (space == std::string_view::npos) return false;
    int64_t page_ms = 0;
    std::string_view clock = packet.substr(0, space), key = packet.substr(space + 1);
    if (!whole_number(clock, page_ms)) return false;
    int code = 0;
    if (what == 'K') {
      auto named = term_key_named(key);
      if (!named) return false;
      code = NAMED_KEY + static_cast<int>(*named);
    } else {
      uint32_t character = 0;
      if (!whole_number(key, character) || character > 0x10FFFF) return false;
      code = character < 128 ? static_cast<int>(character) : code_page_byte(character);
    }
    if (!wedge_) return typed(code);
    return handed_on(wedge_->feed(code, on_our_clock(page_ms)));
  }

  // A character beyond ASCII as the code page's byte; one it lacks is '?',
  // as in a scan from the scan field.
  int code_page_byte(uint32_t character) const {
    std::string utf8;
    if (character < 0x800) {
      utf8 = {static_cast<char>(0xC0 | (character >> 6)), static_cast<char>(0x80 | (character & 0x3F))};
    } else if (character < 0x10000) {
      utf8 = {static_cast<char>(0xE0 | (character >> 12)),
              static_cast<char>(0x80 | ((character >> 6) & 0x3F)),
              static_cast<char>(0x80 | (character & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xF0 | (character >> 18)),
              static_cast<char>(0x80 | ((character >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((character >> 6) & 0x3F)),
              static_cast<char>(0x80 | (character & 0x3F))};
    }
    const std::string byte = charset_.from_utf8(utf8);
    return byte.size() == 1 ? static_cast<unsigned char>(byte[0]) : '?';
  }

  template <typename Number>
  static bool whole_number(std::string_view text, Number& n) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    return error == std::errc() && end == text.data() + text.size();
  }

  // A key's time on the page's clock, on ours: the page's time plus the
  // smallest difference seen yet, which is the quickest delivery. So the
  // wedge judges a scanner's pace as the device typed, whatever the network
  // did to the keys on their way.
  steady::time_point on_our_clock(int64_t page_ms) {
    const steady::time_point page_time{std::chrono::milliseconds(page_ms)};
    const steady::duration offset = steady::now() - page_time;
    if (!clock_offset_ || offset < *clock_offset_) clock_offset_ = offset;
    return page_time + *clock_offset_;
  }

  // The wedge's clock runs behind ours by what the network may add to a
  // scan's later characters, so a scan delivered late still arrives whole.
  steady::time_point wedge_now() const { return steady::now() - NETWORK_MARGIN; }

  int until_wedge_deadline() const {
    const auto deadline = wedge_->deadline();
    if (deadline == wedge::time_point::max()) return 200;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - wedge_now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 200));
  }

  // What the wedge handed on: keys as typed, a scan as one device message;
  // a scan too long for a message is refused with the signal, not cut.
  bool handed_on(const std::vector<wedge::event>& events) {
    bool delivered = false;
    for (const auto& e : events) {
      switch (e.kind) {
        case wedge::event::typed: delivered |= typed(e.key); break;
        case wedge::event::scan:
          s_.deliver_scan(0, e.text);
          delivered = true;
          break;
        case wedge::event::too_long: signalled_ = true; break;
      }
    }
    return delivered;
  }

  // A key as typed: a printable character, a control character as a
  // terminal sends it, or a named key.
  bool typed(int code) {
    if (code > ' ' && code < 127) {
      h_.push_key(static_cast<uint16_t>(code));
      return true;
    }
    term_key key = code >= NAMED_KEY ? static_cast<term_key>(code - NAMED_KEY)
                                     : control_key(static_cast<uint32_t>(code));
    // The scanner line is the terminal's (the page has its scan field), and
    // a browser session is ended by closing its page.
    const key_binding* b = binding_for(key);
    if (!b || b->action != key_action::module_key) return false;
    h_.push_key(b->code);
    return true;
  }

  void begin_stop(const std::string& reason) {
    if (stopping_) return;
    stopping_ = true;
    reason_ = reason;
    stop_at_ = steady::now();
    h_.request_stop();
    h_.push_key(ZOR_KEY_CANCEL);
  }

  void check_stop() {
    if (stopping_ && steady::now() - stop_at_ > STOP_GRACE) {
      std::cerr << "zorhost: " << s_.terminal_id << ": " << reason_
                << "; the module did not end its request\n";
      std::_Exit(EXIT_ERROR);
    }
  }

  // The cells that changed since the page's picture; when the channel has
  // no room the picture stays as it was, and the next update brings all.
  void draw(bool wait_for_room) {
    last_draw_ = steady::now();
    if (channel_closed_) return;
    if (s_.status_text != status_shown_ && send('t', "M" + s_.status_text, wait_for_room)) {
      status_shown_ = s_.status_text;
    }
    page_picture next = shown_;
    std::string update = screen_update(h_, next, signalled_);
    if (update.empty()) return;
    if (send('b', update, wait_for_room)) {
      shown_ = next;
      signalled_ = false;
    }
  }

  bool send(char kind, const std::string& payload, bool wait_for_room) {
    std::string packet = kind + payload;
    for (int tries = 0;; ++tries) {
      if (::send(channel_, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
        return true;
      }
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_for_room || tries > 0) return false;
      pollfd fd{channel_, POLLOUT, 0};
      poll(&fd, 1, FINAL_SEND_MS);
    }
  }

  session& s_;
  host::Host& h_;
  int channel_;
  const charset charset_;
  std::chrono::duration<double> idle_;
  std::optional<wedge> wedge_;
  std::optional<steady::duration> clock_offset_;
  page_picture shown_;
  std::string status_shown_;  // the script's status words (zor.status) the page shows
  bool signalled_ = false;
  bool channel_closed_ = false;
  bool stopping_ = false;
  std::string reason_;
  steady::time_point stop_at_{}, last_draw_{}, last_input_{};
};

}  // namespace

int run_web_session(const options& o, int channel) {
  host::Host host(host::clock_kind::real);
  session s(host);
  s.module_dir = o.module_dir;
  s.terminal_id = o.terminal_id;
  host.set_data_folder(o.data ? *o.data : std::filesystem::absolute(o.script).parent_path());

  std::string printed;
  s.print_buffer = &printed;  // the server's log, once the session ends
  web_terminal t(s, channel, o);
  host.on_wait = [&t](uint32_t ms) { t.wait(ms); };
  host.on_service = [&t](const host::service_view& call) { t.after_service(call); };
  host.on_signal = [&t] { t.ring(); };
  s.stop_reason = [&t] { return t.stop_reason(); };
  std::optional<std::string> error;
  {
    script sc(s);
    error = sc.run(o.script);
  }
  host.on_wait = nullptr;
  host.on_service = nullptr;
  host.on_signal = nullptr;

  const std::string stopped = t.stop_reason();
  // The page is told that the script stopped, not where: paths and lines
  // are for the server's log.
  t.finish(!stopped.empty() ? stopped : error ? "the script stopped with an error" : "the script ended");
  for (std::size_t start = 0; start < printed.size();) {
    std::size_t end = printed.find('\n', start);
    if (end == std::string::npos) end = printed.size();
    std::cout << s.terminal_id << ": " << printed.substr(start, end - start) << "\n";
    start = end + 1;
  }
  std::cout.flush();
  if (error && stopped.empty()) {
    std::cerr << "zorhost: " << s.terminal_id << ": " << *error << "\n";
    return EXIT_ERROR;
  }
  return 0;
}

}  // namespace zor::zorhost
