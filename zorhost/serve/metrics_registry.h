// What zorhost serve's metrics count: the server's own figures (sessions
// started and refused, requests, WebSocket messages), kept here on its one
// thread, and what its session processes do with their stores (receipts,
// verifications, store errors), which each process adds up in a block of
// counters of its session slot.
//
// The blocks are one anonymous MAP_SHARED mapping made before the first
// fork, so every session process shares it with the server: a session
// adds to its own block with relaxed atomics, which costs it no lock, no
// message and no system call, and the server sums the blocks on a scrape.
// When a session ends its block is folded into the server's totals and
// zeroed (see fold), so a counter never goes down and the slot's next
// session starts from nothing. Messages over the session's channel would
// have cost a system call each and a kind of packet for the relay to
// tell from the page's; a file per session, a thousand reads a scrape.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "prometheus_text.h"
#include "session_tally.h"

namespace zor::zorhost::web {

// One session slot's counters, each at an index of its own (so folding
// and summing are loops), all as unsigned 64-bit numbers; the rows waiting
// go up and down, in two's complement.
namespace counter {
// The upper bounds of the verification times' buckets, in seconds: a file
// lookup takes microseconds, a store's statement milliseconds, and a store
// that does not answer its time-out (2 s unless set).
inline constexpr std::array<double, 17> VERIFY_BOUNDS = {
    0.00001, 0.000025, 0.00005, 0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
    0.01,    0.025,    0.05,    0.1,    0.25,    0.5,    1,     2.5};
inline constexpr std::size_t BUCKETS = VERIFY_BOUNDS.size() + 1;  // the last beyond every bound
inline constexpr std::size_t ANSWERS = 4;                         // valid, not valid, no file, unanswered
inline constexpr std::size_t ERROR_KINDS = 3;                     // store_error::kind

inline constexpr std::size_t RECEIPTS = 0;                        // + session_tally::receipt
inline constexpr std::size_t WAITING = RECEIPTS + std::size_t{host::session_tally::RECEIPT_KINDS};
inline constexpr std::size_t STORE_ERRORS = WAITING + 1;          // + store * ERROR_KINDS + kind
inline constexpr std::size_t VERIFICATIONS = STORE_ERRORS + std::size_t{host::STORE_KINDS} * ERROR_KINDS;
// Of each source of answers, from VERIFICATIONS + source * PER_SOURCE:
inline constexpr std::size_t ANSWER = 0;                          // + answer
inline constexpr std::size_t BUCKET = ANSWER + ANSWERS;           // + bucket
inline constexpr std::size_t NANOSECONDS = BUCKET + BUCKETS;      // the time of them all
inline constexpr std::size_t PER_SOURCE = NANOSECONDS + 1;
inline constexpr std::size_t COUNT = VERIFICATIONS + std::size_t{host::Host::VERIFY_SOURCES} * PER_SOURCE;
}  // namespace counter

// A cache line's multiple, so two sessions never write the same line.
struct alignas(64) slot_counts {
  std::array<std::atomic<uint64_t>, counter::COUNT> n{};
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared between processes");

// In a session process: its slot's tally, which its stores tell.
class slot_tally final : public host::session_tally {
 public:
  explicit slot_tally(slot_counts& counts) : c_(counts) {}
  void receipt_done(receipt what) override;
  void waiting_changed(int64_t change) override;
  void store_failed(host::store_kind store, host::store_error::kind what) override;
  void verified(host::Host::verify_source source, uint16_t answer, std::chrono::nanoseconds took) override;

 private:
  slot_counts& c_;
};

class metrics_registry {
 public:
  enum class refusal { token, full, failed };
  enum class handler { page, websocket, metrics };

  // `slots` blocks shared with the session processes; none (0) when the
  // server has no metrics, and then no session counts anything.
  explicit metrics_registry(int slots);
  ~metrics_registry();
  metrics_registry(const metrics_registry&) = delete;
  metrics_registry& operator=(const metrics_registry&) = delete;

  void session_started() { ++started_; }
  void session_refused(refusal why) { ++refused_[static_cast<std::size_t>(why)]; }
  void answered(handler h, unsigned status) { ++requests_[{h, status}]; }
  void message(bool from_page) { ++messages_[from_page ? 0 : 1]; }

  // For the session process of `slot`, forked after this registry was
  // made; none without metrics.
  std::optional<slot_tally> tally_of(int slot);
  // The session of `slot` has ended, so nothing writes its block: what it
  // counted is the server's now, but the rows it had waiting are no
  // longer waiting in an open session.
  void fold(int slot);

  // What the server knows only when asked: its sessions open now, and the
  // most it takes.
  struct figures {
    std::size_t sessions_open = 0;
    int sessions_max = 0;
  };
  void write(prometheus_text& out, const figures& now) const;

 private:
  slot_counts* blocks_ = nullptr;
  int slots_ = 0;
  std::array<uint64_t, counter::COUNT> ended_{};  // of the sessions that ended
  uint64_t started_ = 0;
  std::array<uint64_t, 3> refused_{};
  std::map<std::pair<handler, unsigned>, uint64_t> requests_;
  std::array<uint64_t, 2> messages_{};  // from the pages, to them
};

}  // namespace zor::zorhost::web
