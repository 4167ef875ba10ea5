// Connections that are not a session yet: an HTTP connection until its
// request is read, a WebSocket until its hello. Each holds a place counted
// for its peer and overall; beyond either limit a new connection is closed
// at once, and each has a few seconds to say what it wants. So silent or
// slow connections, however many, leave room for a browser that speaks,
// and a session slot goes only to a hello that was let in.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace zor::zorhost::web {

// The time a connection has for its request, and a WebSocket for its hello.
constexpr auto WAITING_TIMEOUT = std::chrono::seconds(5);
// At most this many waiting connections of one peer: behind a reverse
// proxy every browser is the proxy's peer, and a shift's hand-helds
// reconnecting at once each wait a few milliseconds only.
constexpr int WAITING_PER_PEER = 32;

class waiting_room {
  using peer_key = std::array<uint8_t, 16>;
  struct counts {
    std::map<peer_key, int> by_peer;
    int total = 0;
    int limit = 0;
  };

 public:
  // The place of one waiting connection, given back when it is destroyed.
  class place {
   public:
    place(std::shared_ptr<counts> c, peer_key peer) : counts_(std::move(c)), peer_(peer) {}
    place(place&&) = default;
    place& operator=(place&&) = delete;
    place(const place&) = delete;
    place& operator=(const place&) = delete;
    ~place();

   private:
    std::shared_ptr<counts> counts_;
    peer_key peer_;
  };

  explicit waiting_room(int total_limit);
  // A place for a connection of `peer`, or none when its peer or the
  // server has as many waiting as it may.
  std::optional<place> enter(const boost::asio::ip::address& peer);
  int limit() const { return counts_->limit; }

 private:
  std::shared_ptr<counts> counts_;
};

}  // namespace zor::zorhost::web
