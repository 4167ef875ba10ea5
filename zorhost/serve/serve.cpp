// zorhost serve: the browser terminal's server. One thread serves the page
// and its WebSocket over HTTP with Boost.Beast; every browser session runs
// the script in a process of its own, forked from the server so that the
// modules' state is that session's alone, and the server relays the
// session's packets to and from its WebSocket as they stand. Here: where it
// listens, how it starts and stops.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <stdexcept>

#include "script.h"
#include "serve_metrics.h"
#include "serve_server.h"

namespace zor::zorhost {
namespace web {

tcp::endpoint listen_endpoint(const std::string& option, const std::string& text) {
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
    throw std::runtime_error(option + " " + text + ": give ADDR:PORT or PORT (0 to 65535)");
  }
  net::io_context ioc;
  tcp::resolver resolver(ioc);
  beast::error_code ec;
  auto found = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) {
    throw std::runtime_error(option + " " + text + ": no such address: " + ec.message());
  }
  return found.begin()->endpoint();
}

namespace {

// The descriptors a server may hold: as many as the system lets it, since
// every session holds two (its WebSocket and its channel) and every waiting
// connection one. Waiting connections get what the sessions leave, up to
// a thousand.
int raise_descriptor_limit(int max_sessions) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  const auto descriptors = static_cast<long long>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
  const long long left = descriptors - 2LL * max_sessions - 64;
  if (left < 64) {
    std::cerr << log_prefix() << "warning: " << descriptors << " descriptors are few for "
              << max_sessions << " sessions: raise the limit (ulimit -n, LimitNOFILE=) to "
              << 2LL * max_sessions + 128 << " at least\n";
  }
  return static_cast<int>(std::clamp<long long>(left, 16, 1024));
}

std::string url_of(const tcp::endpoint& bound) {
  std::string address = bound.address().to_string();
  if (bound.address().is_v6()) address = "[" + address + "]";
  return "http://" + address + ":" + std::to_string(bound.port());
}

// The names browsers reach the server by: the loopback's, the machine's
// and those given (an address is always one: see served_host).
std::vector<std::string> served_names(const std::vector<std::string>& given) {
  std::vector<std::string> names{"localhost"};
  char machine[256] = {};
  if (gethostname(machine, sizeof machine - 1) == 0 && machine[0]) names.emplace_back(machine);
  names.insert(names.end(), given.begin(), given.end());
  return names;
}

}  // namespace

server::server(net::io_context& ioc, const options& o)
    : ioc_(ioc), o_(o), acceptor_(ioc), signals_(ioc, SIGINT, SIGTERM, SIGCHLD),
      host_names_(served_names(o.web.hosts)),
      waiting_(std::make_unique<waiting_room>(raise_descriptor_limit(o.web.max_sessions))),
      slots_(2 * static_cast<std::size_t>(o.web.max_sessions), false),
      terminals_((o.data ? *o.data : std::filesystem::absolute(o.script).parent_path()) /
                     "serve-terminals",
                 o.terminal_id.empty() ? default_terminal_id() : o.terminal_id,
                 std::max<std::size_t>(2, std::to_string(o.web.max_sessions).size())),
      metrics_(o.web.metrics ? 2 * o.web.max_sessions : 0) {
  if (o.web.token) token_ = read_token(*o.web.token);
  tcp::endpoint at = listen_endpoint("--listen", o.web.listen);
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
  start_forks();  // before any connection, while the server is small
  std::cout << log_prefix() << o.script.string() << " at " << url_of(acceptor_.local_endpoint())
            << "/ (" << o.web.max_sessions << " sessions at most"
            << (token_ ? ", a token needed" : "") << ")" << std::endl;
  if (o.web.metrics) {
    tcp::endpoint metrics_at = listen_endpoint("--metrics", *o.web.metrics);
    if (!metrics_at.address().is_loopback() && !token_) {
      throw std::runtime_error("--metrics " + *o.web.metrics +
                               " is reached from other machines: give --token FILE, the secret "
                               "a scraper must give too");
    }
    metrics_endpoint_ = std::make_shared<metrics_endpoint>(ioc_, metrics_at, *this);
    std::cout << log_prefix() << "metrics at " << url_of(metrics_endpoint_->local_endpoint())
              << "/metrics" << (token_ ? " (the token needed)" : "") << std::endl;
  }
}

void server::start() {
  watch_signals();
  accept();
  if (metrics_endpoint_) metrics_endpoint_->start();
}

void server::watch_signals() {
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
      stop_forks();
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

void server::finish_if_done() {
  if (stopping_ && processes_.empty() && open_sessions_ == 0) ioc_.stop();
}

std::string server::peer_of(beast::tcp_stream& stream) {
  beast::error_code ec;
  auto at = stream.socket().remote_endpoint(ec);
  return ec ? std::string("?") : at.address().to_string() + ":" + std::to_string(at.port());
}

}  // namespace web

int run_serve(const options& o) {
  if (!std::filesystem::is_regular_file(o.script)) {
    std::cerr << "zorhost: cannot read the script " << o.script.string() << "\n";
    return EXIT_ERROR;
  }
  try {
    boost::asio::io_context ioc(1);
    auto srv = std::make_shared<web::server>(ioc, o);
    srv->start();
    ioc.run();
  } catch (const std::exception& e) {
    std::cerr << "zorhost: " << e.what() << "\n";
    return EXIT_ERROR;
  }
  return 0;
}

}  // namespace zor::zorhost
