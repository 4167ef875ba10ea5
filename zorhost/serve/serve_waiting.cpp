#include "serve_waiting.h"

namespace zor::zorhost::web {
namespace {

// An IPv4 address is one peer; an IPv6 peer is its /64, the least a site
// or a provider hands out, so one machine's many addresses count once.
std::array<uint8_t, 16> key_of(const boost::asio::ip::address& peer) {
  std::array<uint8_t, 16> key{};
  if (peer.is_v4()) {
    auto bytes = peer.to_v4().to_bytes();
    std::copy(bytes.begin(), bytes.end(), key.begin());
  } else {
    auto bytes = peer.to_v6().to_bytes();
    std::copy(bytes.begin(), bytes.begin() + 8, key.begin());
    key[15] = 6;  // apart from every IPv4 key
  }
  return key;
}

}  // namespace

waiting_room::waiting_room(int total_limit) : counts_(std::make_shared<counts>()) {
  counts_->limit = total_limit;
}

std::optional<waiting_room::place> waiting_room::enter(const boost::asio::ip::address& peer) {
  const peer_key key = key_of(peer);
  int& mine = counts_->by_peer[key];
  if (mine >= WAITING_PER_PEER || counts_->total >= counts_->limit) {
    if (mine == 0) counts_->by_peer.erase(key);
    return std::nullopt;
  }
  ++mine;
  ++counts_->total;
  return place(counts_, key);
}

waiting_room::place::~place() {
  if (!counts_) return;  // moved from
  --counts_->total;
  auto it = counts_->by_peer.find(peer_);
  if (it != counts_->by_peer.end() && --it->second == 0) counts_->by_peer.erase(it);
}

}  // namespace zor::zorhost::web
