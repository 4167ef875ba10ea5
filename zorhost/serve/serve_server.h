// The browser terminal's server, whose parts are told apart by file: the
// listening and stopping (serve.cpp), the HTTP requests (serve_http.cpp)
// and the session processes it keeps (serve_processes.cpp). One thread runs
// it all, so nothing here is locked.
#pragma once

#include <sys/types.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metrics_registry.h"
#include "options.h"
#include "serve_access.h"
#include "serve_terminals.h"
#include "serve_waiting.h"

namespace zor::zorhost::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// A session process that outlives its stop this long is killed.
constexpr auto KILL_GRACE = std::chrono::seconds(2);

inline std::string log_prefix() { return "zorhost serve: "; }

// [ADDR]:PORT, ADDR:PORT or PORT alone (the loopback address), as `option` gave it.
tcp::endpoint listen_endpoint(const std::string& option, const std::string& text);

class metrics_endpoint;

class server : public std::enable_shared_from_this<server> {
 public:
  server(net::io_context& ioc, const options& o);

  void start();

  // The terminal page, or the refusal page when every session is taken.
  http::response<http::string_body> page(const http::request<http::string_body>& request);
  void upgrade(beast::tcp_stream stream, http::request<http::string_body> request,
               waiting_room::place waiting);
  // The Host a browser asked for is one this server serves (so a name an
  // attacker points at it, DNS rebinding, is refused).
  bool serves_host(std::string_view host) const { return served_host(host, host_names_); }

  bool needs_token() const { return token_.has_value(); }
  bool token_matches(std::string_view given) const { return same_secret(given, *token_); }
  std::string full_text() const;

  // The session's process, its id and the server's end of its channel; -1
  // when it could not be made. The slot goes with the process.
  pid_t spawn(int slot, const std::string& id, const std::string& peer, int& channel);
  // The browsers' terminal ids.
  terminal_ids& terminals() { return terminals_; }
  // The process of the session that has terminal `id` now, if one has.
  std::optional<pid_t> session_of(const std::string& id) const;
  // `then` runs once the process has ended (at once when it has).
  void after_end(pid_t pid, std::function<void()> then);
  // The process must end now (the server stops, or the browser is back
  // and needs its outbox): it is told to stop (as SIGTERM stops zorhost in
  // a terminal) and killed if it lingers.
  void stop_process(pid_t pid);
  // The session is over on the browser's side: its process is told so
  // (SIGHUP), ends its script and may go on as a courier while rows wait
  // (serve_courier.h). Its session's place is free at once, for a browser
  // that needs it, and it keeps its slot (its counters) until it ends.
  // Couriers are at most --max-sessions: beyond them the process is
  // stopped instead, its rows waiting for its browser.
  void browser_left(pid_t pid);
  // The process's browser went away: it ends, or delivers as a courier.
  bool away(pid_t pid) const;
  // A session's slot, taken once its hello was let in; none when every
  // session's place is taken. There are twice as many slots as places:
  // a session's and a courier's for each.
  std::optional<int> take_slot();
  // The slot, and the place if its process still holds one.
  void release_slot(int slot, bool with_place = true) {
    metrics_.fold(slot);
    slots_[static_cast<std::size_t>(slot)] = false;
    if (with_place) --places_taken_;
  }
  metrics_registry& metrics() { return metrics_; }
  // A scrape's answer (serve_metrics.cpp).
  std::string metrics_text() const;

  // Browser sessions still relaying: a stopping server waits for them to
  // pass on their process's last words.
  void session_opened() { ++open_sessions_; }
  void session_closed() {
    --open_sessions_;
    finish_if_done();
  }

  static std::string peer_of(beast::tcp_stream& stream);

 private:
  struct process {
    int slot;
    bool away = false;  // its place given back
    std::string id, peer;
    std::unique_ptr<net::steady_timer> kill_timer;
    std::vector<std::function<void()>> after_end;
  };

  bool full() const;
  std::size_t couriers() const;
  void accept();
  void watch_signals();
  void reap();
  void finish_if_done();
  // The helper that forks the sessions (serve_processes.cpp).
  bool start_forks();
  [[noreturn]] void run_forks(int requests, pid_t server_pid);
  void stop_forks();
  void forks_lost();
  [[noreturn]] void become_session(int channel, int slot, const std::string& id, pid_t server_pid);

  net::io_context& ioc_;
  const options& o_;
  tcp::acceptor acceptor_;
  net::signal_set signals_;
  std::optional<std::string> token_;
  std::vector<std::string> host_names_;
  std::unique_ptr<waiting_room> waiting_;
  std::vector<bool> slots_;
  int places_taken_ = 0;  // by sessions whose browser has not gone
  terminal_ids terminals_;
  std::map<pid_t, process> processes_;
  int forks_ = -1;  // the server's end of the helper's socket
  pid_t forks_pid_ = 0;
  metrics_registry metrics_;
  std::shared_ptr<metrics_endpoint> metrics_endpoint_;  // with --metrics
  int open_sessions_ = 0;
  net::steady_timer stop_timer_{ioc_};
  bool stopping_ = false;
};

}  // namespace zor::zorhost::web
