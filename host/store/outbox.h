// An outbox: rows for a remote store kept first in a local SQLite file, so
// that none is lost while the remote store cannot be reached. Each row is
// on disk before post() returns and goes to the remote store in the order
// posted, carrying a key of its own (the terminal id and a sequence number)
// so that sending it again after an unknown outcome books it once: the
// remote statement takes the key as its first two values and ends in
// ON CONFLICT (key columns) DO NOTHING.
//
// The outcome of a post is acknowledged by the next post or by destroying
// the outbox. A post whose outcome was never acknowledged (the terminal was
// killed or lost power in between) is handed back once, at the next start,
// by take_recovered(), so that the operator learns what became of it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sqlite_store.h"
#include "store.h"

namespace zor::host {

class outbox {
 public:
  enum class outcome { sent, waiting, refused };
  struct entry {
    int64_t sequence = 0;
    std::vector<store_value> values;
    outcome state = outcome::waiting;
    std::string message;  // why it waits or was refused
  };

  // std::invalid_argument for a statement that cannot be sent twice safely;
  // store_error when the local file cannot hold the outbox, or is the
  // outbox of another one at work (in this process or another): two
  // outboxes on one file would send, acknowledge and report each other's
  // rows.
  outbox(std::shared_ptr<sqlite_store> local, std::shared_ptr<store> remote, std::string sql,
         std::string terminal);
  ~outbox();
  outbox(const outbox&) = delete;
  outbox& operator=(const outbox&) = delete;

  // Keeps the row, then sends every waiting row in order, this one last.
  // refused: the remote store refused the row's values (a constraint such
  // as a lot already booked); the row is gone. store_error only when the
  // local file cannot take it (then nothing was kept).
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
  int64_t pending() const { return waiting_; }

  // Rows refused after the script was told they wait: each handed out once.
  std::vector<entry> take_refused();
  std::optional<entry> take_recovered();

 private:
  void acknowledge();
  std::optional<entry> read_entry(int64_t sequence);
  void count_waiting();

  int claim_ = -1;  // the lock file that makes the local file this outbox's alone
  std::shared_ptr<sqlite_store> local_;
  std::shared_ptr<store> remote_;
  std::string sql_;
  std::string terminal_;
  int64_t waiting_ = 0;
  std::optional<int64_t> unacknowledged_;
  std::optional<entry> recovered_;
  std::chrono::steady_clock::time_point next_try_{};
  std::chrono::milliseconds backoff_{0};
};

}  // namespace zor::host
