#include "serve_session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <iostream>
#include <string>
#include <string_view>

#include "charset.h"
#include "front_end.h"
#include "host.h"
#include "input_path.h"
#include "key_bindings.h"
#include "options.h"
#include "run_policy.h"
#include "script.h"
#include "serve_courier.h"
#include "serve_screen_update.h"
#include "wedge.h"

namespace zor::zorhost {
namespace {

using steady = std::chrono::steady_clock;

constexpr auto DRAW_INTERVAL = std::chrono::milliseconds(30);
// Words the page's status line shows in place of the script's for a while.
constexpr auto WORDS_SHOWN = std::chrono::seconds(10);
// The last picture and the reason wait this long for room in the channel.
constexpr int FINAL_SEND_MS = 2000;
constexpr std::size_t PACKET_MAX = 4096;
constexpr auto NETWORK_MARGIN = std::chrono::milliseconds(250);
// A wait's slice while an update waits for room in the channel or the run
// is stopping.
constexpr int64_t SLICE_MS = 200;
// Named keys go through the wedge as keys no scanner sends: above 255.
constexpr int NAMED_KEY = 256;

// The page's clock is read within these bounds (milliseconds: the most a
// browser's clock counts exactly, 2^53), and its arithmetic is done in
// milliseconds, so that no clock a page sends overflows it.
constexpr int64_t PAGE_CLOCK_MAX = int64_t{1} << 53;

class web_terminal final : public front_end {
 public:
  web_terminal(session& s, int channel, const options& o)
      : s_(s), h_(s.host), channel_(channel), charset_(o.charset),
        idle_(std::chrono::duration<double>(o.web.idle_seconds)) {
    if (o.wedge) wedge_.emplace(*o.wedge);
    catch_stop_signals();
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
  const charset& code_page() const { return charset_; }

  void wait(uint32_t ms) override {
    if (ms > 0 || steady::now() - last_draw_ >= DRAW_INTERVAL) draw(false);
    if (h_.key_waiting() || h_.message_waiting()) return;
    const auto deadline = steady::now() + std::chrono::milliseconds(ms == 0 ? 1 : ms);
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now());
      // In slices while an update waits for room in the channel (so it goes
      // out soon) or the run is stopping (its waits are short, as the
      // grace runs); otherwise asleep until input, a stop signal or the
      // wait's end: a thousand idle sessions would otherwise wake thousands
      // of times a second between them.
      const int64_t most = update_held_ || stop_.begun() ? SLICE_MS : INT32_MAX;
      if (pump(static_cast<int>(std::clamp<int64_t>(left.count(), 0, most)))) return;
      if (steady::now() >= deadline) return;
      // The host does the idle work as the wait begins only: a wait of
      // minutes (a field's time-out) would keep an outbox's rows waiting
      // until the operator typed. pump woke for it when it was due.
      s_.idle();
      draw(false);
    }
  }

  // After each service: input for a polling module, and the screen at most
  // every DRAW_INTERVAL.
  void after_service(const host::service_view& call) override {
    if (call.number == ZOR_YIELD_TO_HOST) {
      pump(1);
    } else if (call.number == ZOR_READ_KEY && call.result() == ZOR_NO_KEY) {
      pump(0);
    }
    if (steady::now() - last_draw_ >= DRAW_INTERVAL) draw(false);
  }

  void signal() override { signalled_ = true; }

  void status_words(const std::string& words) override {
    words_ = words;
    words_until_ = steady::now() + WORDS_SHOWN;
  }

  std::string stop_reason() const override { return stop_.reason(); }

  // The script has ended: the last picture and why, for the page to keep.
  void finish(const std::string& note) {
    if (channel_closed_) return;
    draw(true);
    send('t', "E" + note, true);
  }

  // The page is let go (the server closes it) while this process goes on
  // without it.
  void let_go() {
    if (channel_ < 0) return;
    ::close(channel_);
    channel_ = -1;
    channel_closed_ = true;
  }

 private:
  // Waits up to `ms` for the page's input and takes in what came. True when
  // something reached the module's queues.
  bool pump(int ms) {
    bool delivered = false;
    if (channel_closed_) {
      if (ms > 0) poll(nullptr, 0, ms);
    } else {
      // Woken for what comes by the clock: the wedge's deadline, the idle
      // stop, the end of the status words.
      if (wedge_) ms = std::min(ms, until_wedge_deadline());
      if (idle_.count() > 0) {
        ms = no_later_than(ms, last_input_ + std::chrono::ceil<steady::duration>(idle_));
      }
      if (steady::now() < words_until_) ms = no_later_than(ms, words_until_);
      // And for the session's idle work (an outbox's next try).
      ms = no_later_than(ms, s_.idle_due());
      // Readable once a stop signal came, however soon before the poll.
      const int signalled = stop_.begun() ? -1 : stop_signal_descriptor();
      pollfd fds[2] = {{channel_, POLLIN, 0}, {signalled, POLLIN, 0}};
      poll(fds, 2, ms);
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
    if (stop_signal()) begin_stop(signal_stop_words());
    if (idle_.count() > 0 && steady::now() - last_input_ > idle_) {
      char reason[64];
      std::snprintf(reason, sizeof reason, "no key for %g seconds", idle_.count());
      begin_stop(reason);
    }
    return delivered || stop_.begun();
  }

  static int no_later_than(int ms, steady::time_point when) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(when - steady::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, ms));
  }

  // One message of the page.
  bool take(std::string_view packet) {
    const char what = packet.front();
    packet.remove_prefix(1);
    if (what == 'S') return s_.input->scan(packet, scan_text::utf8);
    if (what != 'C' && what != 'K') return false;
    // The page's clock, then the key.
    const std::size_t space = packet.find(' ');
    if (space == std::string_view::npos) return false;
    int64_t page_ms = 0;
    std::string_view clock = packet.substr(0, space), key = packet.substr(space + 1);
    if (!whole_number(clock, page_ms)) return false;
    page_ms = std::clamp<int64_t>(page_ms, 0, PAGE_CLOCK_MAX);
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
    const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               steady::now().time_since_epoch())
                               .count();
    const int64_t offset = now_ms - page_ms;  // both within 2^53 of 0
    if (!clock_offset_ms_ || offset < *clock_offset_ms_) clock_offset_ms_ = offset;
    // Never after now (the offset is the smallest seen); a page whose clock
    // jumped back is held to the last hour, which our clock can hold.
    const int64_t ours = std::max(page_ms + *clock_offset_ms_, now_ms - 3'600'000);
    return steady::time_point(std::chrono::milliseconds(ours));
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
          delivered |= s_.input->scan(e.text, scan_text::code_page);
          break;
        case wedge::event::too_long: s_.input->refuse_too_long(); break;
      }
    }
    return delivered;
  }

  // A key as typed, through the terminal's decoder: a printable
  // character, a control character as a terminal sends it, or a named key.
  bool typed(int code) {
    const term_key key = code >= NAMED_KEY ? static_cast<term_key>(code - NAMED_KEY)
                                           : key_of_character(code);
    // The scanner line and the key map are the terminal's (the page has its
    // scan field and its key list), and a browser session is ended by
    // closing its page.
    const std::optional<key_meaning> meaning = key_meaning_of(key, code < NAMED_KEY ? code : 0);
    if (!meaning || meaning->action != key_action::module_key) return false;
    h_.push_key(meaning->code);
    return true;
  }

  void begin_stop(const std::string& reason) {
    stop_.begin(h_, reason, stop_signal() ? 128 + stop_signal() : EXIT_ERROR);
  }

  // The cells that changed since the page's picture; when the channel has
  // no room the picture stays as it was, and the next update brings all.
  void draw(bool wait_for_room) {
    last_draw_ = steady::now();
    if (channel_closed_) return;
    const std::string& status =
        !words_.empty() && steady::now() < words_until_ ? words_ : s_.status_text;
    update_held_ = false;
    if (status != status_shown_) {
      if (send('t', "M" + status, wait_for_room)) {
        status_shown_ = status;
      } else {
        update_held_ = true;
      }
    }
    page_picture next = shown_;
    std::string update = screen_update(h_, next, signalled_);
    if (update.empty()) return;
    if (send('b', update, wait_for_room)) {
      shown_ = next;
      signalled_ = false;
    } else {
      update_held_ = true;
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
  std::optional<int64_t> clock_offset_ms_;
  page_picture shown_;
  std::string status_shown_;  // the status words (zor.status, or ours) the page shows
  std::string words_;
  steady::time_point words_until_{};
  bool signalled_ = false;
  bool channel_closed_ = false;
  bool update_held_ = false;  // the channel had no room for the last draw
  run_stop stop_;
  steady::time_point last_draw_{}, last_input_{};
};

}  // namespace

int run_web_session(const options& o, int channel, host::session_tally* tally) {
  host::Host host(host::clock_kind::real);
  session s(host);
  prepare_session(s, o);
  s.keep_waiting_outboxes = o.web.deliver_seconds > 0;
  s.tally = tally;
  if (tally) {
    host.on_verified = [tally](host::Host::verify_source source, uint16_t answer,
                               std::chrono::nanoseconds took) { tally->verified(source, answer, took); };
  }

  std::string printed;
  s.print_buffer = &printed;  // the server's log, once the session ends
  web_terminal t(s, channel, o);
  const run_result r = run_script(s, t, t.code_page(), o.script);
  const std::optional<std::string>& error = r.error;
  const std::string& stopped = r.stopped;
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
  if (error && stopped.empty()) std::cerr << "zorhost: " << s.terminal_id << ": " << *error << "\n";
  if (!s.left_waiting.empty()) {
    t.let_go();
    deliver_while_away(s.terminal_id, std::move(s.left_waiting),
                       std::chrono::duration<double>(o.web.deliver_seconds));
  }
  // A stop is how a browser session ends (the page closed, the server
  // stopping): the session ended as it should.
  return exit_status(r, 0);
}

}  // namespace zor::zorhost
