/*
 * Counts what the session processes do with their stores and renders those counts, with the
 * server's own figures, as one scrape's text. A session process adds to its slot's block through a
 * slot_tally, while the server reads the same shared memory. Writer and reader meet only through
 * the index arithmetic of the counter namespace, so a layout change must reach both the adding
 * methods and write(). A count lives either in a slot's block or, after fold(), in ended_, and
 * write() adds the two.
 */
#include "metrics_registry.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "zor/module.h"

namespace zor::zorhost::web {
namespace {

using source = host::Host::verify_source;

// The tables here are indexed by enum value or counter offset, so their order is part of the
// meaning: swapping two names relabels the counts without any compile error.
constexpr std::array<std::string_view, host::Host::VERIFY_SOURCES> SOURCE_NAMES = {
    "file", "check", "sqlite", "postgres", "function"};
constexpr std::array<std::string_view, counter::ANSWERS> ANSWER_NAMES = {"valid", "not_valid",
                                                                          "no_file", "unanswered"};
constexpr std::array<std::string_view, host::STORE_KINDS> STORE_NAMES = {"sqlite", "postgres"};
constexpr std::array<std::string_view, counter::ERROR_KINDS> ERROR_NAMES = {"unavailable",
                                                                             "timed_out", "failed"};
constexpr std::array<std::string_view, 3> REFUSAL_NAMES = {"token", "full", "failed"};
constexpr std::array<std::string_view, 3> HANDLER_NAMES = {"page", "websocket", "metrics"};

// Gives an answer's position in ANSWER_NAMES, so the two must change together. A code not named in
// the switch counts as no_file, which keeps the index in range whatever arrives.
std::size_t answer_index(uint16_t answer) {
  switch (answer) {
    case ZOR_VERIFY_VALID: return 0;
    case ZOR_VERIFY_NOT_VALID: return 1;
    case ZOR_VERIFY_UNANSWERED: return 3;
    default: return 2;
  }
}

// Relaxed order makes each addition whole but orders nothing between counters: a scrape in the
// middle of verified() may see the answer counted and its bucket not yet.
void add(std::atomic<uint64_t>& n, uint64_t by) { n.fetch_add(by, std::memory_order_relaxed); }

}  // namespace

void slot_tally::receipt_done(receipt what) {
  add(c_.n[counter::RECEIPTS + static_cast<std::size_t>(what)], 1);
}

void slot_tally::waiting_changed(int64_t change) {
  // A negative change becomes a huge unsigned number and the addition wraps: 5 waiting plus -1,
  // which is 2^64 - 1, gives 4.
  add(c_.n[counter::WAITING], static_cast<uint64_t>(change));
}

void slot_tally::store_failed(host::store_kind store, host::store_error::kind what) {
  // Store and kind form a flattened table, one row of ERROR_KINDS per store: store 1 with kind 2
  // lands at STORE_ERRORS + 5. write() reads it back by the same formula.
  add(c_.n[counter::STORE_ERRORS + static_cast<std::size_t>(store) * counter::ERROR_KINDS +
           static_cast<std::size_t>(what)],
      1);
}

void slot_tally::verified(source from, uint16_t answer, std::chrono::nanoseconds took) {
  const std::size_t base = counter::VERIFICATIONS + static_cast<std::size_t>(from) * counter::PER_SOURCE;
  const double seconds = std::chrono::duration<double>(took).count();
  // lower_bound finds the first bound not less than the time, so a time equal to a bound belongs
  // to that bound's bucket, as Prometheus's "le" means. 3 ms passes 0.0025 and takes index 8
  // (0.005); 3 s passes them all and takes index 17, the last bucket.
  const auto bucket = static_cast<std::size_t>(
      std::lower_bound(counter::VERIFY_BOUNDS.begin(), counter::VERIFY_BOUNDS.end(), seconds) -
      counter::VERIFY_BOUNDS.begin());
  add(c_.n[base + counter::ANSWER + answer_index(answer)], 1);
  add(c_.n[base + counter::BUCKET + bucket], 1);
  // A negative duration adds nothing; cast as it is, it would wrap and make the sum go down.
  add(c_.n[base + counter::NANOSECONDS], static_cast<uint64_t>(std::max<int64_t>(took.count(), 0)));
}

metrics_registry::metrics_registry(int slots) {
  // With blocks_ null and slots_ 0, tally_of() gives nullopt, fold() returns at once and write()
  // sums no block. mmap would refuse a length of zero.
  if (slots <= 0) return;
  const std::size_t size = sizeof(slot_counts) * static_cast<std::size_t>(slots);
  // MAP_SHARED is what lets the server see a child's additions: in a private mapping they would
  // stay in the child's own copy. The mapping starts on a page boundary, which also meets
  // slot_counts' 64-byte alignment.
  void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) {
    throw std::runtime_error(std::string("--metrics: no memory for the sessions' counters: ") +
                             std::strerror(errno));
  }
  blocks_ = static_cast<slot_counts*>(at);
  slots_ = slots;
  for (int i = 0; i < slots; ++i) new (&blocks_[i]) slot_counts();
}

metrics_registry::~metrics_registry() {
  if (blocks_) munmap(blocks_, sizeof(slot_counts) * static_cast<std::size_t>(slots_));
}

std::optional<slot_tally> metrics_registry::tally_of(int slot) {
  if (slot < 0 || slot >= slots_) return std::nullopt;
  // The tally refers into the mapping, so it must not be used after the registry is destroyed.
  return slot_tally(blocks_[static_cast<std::size_t>(slot)]);
}

void metrics_registry::fold(int slot) {
  if (slot < 0 || slot >= slots_) return;
  auto& block = blocks_[static_cast<std::size_t>(slot)].n;
  for (std::size_t i = 0; i < counter::COUNT; ++i) {
    // Reads and zeroes in one step, so a second fold of the same slot adds only zeros.
    const uint64_t n = block[i].exchange(0, std::memory_order_relaxed);
    // ended_[WAITING] therefore stays 0, and the gauge in write() comes from the blocks alone.
    // Were a block folded while its session still ran, a later -1 would show as a negative number
    // of waiting rows.
    if (i != counter::WAITING) ended_[i] += n;
  }
}

void metrics_registry::write(prometheus_text& out, const figures& now) const {
  std::array<uint64_t, counter::COUNT> n = ended_;
  for (std::size_t s = 0; s < static_cast<std::size_t>(slots_); ++s) {
    // Unsigned wrapping keeps the WAITING sum right even when one block's value stands for a
    // negative number.
    for (std::size_t i = 0; i < counter::COUNT; ++i) n[i] += blocks_[s].n[i].load(std::memory_order_relaxed);
  }

  out.family("zorhost_sessions_open", "gauge", "Browser sessions whose process runs now.");
  // The cast picks one of sample()'s three number overloads; a plain int, like sessions_max below,
  // would be ambiguous between them.
  out.sample("zorhost_sessions_open", {}, static_cast<uint64_t>(now.sessions_open));
  out.family("zorhost_sessions_max", "gauge", "The most browser sessions the server runs at once.");
  out.sample("zorhost_sessions_max", {}, static_cast<uint64_t>(now.sessions_max));
  out.family("zorhost_sessions_started_total", "counter", "Browser sessions started.");
  out.sample("zorhost_sessions_started_total", {}, started_);
  out.family("zorhost_sessions_refused_total", "counter",
             "Browser sessions refused after their hello: a missing or wrong token, every session "
             "taken, or no process to be had.");
  for (std::size_t r = 0; r < REFUSAL_NAMES.size(); ++r) {
    out.sample("zorhost_sessions_refused_total", {{"reason", REFUSAL_NAMES[r]}}, refused_[r]);
  }
  out.family("zorhost_http_requests_total", "counter",
             "HTTP requests answered: the page, the WebSocket's upgrade and the metrics, by status.");
  // Only the pairs of handler and status that occurred have a sample, in the map's order, so the
  // output's order is the same from scrape to scrape.
  for (const auto& [key, count] : requests_) {
    const std::string code = std::to_string(key.second);
    out.sample("zorhost_http_requests_total",
               {{"handler", HANDLER_NAMES[static_cast<std::size_t>(key.first)]}, {"code", code}},
               count);
  }
  out.family("zorhost_websocket_messages_total", "counter",
             "WebSocket messages relayed: received from the pages (keys, scans) and sent to them "
             "(screen updates, status words).");
  out.sample("zorhost_websocket_messages_total", {{"direction", "received"}}, messages_[0]);
  out.sample("zorhost_websocket_messages_total", {{"direction", "sent"}}, messages_[1]);

  using receipt = host::session_tally::receipt;
  const auto receipts = [&](const char* name, receipt what, const char* help) {
    out.family(name, "counter", help);
    out.sample(name, {}, n[counter::RECEIPTS + static_cast<std::size_t>(what)]);
  };
  receipts("zorhost_receipts_posted_total", receipt::posted, "Receipts the outboxes kept to send.");
  receipts("zorhost_receipts_sent_total", receipt::sent, "Receipts the remote stores took.");
  receipts("zorhost_receipts_refused_total", receipt::refused,
           "Receipts the remote stores refused for their values (a lot booked already).");
  receipts("zorhost_receipts_stuck_total", receipt::stuck,
           "Receipts set aside after the remote store refused them three times for another cause.");
  out.family("zorhost_receipts_waiting", "gauge",
             "Receipts waiting in the outboxes of the sessions open now for the remote store.");
  // Back to signed, so that a sum of 2^64 - 1 prints as -1.
  out.sample("zorhost_receipts_waiting", {}, static_cast<int64_t>(n[counter::WAITING]));

  out.family("zorhost_store_errors_total", "counter",
             "Statements a store did not carry out: not reached, no answer in time, or an error.");
  for (std::size_t s = 0; s < STORE_NAMES.size(); ++s) {
    for (std::size_t e = 0; e < counter::ERROR_KINDS; ++e) {
      out.sample("zorhost_store_errors_total", {{"store", STORE_NAMES[s]}, {"error", ERROR_NAMES[e]}},
                 n[counter::STORE_ERRORS + s * counter::ERROR_KINDS + e]);
    }
  }

  // Only the sources that answered (and no family before any did): a
  // script uses one or two of the five, and twenty lines of zeros for each
  // of the others would hide them.
  std::array<bool, host::Host::VERIFY_SOURCES> used{};
  for (std::size_t s = 0; s < SOURCE_NAMES.size(); ++s) {
    const std::size_t base = counter::VERIFICATIONS + s * counter::PER_SOURCE;
    // The sums include the ended sessions, so a source that has answered once stays in the output
    // after its session is folded.
    for (std::size_t a = 0; a < counter::ANSWERS; ++a) used[s] = used[s] || n[base + counter::ANSWER + a] > 0;
  }
  // This leaves the whole method, so a family that must appear regardless of verifications belongs
  // above this line.
  if (std::find(used.begin(), used.end(), true) == used.end()) return;
  out.family("zorhost_verifications_total", "counter",
             "VerifyValue answers, by where they came from (the data folder's file, the GS1 "
             "checks, a store, a script function) and the answer.");
  for (std::size_t s = 0; s < SOURCE_NAMES.size(); ++s) {
    if (!used[s]) continue;
    const std::size_t base = counter::VERIFICATIONS + s * counter::PER_SOURCE;
    for (std::size_t a = 0; a < counter::ANSWERS; ++a) {
      out.sample("zorhost_verifications_total", {{"store", SOURCE_NAMES[s]}, {"answer", ANSWER_NAMES[a]}},
                 n[base + counter::ANSWER + a]);
    }
  }
  out.family("zorhost_verification_duration_seconds", "histogram",
             "The time a VerifyValue took to answer, by where the answer came from.");
  // A second loop over the sources, because the format wants all samples of one family together.
  for (std::size_t s = 0; s < SOURCE_NAMES.size(); ++s) {
    if (!used[s]) continue;
    const std::size_t base = counter::VERIFICATIONS + s * counter::PER_SOURCE;
    // The buckets go out as counted, one by one; histogram() does the accumulating. The time turns
    // from nanoseconds to seconds: 1500000 becomes 0.0015.
    out.histogram("zorhost_verification_duration_seconds", {{"store", SOURCE_NAMES[s]}},
                  counter::VERIFY_BOUNDS,
                  std::span<const uint64_t>(n.data() + base + counter::BUCKET, counter::BUCKETS),
                  static_cast<double>(n[base + counter::NANOSECONDS]) / 1e9);
  }
}

}  // namespace zor::zorhost::web
