// zorhost serve --metrics ADDR:PORT: GET /metrics on a listener of its own,
// in the Prometheus text format, for a monitoring server to scrape. With
// --token it asks the page's token, as `Authorization: Bearer TOKEN` (a
// scraper's bearer token file); like the page, it answers only a Host
// this server serves.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <memory>

namespace zor::zorhost::web {

class server;

class metrics_endpoint : public std::enable_shared_from_this<metrics_endpoint> {
 public:
  metrics_endpoint(boost::asio::io_context& ioc, const boost::asio::ip::tcp::endpoint& at, server& srv);
  void start() { accept(); }
  boost::asio::ip::tcp::endpoint local_endpoint() const { return acceptor_.local_endpoint(); }
  void stop();

 private:
  void accept();

  boost::asio::ip::tcp::acceptor acceptor_;
  server& srv_;
  std::shared_ptr<int> connections_ = std::make_shared<int>(0);  // open now
};

}  // namespace zor::zorhost::web
