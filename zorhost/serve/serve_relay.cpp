#include "serve_relay.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "serve_server.h"

namespace zor::zorhost::web {
namespace {

namespace websocket = beast::websocket;
using packet_protocol = net::generic::seq_packet_protocol;

constexpr std::size_t PAGE_MESSAGE_MAX = 4096;  // a key, or a scan of ZOR_MESSAGE_TEXT_MAX characters

// Close codes the page knows (4000 and up are the application's).
constexpr uint16_t CLOSE_TOKEN = 4001;
constexpr uint16_t CLOSE_FULL = 4002;

}  // namespace

browser_session::browser_session(beast::tcp_stream stream, server& srv, std::string peer,
                                 waiting_room::place waiting)
    : ws_(std::move(stream)), srv_(srv), srv_alive_(srv.weak_from_this()), peer_(std::move(peer)),
      hello_timer_(ws_.get_executor()) {
  waiting_.emplace(std::move(waiting));
  srv_.session_opened();
}

browser_session::~browser_session() {
  if (srv_alive_.expired()) return;
  srv_.session_closed();
  if (slot_) srv_.release_slot(*slot_);
  if (pid_ > 0) srv_.browser_left(pid_);
}

void browser_session::start(http::request<http::string_body> request) {
  // Pings keep a quiet session's connection open through proxies, and a
  // browser that vanished (a hand-held out of range) is noticed.
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(http::field::server, "zorhost"); }));
  ws_.read_message_max(PAGE_MESSAGE_MAX);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void browser_session::on_accept(beast::error_code ec) {
  if (ec) return;
  srv_.metrics().answered(metrics_registry::handler::websocket, 101);
  hello_timer_.expires_after(WAITING_TIMEOUT);
  hello_timer_.async_wait([self = shared_from_this()](beast::error_code timer_ec) {
    if (!timer_ec) beast::get_lowest_layer(self->ws_).cancel();
  });
  ws_.async_read(from_page_, [self = shared_from_this()](beast::error_code read_ec, std::size_t) {
    self->on_hello(read_ec);
  });
}

// "H", the secret the page was given (empty before the operator gave one)
// and, on a line of its own, the terminal the browser has ("ID CLAIM").
void browser_session::on_hello(beast::error_code ec) {
  hello_timer_.cancel();
  waiting_.reset();
  if (ec) return;
  srv_.metrics().message(true);
  std::string hello = beast::buffers_to_string(from_page_.data());
  from_page_.consume(from_page_.size());
  if (hello.empty() || hello.front() != 'H') return;
  const std::size_t line_end = std::min(hello.find('\n'), hello.size());
  const std::string_view presented =
      line_end < hello.size() ? std::string_view(hello).substr(line_end + 1) : std::string_view();
  if (srv_.needs_token()) {
    const std::string_view given = std::string_view(hello).substr(1, line_end - 1);
    if (!srv_.token_matches(given)) {
      std::cout << log_prefix() << peer_ << ": refused, "
                << (given.empty() ? "no token given" : "a wrong token") << std::endl;
      srv_.metrics().session_refused(metrics_registry::refusal::token);
      refuse(given.empty() ? "PThis terminal needs its token." : "PThat token is wrong.",
             CLOSE_TOKEN);
      return;
    }
  }
  if (auto mine = srv_.terminals().claimed(presented)) {
    id_ = *mine;
    claim_ = std::string(presented.substr(presented.find(' ') + 1));
  } else {
    try {
      auto fresh = srv_.terminals().give_new();
      id_ = fresh.id;
      claim_ = fresh.claim;
    } catch (const std::exception& e) {
      std::cerr << log_prefix() << "cannot start a session: " << e.what() << "\n";
      srv_.metrics().session_refused(metrics_registry::refusal::failed);
      refuse("RThe server cannot start a session now. Try again in a while.", CLOSE_FULL);
      return;
    }
  }
  // The browser's terminal is open elsewhere (its connection lost and not
  // noticed yet, another window of it, or its courier still sending while
  // it was away): that process ends first, so one outbox is never run by
  // two.
  if (auto elsewhere = srv_.session_of(id_)) {
    std::cout << log_prefix() << id_ << ": "
              << (srv_.away(*elsewhere) ? "back at " : "taken over by ") << peer_ << std::endl;
    srv_.stop_process(*elsewhere);
    srv_.after_end(*elsewhere, [self = shared_from_this()] { self->begin_session(); });
    return;
  }
  begin_session();
}

void browser_session::begin_session() {
  if (srv_alive_.expired() || ended_) return;
  slot_ = srv_.take_slot();
  if (!slot_) {
    std::cout << log_prefix() << peer_ << ": refused, every session is taken" << std::endl;
    srv_.metrics().session_refused(metrics_registry::refusal::full);
    refuse("R" + srv_.full_text(), CLOSE_FULL);
    return;
  }
  int channel = -1;
  pid_ = srv_.spawn(*slot_, id_, peer_, channel);
  if (pid_ < 0) {
    const int error = errno;
    pid_ = 0;
    std::cerr << log_prefix() << "cannot start a session: " << std::strerror(error) << "\n";
    srv_.metrics().session_refused(metrics_registry::refusal::failed);
    refuse("RThe server cannot start a session now. Try again in a while.", CLOSE_FULL);
    return;
  }
  slot_.reset();
  channel_.emplace(ws_.get_executor(), packet_protocol(AF_UNIX, 0), channel);
  std::cout << log_prefix() << id_ << ": session for " << peer_ << std::endl;
  // The page keeps its terminal before the session speaks.
  own_message_ = "C" + id_ + " " + claim_;
  ws_.text(true);
  ws_.async_write(net::buffer(own_message_), [self = shared_from_this()](beast::error_code write_ec,
                                                                    std::size_t) {
    if (write_ec) {
      self->end("the connection broke");
      return;
    }
    self->relay_session();
  });
  relay_page();
}

// Says why in a message the page shows, then closes.
void browser_session::refuse(const std::string& text, uint16_t code) {
  own_message_ = text;
  ws_.text(true);
  ws_.async_write(net::buffer(own_message_), [self = shared_from_this(), code](beast::error_code ec,
                                                                           std::size_t) {
    if (ec) return;
    self->ws_.async_close(websocket::close_reason(code), [self](beast::error_code) {});
  });
}

// The page's messages to the process, one at a time: a page that types
// faster than the script takes keys waits for room, the process never does.
void browser_session::relay_page() {
  ws_.async_read(from_page_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) {
      self->end(ec == websocket::error::closed ? "the browser closed the connection"
                                               : "the connection broke");
      return;
    }
    self->srv_.metrics().message(true);
    if (!self->ws_.got_text() || self->from_page_.size() == 0) {
      self->from_page_.consume(self->from_page_.size());
      self->relay_page();
      return;
    }
    self->channel_->async_send(self->from_page_.data(), 0,
                               [self](beast::error_code send_ec, std::size_t) {
                                 self->from_page_.consume(self->from_page_.size());
                                 if (send_ec) return;  // the process ended: relay_session closes
                                 self->relay_page();
                               });
  });
}

// The process's packets to the page; when it ends, the page is closed.
void browser_session::relay_session() {
  channel_->async_receive(
      net::buffer(from_session_), packet_flags_,
      [self = shared_from_this()](beast::error_code ec, std::size_t n) {
        if (ec || n < 2) {
          self->end(nullptr);
          return;
        }
        self->srv_.metrics().message(false);
        self->ws_.text(self->from_session_[0] == 't');
        self->ws_.async_write(net::buffer(self->from_session_.data() + 1, n - 1),
                              [self](beast::error_code write_ec, std::size_t) {
                                if (write_ec) {
                                  self->end("the connection broke");
                                  return;
                                }
                                self->relay_session();
                              });
      });
}

// Either side is gone: the other is told. `why` is the browser's side; a
// session that ended first closes the page with a normal close.
void browser_session::end(const char* why) {
  if (ended_) return;
  ended_ = true;
  if (why) {
    std::cout << log_prefix() << id_ << ": " << why << std::endl;
    if (pid_ > 0) srv_.browser_left(pid_);
    beast::error_code ignored;
    channel_->close(ignored);
    return;
  }
  ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
}

}  // namespace zor::zorhost::web
