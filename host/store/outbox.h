// An outbox: rows for a remote store kept first in a local SQLite file, so
// that none is lost while the remote store cannot be reached. Each row is
// on disk before post() returns and goes to the remote store in the order
// posted, carrying a key of its own (the terminal id and a sequence number)
// so that sending it again after an unknown outcome books it once: the
// remote statement takes the key as its first two values and ends in
// ON CONFLICT (key columns) DO NOTHING.
//
// What the operator must be told is kept until the script says it was
// shown: the outcome of the last post until the next post (or seen(), or
// destroying the outbox); a row refused after its post said it waits until
// seen(). A post whose outcome was never acknowledged (the terminal was
// killed or lost power in between) is handed back by recovered() at the
// next start, as it stands when asked.
//
// The file keeps its own high-water mark beside it (in the claim file): an
// outbox file emptied, replaced or cut back (its write-ahead log lost) is
// told from a new one and refused, instead of starting afresh without the
// rows that waited there.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session_tally.h"
#include "sqlite_store.h"
#include "store.h"

namespace zor::host {

class outbox {
 public:
  // stuck: the remote store refused the row for a cause that is neither a
  // constraint nor a value it cannot take (a trigger's error, say), MOST_TRIES
  // times: it is set aside, kept, and the rows behind it go on.
  enum class outcome { sent, waiting, refused, stuck };
  struct entry {
    int64_t sequence = 0;  // also the handle seen() and retry() take
    std::vector<store_value> values;
    outcome state = outcome::waiting;
    std::string message;  // why it waits, was refused or is stuck
  };
  static constexpr int MOST_TRIES = 3;

  // std::invalid_argument for a statement that cannot be sent twice safely;
  // store_error when the local file cannot hold the outbox, is the outbox
  // of another one at work (in this process or another: two outboxes on one
  // file would send, acknowledge and report each other's rows), or has lost
  // rows it held.
  outbox(std::shared_ptr<sqlite_store> local, std::shared_ptr<store> remote, std::string sql,
         std::string terminal);
  ~outbox();
  outbox(const outbox&) = delete;
  outbox& operator=(const outbox&) = delete;

  // Keeps the row, then sends every waiting row in order, this one last.
  // refused: the remote store refused the row's values (a constraint such
  // as a lot already booked). store_error only when the local file cannot
  // take the row (then nothing was kept, and the words name the file): once
  // it is kept, no later failure raises.
  entry post(const std::vector<store_value>& values);
  // Sends waiting rows in order until one cannot go; the rows still waiting.
  // Nothing is sent while a transaction is open on either store.
  int64_t deliver();
  // deliver() again and again, a fifth of a second apart, until nothing
  // waits or `within` has passed.
  int64_t flush(std::chrono::milliseconds within);
  // While the terminal waits for the operator: deliver(), at most once a
  // second while the remote store answers, less often (up to every 30 s)
  // while it does not.
  void idle();
  // When idle() will try next: never while nothing waits.
  std::chrono::steady_clock::time_point next_try() const {
    return waiting_ == 0 ? std::chrono::steady_clock::time_point::max() : next_try_;
  }
  int64_t pending() const { return waiting_; }
  const std::filesystem::path& file() const { return local_->file(); }
  // From now on what becomes of the rows, and how many wait, is told to
  // `tally` (which outlives the outbox).
  void count_in(session_tally* tally);
  int64_t stuck_count() const { return stuck_; }

  // Rows refused after the script was told they wait (or was told nothing):
  // each stays, handed out again, until seen().
  std::vector<entry> refused();
  // The post under way when the outbox was last closed without its outcome
  // acknowledged, read as it stands now; until seen() or the next post.
  std::optional<entry> recovered();
  // The operator was shown this row's outcome: a refused (or sent) row is
  // done with; the recovered post is acknowledged.
  void seen(int64_t sequence);
  // Rows set aside; retry() makes one wait again (false: no such stuck row).
  std::vector<entry> stuck();
  bool retry(int64_t sequence);

 private:
  int64_t send_waiting();
  void tell(session_tally::receipt what) {
    if (tally_) tally_->receipt_done(what);
  }
  void tell_waiting();
  // The local file failed where the outbox goes on (or says the row is
  // not kept); what the script's own calls raise is the script's to see.
  void local_failed(const store_error& e) {
    if (tally_) tally_->store_failed(store_kind::sqlite, e.what_kind);
  }
  void acknowledge(int64_t sequence, bool shown);
  void write_acknowledged();
  std::optional<entry> read_entry(int64_t sequence);
  std::vector<entry> entries(const char* sql, std::span<const store_value> params);
  void count_rows();
  void check_mark(std::optional<int64_t> next_seq);

  int claim_ = -1;  // the lock file that makes the local file this outbox's alone; it holds the mark
  std::shared_ptr<sqlite_store> local_;
  std::shared_ptr<store> remote_;
  std::string sql_;
  std::string terminal_;
  int64_t waiting_ = 0;
  int64_t stuck_ = 0;
  int64_t next_seq_ = 0;
  std::optional<int64_t> unacknowledged_;
  // The remote store has the unacknowledged row, which the file still has
  // waiting: written with its acknowledgement (sent again after a kill,
  // its key books it once).
  std::optional<int64_t> sent_unwritten_;
  bool recovering_ = false;          // unacknowledged_ was found at the start
  std::optional<int64_t> posting_;   // the row post() is sending, and what became of it
  entry posted_;
  std::chrono::steady_clock::time_point next_try_{};
  std::chrono::milliseconds backoff_{0};
  session_tally* tally_ = nullptr;
  int64_t waiting_told_ = 0;  // what tally_ was told waits here
};

}  // namespace zor::host
