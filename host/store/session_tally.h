// What a session's stores and verifications did, told as it happens to
// whoever counts it (zorhost serve's metrics). An outbox or store given
// none tells nothing. Every call is cheap and never throws.
#pragma once

#include <chrono>
#include <cstdint>

#include "host.h"
#include "store.h"

namespace zor::host {

class session_tally {
 public:
  // What became of an outbox's rows: kept by post(), taken by the remote
  // store, refused for their values, or set aside after MOST_TRIES.
  enum class receipt : uint8_t { posted, sent, refused, stuck };
  static constexpr int RECEIPT_KINDS = 4;

  virtual void receipt_done(receipt what) = 0;
  // The rows waiting in the session's outboxes went up (or down) by `change`.
  virtual void waiting_changed(int64_t change) = 0;
  // A statement of a store failed.
  virtual void store_failed(store_kind store, store_error::kind what) = 0;
  // A VerifyValue answered (Host::on_verified).
  virtual void verified(Host::verify_source source, uint16_t answer, std::chrono::nanoseconds took) = 0;

 protected:
  ~session_tally() = default;
};

}  // namespace zor::host
