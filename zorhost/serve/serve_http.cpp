// The server's HTTP side: the page (or why there is none) for plain
// requests, and the WebSocket upgrade handed to a browser session once its
// origin is the page's own.
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <iostream>
#include <memory>

#include "serve_page.h"
#include "serve_relay.h"
#include "serve_server.h"

namespace zor::zorhost::web {
namespace {

namespace websocket = beast::websocket;

// The view points into the request's own buffer, so it must not outlive the request. An absent
// field comes out as an empty view, and own_origin() refuses an empty origin as well as an empty
// host.
std::string_view text_of(beast::string_view text) { return {text.data(), text.size()}; }

// Both strings go into the markup unescaped, so callers pass the server's own words and never a
// piece of the request.
std::string html_page(const std::string& title, const std::string& text) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + title + "</title></head><body style=\"font-family:sans-serif;margin:2em\">"
         "<h1>" + title + "</h1><p id=\"message\">" + text + "</p></body></html>\n";
}

// A plain HTTP request: the page, the refusal page, or the WebSocket.
class http_connection : public std::enable_shared_from_this<http_connection> {
 public:
  http_connection(tcp::socket socket, server& srv, waiting_room::place waiting)
      : stream_(std::move(socket)), srv_(srv), waiting_(std::move(waiting)) {}
  void start() { read(); }

 private:
  void read();
  void on_read(beast::error_code ec);

  // Nothing but the handler of the pending operation holds this object. When a handler returns
  // without starting another operation, the connection is destroyed and its socket closed with it.
  beast::tcp_stream stream_;
  server& srv_;
  // Taken in accept() and kept over every request of a kept-alive connection. An upgrade moves it
  // on to the browser session.
  std::optional<waiting_room::place> waiting_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

// A parser takes one message only, so each request gets a new one. The buffer stays, as it may
// already hold the first bytes of the next request.
void http_connection::read() {
  parser_.emplace();
  // A header over 8192 bytes or a body over 4096 ends the read with an error, and on_read() then
  // drops the connection without an answer.
  parser_->header_limit(8192);
  parser_->body_limit(4096);
  // The deadline is not renewed before the response is written, so it covers the reading and the
  // answer together. The next read() sets a new one.
  stream_.expires_after(WAITING_TIMEOUT);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void http_connection::on_read(beast::error_code ec) {
  if (ec) return;  // closed, timed out or not HTTP: dropped
  // This moves the message out of the parser, which is of no use again until read() replaces it.
  auto request = parser_->release();
  const auto handler =
      websocket::is_upgrade(request) ? metrics_registry::handler::websocket : metrics_registry::handler::page;
  if (!srv_.serves_host(text_of(request[http::field::host]))) {
    srv_.metrics().answered(handler, static_cast<unsigned>(http::status::misdirected_request));
    // Every request, the page's too: a page another site's name points
    // here must not read this one's (nor its WebSocket open a session).
    std::cout << log_prefix() << server::peer_of(stream_) << ": refused, a request for "
              << loggable(text_of(request[http::field::host])) << ", a name this server does not serve"
              << std::endl;
    // async_write() returns before the bytes are out and keeps only a reference to the response,
    // so the handler shares its ownership.
    auto response = std::make_shared<http::response<http::string_body>>(
        http::status::misdirected_request, request.version(),
        html_page("Not this server", "This server does not serve that name."));
    response->set(http::field::content_type, "text/html; charset=utf-8");
    response->keep_alive(false);
    // Content-Length is worked out from the body, so this comes after the body is set.
    response->prepare_payload();
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code, std::size_t) {
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                      });
    return;
  }
  if (websocket::is_upgrade(request)) {
    // The deadline set in read() belongs to the stream and would go along with it, cutting off a
    // live session when it passed.
    stream_.expires_never();
    srv_.upgrade(std::move(stream_), std::move(request), std::move(*waiting_));
    // Moving from the place leaves the optional engaged, so it is emptied here. No read follows an
    // upgrade, so this branch runs at most once for a connection.
    waiting_.reset();
    return;
  }
  auto response = std::make_shared<http::response<http::string_body>>(srv_.page(request));
  // Counted before the write, so an answer the peer never received counts too.
  srv_.metrics().answered(handler, response->result_int());
  http::async_write(stream_, *response,
                    [self = shared_from_this(), response](beast::error_code write_ec, std::size_t) {
                      if (write_ec) return;
                      if (response->keep_alive()) {
                        self->read();
                      } else {
                        beast::error_code ignored;
                        // Only the sending side is shut: the peer sees the end of the response,
                        // and the socket closes once this handler lets go of the connection.
                        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                      }
                    });
}

}  // namespace

// The checks run from method to path to free places, and the first that fails decides: a POST to
// /x gets 405, not 404. HEAD gets 405 too.
http::response<http::string_body> server::page(const http::request<http::string_body>& request) {
  http::response<http::string_body> response;
  response.version(request.version());
  response.keep_alive(request.keep_alive());
  response.set(http::field::server, "zorhost");
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Referrer-Policy", "no-referrer");
  response.set(http::field::content_type, "text/html; charset=utf-8");
  // Inline script and style may run and connections may go back to this server. Whatever else a
  // page could load, such as images or fonts, falls under default-src and is blocked.
  response.set("Content-Security-Policy",
               "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
               "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  // The target includes any query, so "/?a=1" is not "/" and gets 404.
  const std::string target(request.target());
  if (request.method() != http::verb::get) {
    response.result(http::status::method_not_allowed);
    response.set(http::field::allow, "GET");
    response.body() = html_page("Not allowed", "This server serves one page.");
  } else if (target != "/" && target != "/index.html") {
    response.result(http::status::not_found);
    response.body() = html_page("Not found", "The terminal is at /.");
  } else if (full()) {
    // Serving the page takes no place, so one that is free now may be gone when the page opens its
    // WebSocket.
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

// The stream, request and place are owned here from now on: returning early closes the connection.
void server::upgrade(beast::tcp_stream stream, http::request<http::string_body> request,
                     waiting_room::place waiting) {
  if (stopping_) return;
  // Read before the stream is moved away, as both the log line and the session need it.
  std::string peer = peer_of(stream);
  const std::string_view origin = text_of(request[http::field::origin]);
  if (!own_origin(origin, text_of(request[http::field::host]))) {
    metrics_.answered(metrics_registry::handler::websocket, static_cast<unsigned>(http::status::forbidden));
    std::cout << log_prefix() << peer << ": refused, the page came from another site ("
              << loggable(origin) << ")" << std::endl;
    auto response = std::make_shared<http::response<http::string_body>>(
        http::status::forbidden, request.version(),
        html_page("Refused", "Open the terminal from this server's own page."));
    response->set(http::field::content_type, "text/html; charset=utf-8");
    response->keep_alive(false);
    response->prepare_payload();
    // The stream is a local of this function, so it moves to the heap, where the handler keeps it
    // until the write is over.
    auto held = std::make_shared<beast::tcp_stream>(std::move(stream));
    http::async_write(*held, *response, [held, response](beast::error_code, std::size_t) {
      beast::error_code ignored;
      held->socket().shutdown(tcp::socket::shutdown_both, ignored);
    });
    return;
  }
  // No pointer to the session is kept here, so from start() on it has to keep itself alive.
  std::make_shared<browser_session>(std::move(stream), *this, std::move(peer), std::move(waiting))
      ->start(std::move(request));
}

std::string server::full_text() const {
  return "All " + std::to_string(o_.web.max_sessions) +
         " terminals of this server are in use. Try again in a while.";
}

// One accept is pending at a time, and each handler starts the next. The handler holds a bare
// pointer to the server, which must therefore outlive it. Once stopping_ is set, the chain ends
// here.
void server::accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket s) {
    if (stopping_) return;
    if (ec) {
      // Out of descriptors, say: a moment later, rather than a busy loop.
      std::cerr << log_prefix() << "accept: " << ec.message() << "\n";
      // The timer's own handler holds it; without that it would be destroyed at the end of this
      // block and the wait cancelled.
      auto pause = std::make_shared<net::steady_timer>(ioc_, std::chrono::milliseconds(100));
      pause->async_wait([this, pause](beast::error_code) { accept(); });
      return;
    }
    beast::error_code ignored;
    // If the peer has already gone, remote_endpoint() sets the error and gives an empty endpoint,
    // so the connection is entered under the unspecified address instead of throwing.
    auto waiting = waiting_->enter(s.remote_endpoint(ignored).address());
    if (!waiting) {
      // This peer (or every peer together) has as many connections waiting
      // as it may: this one is closed before it costs more.
      s.close(ignored);
    } else {
      // A screen update goes out at once, not after the one before it is
      // acknowledged (about 40 ms on a quiet connection).
      s.set_option(tcp::no_delay(true), ignored);
      std::make_shared<http_connection>(std::move(s), *this, std::move(*waiting))->start();
    }
    accept();
  });
}

}  // namespace zor::zorhost::web
