// One browser's WebSocket: the hello with the secret, then the relay
// between the page and its session process.
#pragma once

#include <sys/types.h>

#include <boost/asio/generic/seq_packet_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serve_waiting.h"

namespace zor::zorhost::web {

class server;

class browser_session : public std::enable_shared_from_this<browser_session> {
 public:
  browser_session(boost::beast::tcp_stream stream, server& srv, std::string peer,
                  waiting_room::place waiting);
  ~browser_session();

  void start(boost::beast::http::request<boost::beast::http::string_body> request);

 private:
  void on_accept(boost::beast::error_code ec);
  void on_hello(boost::beast::error_code ec);
  void begin_session();
  void refuse(const std::string& text, uint16_t code);
  void relay_page();
  void relay_session();
  void end(const char* why);

  static constexpr std::size_t PACKET_MAX = 65536;  // a session's packet

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  server& srv_;
  // The server is gone before the sessions whose handlers it never ran.
  std::weak_ptr<server> srv_alive_;
  std::string peer_;
  std::optional<waiting_room::place> waiting_;  // held until the hello
  std::optional<int> slot_;  // held from the hello until the session process takes it
  boost::asio::steady_timer hello_timer_;
  boost::beast::flat_buffer from_page_;
  std::vector<char> from_session_ = std::vector<char>(PACKET_MAX);
  std::string own_message_;  // what the server itself says to the page
  std::optional<boost::asio::generic::seq_packet_protocol::socket> channel_;
  boost::asio::generic::seq_packet_protocol::socket::message_flags packet_flags_{};
  pid_t pid_ = 0;
  std::string id_;
  std::string claim_;  // the browser's, sent it with its id
  bool ended_ = false;
};

}  // namespace zor::zorhost::web
