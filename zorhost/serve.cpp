// zorhost serve: the browser terminal's server. One thread serves the page
// and its WebSocket over HTTP with Boost.Beast; every browser session runs
// the script in a process of its own, forked from the server so that the
// modules' state is that session's alone, and the server relays the
// session's packets to and from its WebSocket as they stand.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/generic/seq_packet_protocol.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "script.h"
#include "serve_page.h"
#include "serve_session.h"

namespace zor::zorhost {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using packet_protocol = net::generic::seq_packet_protocol;

constexpr auto REQUEST_TIMEOUT = std::chrono::seconds(30);
constexpr auto HELLO_TIMEOUT = std::chrono::seconds(10);
// A session process that outlives its stop this long is killed.
constexpr auto KILL_GRACE = std::chrono::seconds(2);
constexpr std::size_t PAGE_MESSAGE_MAX = 4096;   // a key, or a scan of 97 characters
constexpr std::size_t SESSION_PACKET_MAX = 65536;
constexpr std::size_t TOKEN_MIN = 12;
constexpr int CHANNEL_FD = 3;                    // the session's end of its socket pair

// Close codes the page knows (4000 and up are the application's).
constexpr uint16_t CLOSE_TOKEN = 4001;
constexpr uint16_t CLOSE_FULL = 4002;

std::string log_prefix() { return "zorhost serve: "; }

// [ADDR]:PORT, ADDR:PORT or PORT alone (the loopback address).
tcp::endpoint listen_endpoint(const std::string& text) {
  std::string host = "127.0.0.1", port = text;
  if (auto colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
  }
  unsigned long number = 0;
  std::size_t used = 0;
  try {
    number = std::stoul(port, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != port.size() || number > 65535) {
    throw std::runtime_error("--listen " + text + ": give ADDR:PORT or PORT (0 to 65535)");
  }
  net::io_context ioc;
  tcp::resolver resolver(ioc);
  beast::error_code ec;
  auto found = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) {
    throw std::runtime_error("--listen " + text + ": no such address: " + ec.message());
  }
  return found.begin()->endpoint();
}

// The secret's file holds it on its first line; others must not read it.
std::string read_token(const std::filesystem::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) {
    throw std::runtime_error("--token " + file.string() + ": " + std::strerror(errno));
  }
  if (st.st_mode & (S_IROTH | S_IWOTH)) {
    throw std::runtime_error("--token " + file.string() +
                             " may be read by anyone: chmod o-rw it first");
  }
  std::ifstream in(file);
  std::string token;
  if (!in || !std::getline(in, token)) {
    throw std::runtime_error("--token " + file.string() + ": cannot read it");
  }
  while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back()))) token.pop_back();
  if (token.size() < TOKEN_MIN) {
    throw std::runtime_error("--token " + file.string() + ": the secret has fewer than " +
                             std::to_string(TOKEN_MIN) + " characters");
  }
  return token;
}

// The same time for every guess of the same length, so a guess's time
// tells nothing about how much of it was right.
bool same_secret(std::string_view given, std::string_view secret) {
  unsigned char difference = given.size() == secret.size() ? 0 : 1;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(secret[i]));
  }
  return difference == 0;
}

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A page of another site must not open sessions with the operator's
// browser: the WebSocket's Origin is the page's own, the host the browser
// asked for (a reverse proxy passes the browser's Host on).
bool own_origin(std::string_view origin, std::string_view host) {
  if (host.empty()) return false;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (origin.substr(0, scheme.size()) == scheme) {
      return same_text_ignoring_case(origin.substr(scheme.size()), host);
    }
  }
  return false;
}

std::string_view text_of(beast::string_view text) { return {text.data(), text.size()}; }

// A browser's text as the log may show it: one line, at most 80 characters.
std::string loggable(std::string_view text) {
  std::string out(text.substr(0, 80));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

std::string html_page(const std::string& title, const std::string& text) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + title + "</title></head><body style=\"font-family:sans-serif;margin:2em\">"
         "<h1>" + title + "</h1><p id=\"message\">" + text + "</p></body></html>\n";
}

class server;

// One browser's WebSocket: the hello with the secret, then the relay
// between the page and its session process.
class browser_session : public std::enable_shared_from_this<browser_session> {
 public:
  browser_session(beast::tcp_stream stream, server& srv, std::string peer, std::optional<int> slot);
  ~browser_session();

  void start(http::request<http::string_body> request);

 private:
  void on_accept(beast::error_code ec);
  void on_hello(beast::error_code ec);
  void refuse(const std::string& text, uint16_t code);
  void relay_page();
  void relay_session();
  void end(const char* why);

  websocket::stream<beast::tcp_stream> ws_;
  server& srv_;
  // The server is gone before the sessions whose handlers it never ran.
  std::weak_ptr<server> srv_alive_;
  std::string peer_;
  std::optional<int> slot_;  // held until the session process takes it
  net::steady_timer hello_timer_;
  beast::flat_buffer from_page_;
  std::vector<char> from_session_ = std::vector<char>(SESSION_PACKET_MAX);
  std::string refusal_;
  std::optional<packet_protocol::socket> channel_;
  packet_protocol::socket::message_flags packet_flags_{};
  pid_t pid_ = 0;
  std::string id_;
  bool ended_ = false;
};

// A plain HTTP request: the page, the refusal page, or the WebSocket.
class http_connection : public std::enable_shared_from_this<http_connection> {
 public:
  http_connection(tcp::socket socket, server& srv) : stream_(std::move(socket)), srv_(srv) {}
  void start() { read(); }

 private:
  void read();
  void on_read(beast::error_code ec);

  beast::tcp_stream stream_;
  server& srv_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

class server : public std::enable_shared_from_this<server> {
 public:
  server(net::io_context& ioc, const options& o)
      : ioc_(ioc), o_(o), acceptor_(ioc), signals_(ioc, SIGINT, SIGTERM, SIGCHLD),
        slots_(static_cast<std::size_t>(o.web.max_sessions), false) {
    if (o.web.token) token_ = read_token(*o.web.token);
    tcp::endpoint at = listen_endpoint(o.web.listen);
    if (!at.address().is_loopback() && !token_) {
      throw std::runtime_error("--listen " + o.web.listen +
                               " is reached from other machines: give --token FILE, the secret "
                               "every browser must give first");
    }
    acceptor_.open(at.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(at);
    acceptor_.listen(net::socket_base::max_listen_connections);
    std::signal(SIGPIPE, SIG_IGN);
    auto bound = acceptor_.local_endpoint();
    std::string address = bound.address().to_string();
    if (bound.address().is_v6()) address = "[" + address + "]";
    std::cout << log_prefix() << o.script.string() << " at http://" << address << ":"
              << bound.port() << "/ (" << o.web.max_sessions << " sessions at most"
              << (token_ ? ", a token needed" : "") << ")" << std::endl;
  }

  void start() {
    watch_signals();
    accept();
  }

  // The terminal page, or the refusal page when every session is taken.
  http::response<http::string_body> page(const http::request<http::string_body>& request) {
    http::response<http::string_body> response;
    response.version(request.version());
    response.keep_alive(request.keep_alive());
    response.set(http::field::server, "zorhost");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    response.set(http::field::content_type, "text/html; charset=utf-8");
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                 "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    const std::string target(request.target());
    if (request.method() != http::verb::get) {
      response.result(http::status::method_not_allowed);
      response.set(http::field::allow, "GET");
      response.body() = html_page("Not allowed", "This server serves one page.");
    } else if (target != "/" && target != "/index.html") {
      response.result(http::status::not_found);
      response.body() = html_page("Not found", "The terminal is at /.");
    } else if (full()) {
      response.result(http::status::service_unavailable);
      response.set(http::field::retry_after, "30");
      response.body() = html_page("All terminals in use", full_text());
    } else {
      response.result(http::status::ok);
      response.body() = std::string(terminal_page());
    }
    response.prepare_payload();
    return response;
  }

  void upgrade(beast::tcp_stream stream, http::request<http::string_body> request) {
    if (stopping_) return;
    std::string peer = peer_of(stream);
    const std::string_view origin = text_of(request[http::field::origin]);
    if (!own_origin(origin, text_of(request[http::field::host]))) {
      std::cout << log_prefix() << peer << ": refused, the page came from another site ("
                << loggable(origin) << ")" << std::endl;
      auto response = std::make_shared<http::response<http::string_body>>(
          http::status::forbidden, request.version(),
          html_page("Refused", "Open the terminal from this server's own page."));
      response->set(http::field::content_type, "text/html; charset=utf-8");
      response->keep_alive(false);
      response->prepare_payload();
      auto held = std::make_shared<beast::tcp_stream>(std::move(stream));
      http::async_write(*held, *response, [held, response](beast::error_code, std::size_t) {
        beast::error_code ignored;
        held->socket().shutdown(tcp::socket::shutdown_both, ignored);
      });
      return;
    }
    std::make_shared<browser_session>(std::move(stream), *this, std::move(peer), take_slot())
        ->start(std::move(request));
  }

  bool needs_token() const { return token_.has_value(); }
  bool token_matches(std::string_view given) const { return same_secret(given, *token_); }
  std::string full_text() const {
    return "All " + std::to_string(o_.web.max_sessions) +
           " terminals of this server are in use. Try again in a while.";
  }

  // The session's process, its id and the server's end of its channel; -1
  // when it could not be made. The slot goes with the process.
  pid_t spawn(int slot, const std::string& id, int& channel) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    std::cout.flush();
    std::cerr.flush();
    const pid_t server_pid = getpid();
    pid_t pid = fork();
    if (pid < 0) {
      close(ends[0]);
      close(ends[1]);
      return -1;
    }
    if (pid == 0) {
      close(ends[0]);
      become_session(ends[1], id, server_pid);
    }
    close(ends[1]);
    channel = ends[0];
    processes_[pid] = process{slot, id, nullptr};
    return pid;
  }

  // The session is over on the browser's side: its process is told to stop
  // (as SIGTERM stops zorhost in a terminal) and killed if it lingers.
  void stop_process(pid_t pid) {
    auto it = processes_.find(pid);
    if (it == processes_.end() || it->second.kill_timer) return;
    kill(pid, SIGTERM);
    it->second.kill_timer = std::make_unique<net::steady_timer>(ioc_, KILL_GRACE);
    it->second.kill_timer->async_wait([pid](beast::error_code ec) {
      if (!ec) kill(pid, SIGKILL);
    });
  }

  void release_slot(int slot) { slots_[static_cast<std::size_t>(slot)] = false; }

  // Browser sessions still relaying: a stopping server waits for them to
  // pass on their process's last words.
  void session_opened() { ++open_sessions_; }
  void session_closed() {
    --open_sessions_;
    finish_if_done();
  }

  std::string session_id(int slot) const {
    const std::string number = std::to_string(slot + 1);
    const std::size_t width = std::to_string(o_.web.max_sessions).size();
    const std::string prefix = o_.terminal_id.empty() ? default_terminal_id() : o_.terminal_id;
    return prefix + "-" + std::string(width - number.size(), '0') + number;
  }

  static std::string peer_of(beast::tcp_stream& stream) {
    beast::error_code ec;
    auto at = stream.socket().remote_endpoint(ec);
    return ec ? std::string("?") : at.address().to_string() + ":" + std::to_string(at.port());
  }

 private:
  struct process {
    int slot;
    std::string id;
    std::unique_ptr<net::steady_timer> kill_timer;
  };

  bool full() const { return std::find(slots_.begin(), slots_.end(), false) == slots_.end(); }

  std::optional<int> take_slot() {
    auto it = std::find(slots_.begin(), slots_.end(), false);
    if (it == slots_.end()) return std::nullopt;
    *it = true;
    return static_cast<int>(it - slots_.begin());
  }

  void accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket s) {
      if (stopping_) return;
      if (ec) {
        // Out of descriptors, say: a moment later, rather than a busy loop.
        std::cerr << log_prefix() << "accept: " << ec.message() << "\n";
        auto pause = std::make_shared<net::steady_timer>(ioc_, std::chrono::milliseconds(100));
        pause->async_wait([this, pause](beast::error_code) { accept(); });
        return;
      }
      std::make_shared<http_connection>(std::move(s), *this)->start();
      accept();
    });
  }

  void watch_signals() {
    signals_.async_wait([this](beast::error_code ec, int sig) {
      if (ec) return;
      if (sig == SIGCHLD) {
        reap();
      } else if (!stopping_) {
        std::cout << log_prefix() << "stopping: " << processes_.size() << " sessions to end"
                  << std::endl;
        stopping_ = true;
        beast::error_code ignored;
        acceptor_.close(ignored);
        for (auto& [pid, p] : processes_) stop_process(pid);
        // A browser that never answers the close is not waited for.
        stop_timer_.expires_after(KILL_GRACE + std::chrono::seconds(1));
        stop_timer_.async_wait([this](beast::error_code timer_ec) {
          if (!timer_ec) ioc_.stop();
        });
      }
      finish_if_done();
      watch_signals();
    });
  }

  void reap() {
    int status = 0;
    for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
      auto it = processes_.find(pid);
      if (it == processes_.end()) continue;
      std::cout << log_prefix() << it->second.id << ": session ended"
                << (WIFSIGNALED(status) ? " by signal " + std::to_string(WTERMSIG(status))
                    : WEXITSTATUS(status) != 0 ? " with status " + std::to_string(WEXITSTATUS(status))
                                               : std::string())
                << std::endl;
      release_slot(it->second.slot);
      processes_.erase(it);
    }
  }

  void finish_if_done() {
    if (stopping_ && processes_.empty() && open_sessions_ == 0) ioc_.stop();
  }

  // In the forked child: the server's descriptors (its listening socket,
  // other browsers' connections, its signal pipe) are closed, or a browser
  // that left would stay connected through this process.
  [[noreturn]] void become_session(int channel, const std::string& id, pid_t server_pid) {
    if (channel != CHANNEL_FD) {
      dup2(channel, CHANNEL_FD);
      close(channel);
    }
    close_range(CHANNEL_FD + 1, ~0U, 0);
    if (int null = open("/dev/null", O_RDONLY); null >= 0) {
      dup2(null, STDIN_FILENO);
      if (null != STDIN_FILENO) close(null);
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) std::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The session ends with its server, however the server ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != server_pid) std::_Exit(EXIT_ERROR);
    // ps names the session.
    prctl(PR_SET_NAME, ("zor " + id).substr(0, 15).c_str());
    options session_options = o_;
    session_options.terminal_id = id;
    int status = run_web_session(session_options, CHANNEL_FD);
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
  }

  net::io_context& ioc_;
  const options& o_;
  tcp::acceptor acceptor_;
  net::signal_set signals_;
  std::optional<std::string> token_;
  std::vector<bool> slots_;
  std::map<pid_t, process> processes_;
  int open_sessions_ = 0;
  net::steady_timer stop_timer_{ioc_};
  bool stopping_ = false;
};

void http_connection::read() {
  parser_.emplace();
  parser_->header_limit(8192);
  parser_->body_limit(4096);
  stream_.expires_after(REQUEST_TIMEOUT);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void http_connection::on_read(beast::error_code ec) {
  if (ec) return;  // closed, timed out or not HTTP: dropped
  auto request = parser_->release();
  if (websocket::is_upgrade(request)) {
    stream_.expires_never();
    srv_.upgrade(std::move(stream_), std::move(request));
    return;
  }
  auto response = std::make_shared<http::response<http::string_body>>(srv_.page(request));
  http::async_write(stream_, *response,
                    [self = shared_from_this(), response](beast::error_code write_ec, std::size_t) {
                      if (write_ec) return;
                      if (response->keep_alive()) {
                        self->read();
                      } else {
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                      }
                    });
}

browser_session::browser_session(beast::tcp_stream stream, server& srv, std::string peer,
                                 std::optional<int> slot)
    : ws_(std::move(stream)), srv_(srv), srv_alive_(srv.weak_from_this()), peer_(std::move(peer)),
      slot_(slot), hello_timer_(ws_.get_executor()) {
  srv_.session_opened();
}

browser_session::~browser_session() {
  if (srv_alive_.expired()) return;
  srv_.session_closed();
  if (slot_) srv_.release_slot(*slot_);
  if (pid_ > 0) srv_.stop_process(pid_);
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
  if (!slot_) {
    std::cout << log_prefix() << peer_ << ": refused, every session is taken" << std::endl;
    refuse("R" + srv_.full_text(), CLOSE_FULL);
    return;
  }
  hello_timer_.expires_after(HELLO_TIMEOUT);
  hello_timer_.async_wait([self = shared_from_this()](beast::error_code timer_ec) {
    if (!timer_ec) beast::get_lowest_layer(self->ws_).cancel();
  });
  ws_.async_read(from_page_, [self = shared_from_this()](beast::error_code read_ec, std::size_t) {
    self->on_hello(read_ec);
  });
}

// "H" and the secret the page was given (empty before the operator gave one).
void browser_session::on_hello(beast::error_code ec) {
  hello_timer_.cancel();
  if (ec) return;
  std::string hello = beast::buffers_to_string(from_page_.data());
  from_page_.consume(from_page_.size());
  if (hello.empty() || hello.front() != 'H') return;
  if (srv_.needs_token()) {
    const std::string_view given = std::string_view(hello).substr(1);
    if (!srv_.token_matches(given)) {
      std::cout << log_prefix() << peer_ << ": refused, "
                << (given.empty() ? "no token given" : "a wrong token") << std::endl;
      refuse(given.empty() ? "PThis terminal needs its token." : "PThat token is wrong.",
             CLOSE_TOKEN);
      return;
    }
  }
  id_ = srv_.session_id(*slot_);
  int channel = -1;
  pid_ = srv_.spawn(*slot_, id_, channel);
  if (pid_ < 0) {
    const int error = errno;
    pid_ = 0;
    std::cerr << log_prefix() << "cannot start a session: " << std::strerror(error) << "\n";
    refuse("RThe server cannot start a session now. Try again in a while.", CLOSE_FULL);
    return;
  }
  slot_.reset();
  channel_.emplace(ws_.get_executor(), packet_protocol(AF_UNIX, 0), channel);
  std::cout << log_prefix() << id_ << ": session for " << peer_ << std::endl;
  relay_page();
  relay_session();
}

// Says why in a message the page shows, then closes.
void browser_session::refuse(const std::string& text, uint16_t code) {
  refusal_ = text;
  ws_.text(true);
  ws_.async_write(net::buffer(refusal_), [self = shared_from_this(), code](beast::error_code ec,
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
    if (pid_ > 0) srv_.stop_process(pid_);
    beast::error_code ignored;
    channel_->close(ignored);
    return;
  }
  ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
}

}  // namespace

int run_serve(const options& o) {
  if (!std::filesystem::is_regular_file(o.script)) {
    std::cerr << "zorhost: cannot read the script " << o.script.string() << "\n";
    return EXIT_ERROR;
  }
  try {
    net::io_context ioc(1);
    auto srv = std::make_shared<server>(ioc, o);
    srv->start();
    ioc.run();
  } catch (const std::exception& e) {
    std::cerr << "zorhost: " << e.what() << "\n";
    return EXIT_ERROR;
  }
  return 0;
}

}  // namespace zor::zorhost
