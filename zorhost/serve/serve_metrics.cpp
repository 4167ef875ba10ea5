/*
 * Answers scrapes with the server's counters and the figures of its session processes. The
 * endpoint's accept loop makes one connection object for each socket it lets in; that object reads
 * a request, builds the whole response, writes it and reads again while the connection is kept
 * alive. Pending handlers hold shared pointers, so endpoint and connections live as long as an
 * operation is under way. The two share a count of open connections, a plain int, so their
 * handlers must not run at the same time.
 */
#include "serve_metrics.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <optional>

#include "process_metrics.h"
#include "prometheus_text.h"
#include "serve_server.h"

namespace zor::zorhost::web {
namespace {

// A scraper holds a connection or two; more than this at once are closed
// as they come, so that they cannot take the descriptors browsers need.
constexpr int CONNECTIONS_MAX = 8;
// Compared exactly, with its capital and its one space: "bearer x" does not match.
constexpr std::string_view BEARER = "Bearer ";

std::string_view text_of(beast::string_view text) { return {text.data(), text.size()}; }

class metrics_connection : public std::enable_shared_from_this<metrics_connection> {
 public:
  metrics_connection(tcp::socket socket, server& srv, std::shared_ptr<int> connections)
      : stream_(std::move(socket)), srv_(srv), connections_(std::move(connections)) {
    // Counted up here and down in the destructor, so every way a connection can end gives its
    // place back.
    ++*connections_;
  }
  ~metrics_connection() { --*connections_; }
  void read();

 private:
  http::response<http::string_body> answer(const http::request<http::string_body>& request);

  beast::tcp_stream stream_;
  server& srv_;
  std::shared_ptr<int> connections_;  // the endpoint's count, which may go first
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void metrics_connection::read() {
  parser_.emplace();
  parser_->header_limit(8192);
  parser_->body_limit(4096);  // a scrape has none
  // One deadline for reading the request and writing its answer; a kept-alive connection gets a
  // new one with each read().
  stream_.expires_after(WAITING_TIMEOUT);
  http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return;  // closed, timed out or not HTTP
    // The request stays inside the parser, which is replaced only at the next read(), so answer()
    // can use views into it.
    auto response = std::make_shared<http::response<http::string_body>>(self->answer(self->parser_->get()));
    self->srv_.metrics().answered(metrics_registry::handler::metrics, response->result_int());
    http::async_write(self->stream_, *response, [self, response](beast::error_code write_ec, std::size_t) {
      // Otherwise the last reference goes with this handler, which closes the socket.
      if (!write_ec && response->keep_alive()) self->read();
    });
  });
}

// The first check that fails decides, and the token comes before method and path: without it, a
// request for /x gets 401 and not 404, so it learns nothing about the paths.
http::response<http::string_body> metrics_connection::answer(const http::request<http::string_body>& request) {
  http::response<http::string_body> response;
  response.version(request.version());
  response.keep_alive(request.keep_alive());
  response.set(http::field::server, "zorhost");
  response.set(http::field::cache_control, "no-store");
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  const std::string_view authorization = text_of(request[http::field::authorization]);
  if (!srv_.serves_host(text_of(request[http::field::host]))) {
    response.result(http::status::misdirected_request);
    response.body() = "This server does not serve that name.\n";
  } else if (srv_.needs_token() &&
             !(authorization.starts_with(BEARER) && srv_.token_matches(authorization.substr(BEARER.size())))) {
    response.result(http::status::unauthorized);
    response.set(http::field::www_authenticate, "Bearer realm=\"zorhost\"");
    response.body() = "The metrics need the server's token: Authorization: Bearer TOKEN.\n";
  } else if (request.method() != http::verb::get) {
    response.result(http::status::method_not_allowed);
    response.set(http::field::allow, "GET");
    response.body() = "GET /metrics\n";
  } else if (request.target() != "/metrics") {
    response.result(http::status::not_found);
    response.body() = "The metrics are at /metrics.\n";
  } else {
    response.result(http::status::ok);
    // Replaces the plain text type set above, which the refusals keep.
    response.set(http::field::content_type, std::string(prometheus_text::CONTENT_TYPE));
    response.body() = srv_.metrics_text();
  }
  response.prepare_payload();
  return response;
}

}  // namespace

std::string server::metrics_text() const {
  prometheus_text out;
  // Couriers are still in the process table but have given up their places. With 5 processes of
  // which 2 are away, 3 count against the maximum.
  metrics_.write(out, {processes_.size() - couriers(), o_.web.max_sessions});
  std::vector<pid_t> sessions;
  // Couriers are included here, since they use memory and time like the others.
  for (const auto& [pid, p] : processes_) sessions.push_back(pid);
  write_process_metrics(out, sessions);
  return out.text();
}

// These calls throw when they fail, so an address already in use ends the construction. Listening
// begins here, but nothing is accepted before start(), which needs a shared pointer to own the
// endpoint.
metrics_endpoint::metrics_endpoint(net::io_context& ioc, const tcp::endpoint& at, server& srv)
    : acceptor_(ioc), srv_(srv) {
  acceptor_.open(at.protocol());
  // Must come before bind(), or a restart could fail while old connections on the port linger.
  acceptor_.set_option(net::socket_base::reuse_address(true));
  acceptor_.bind(at);
  acceptor_.listen(net::socket_base::max_listen_connections);
}

// Closing ends the pending accept with operation_aborted, which stops the loop. Connections
// already open go on.
void metrics_endpoint::stop() {
  beast::error_code ignored;
  acceptor_.close(ignored);
}

void metrics_endpoint::accept() {
  acceptor_.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket s) {
    if (ec == net::error::operation_aborted) return;  // stopped
    if (ec) {
      // Out of descriptors, say: a moment later, rather than a busy loop.
      auto pause = std::make_shared<net::steady_timer>(self->acceptor_.get_executor(),
                                                        std::chrono::milliseconds(100));
      pause->async_wait([self, pause](beast::error_code) { self->accept(); });
      return;
    }
    // With 8 open, the ninth is closed unanswered, and the loop goes on to the next.
    if (*self->connections_ >= CONNECTIONS_MAX) {
      beast::error_code ignored;
      s.close(ignored);
    } else {
      std::make_shared<metrics_connection>(std::move(s), self->srv_, self->connections_)->read();
    }
    self->accept();
  });
}

}  // namespace zor::zorhost::web
