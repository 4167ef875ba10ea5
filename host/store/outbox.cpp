#include "outbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <stdexcept>
#include <thread>

#include "placeholders.h"

namespace zor::host {
namespace {

constexpr std::chrono::milliseconds IDLE_PERIOD{1000};
constexpr std::chrono::milliseconds LONGEST_BACKOFF{30000};
constexpr std::chrono::milliseconds FLUSH_STEP{200};

const char* SCHEMA = R"(
CREATE TABLE IF NOT EXISTS zor_outbox (
  seq INTEGER PRIMARY KEY,
  terminal TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('waiting', 'sent', 'refused')),
  message TEXT,
  reported INTEGER NOT NULL DEFAULT 0);  -- 1 once the script was handed its state
CREATE TABLE IF NOT EXISTS zor_outbox_value (
  seq INTEGER NOT NULL, n INTEGER NOT NULL, value, PRIMARY KEY (seq, n)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS zor_outbox_state (next_seq INTEGER NOT NULL, unacknowledged INTEGER);
)";

bool sends_twice_safely(std::string sql) {
  std::transform(sql.begin(), sql.end(), sql.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return sql.find("ON CONFLICT") != std::string::npos && sql.find("DO NOTHING") != std::string::npos;
}

outbox::outcome outcome_of(const std::string& state) {
  if (state == "sent") return outbox::outcome::sent;
  if (state == "refused") return outbox::outcome::refused;
  return outbox::outcome::waiting;
}

// Only a new row must be on disk before post() goes on; what is written
// about it later (sent, refused, reported) may be lost with the power
// without harm: the row is sent again, and its key books it once. So those
// writes do without a sync each, and the store is durable again after them.
struct relaxed_sync {
  explicit relaxed_sync(sqlite_store& store) : db(store) { db.set_durable(false); }
  ~relaxed_sync() {
    try {
      db.set_durable(true);
    } catch (const store_error&) {
      // A PRAGMA that cannot fail short of a broken connection.
    }
  }
  relaxed_sync(const relaxed_sync&) = delete;
  relaxed_sync& operator=(const relaxed_sync&) = delete;
  sqlite_store& db;
};

// Runs `work` in one local transaction.
template <typename F>
void in_transaction(sqlite_store& db, F work) {
  db.begin();
  try {
    work();
    db.commit();
  } catch (...) {
    db.rollback();
    throw;
  }
}

}  // namespace

outbox::outbox(std::shared_ptr<sqlite_store> local, std::shared_ptr<store> remote, std::string sql,
               std::string terminal)
    : local_(std::move(local)), remote_(std::move(remote)), sql_(std::move(sql)),
      terminal_(std::move(terminal)) {
  if (!sends_twice_safely(sql_)) {
    throw std::invalid_argument(
        "the outbox statement must end in ON CONFLICT (terminal, sequence columns) DO NOTHING, "
        "so that a row sent again is booked once");
  }
  if (parameter_count(sql_) < 2) {
    throw std::invalid_argument("the outbox statement takes the terminal id and the sequence "
                                "number as its first two values");
  }
  // Held until the outbox is destroyed or its process ends, however it ends.
  const std::string lock_file = local_->file().string() + "-outbox.lock";
  claim_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (claim_ < 0) {
    throw store_error(store_error::kind::unavailable, "",
                      lock_file + ": " + std::strerror(errno));
  }
  if (::flock(claim_, LOCK_EX | LOCK_NB) != 0) {
    ::close(claim_);
    throw store_error(store_error::kind::unavailable, "",
                      local_->file().string() + " is the outbox of another terminal at work: "
                      "each terminal needs a file of its own");
  }
  try {
    in_transaction(*local_, [&] {
      local_->exec(SCHEMA, {});
      auto state = local_->query("SELECT unacknowledged FROM zor_outbox_state", {});
      if (state.empty()) {
        // A new outbox numbers from the time in microseconds: one made again
        // after its file was lost never reuses a key the remote store holds.
        int64_t start = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        store_value v = start;
        local_->exec("INSERT INTO zor_outbox_state (next_seq, unacknowledged) VALUES (?, NULL)",
                     std::span(&v, 1));
      } else if (const auto* seq = std::get_if<int64_t>(&state[0][0].second)) {
        unacknowledged_ = *seq;
      }
    });
    if (unacknowledged_) recovered_ = read_entry(*unacknowledged_);
    count_waiting();
  } catch (...) {
    ::close(claim_);
    throw;
  }
}

outbox::~outbox() {
  try {
    if (unacknowledged_) in_transaction(*local_, [&] { acknowledge(); });
  } catch (const store_error&) {
    // Reported again at the next start: nothing is lost by that.
  }
  ::close(claim_);
}

void outbox::count_waiting() {
  auto rows = local_->query("SELECT count(*) FROM zor_outbox WHERE state = 'waiting'", {});
  waiting_ = std::get<int64_t>(rows.at(0).at(0).second);
}

std::optional<outbox::entry> outbox::read_entry(int64_t sequence) {
  store_value key = sequence;
  auto rows = local_->query("SELECT state, message FROM zor_outbox WHERE seq = ?", std::span(&key, 1));
  if (rows.empty()) return std::nullopt;
  entry e;
  e.sequence = sequence;
  e.state = outcome_of(std::get<std::string>(rows[0][0].second));
  if (const auto* message = std::get_if<std::string>(&rows[0][1].second)) e.message = *message;
  for (auto& row : local_->query("SELECT value FROM zor_outbox_value WHERE seq = ? ORDER BY n",
                                 std::span(&key, 1))) {
    e.values.push_back(std::move(row[0].second));
  }
  return e;
}

// The last post's outcome has been seen: a row sent, or refused with the
// script told so, is done with. A row refused after its post said it waits
// stays for take_refused().
void outbox::acknowledge() {
  if (!unacknowledged_) return;
  store_value key = *unacknowledged_;
  const char* done = "seq = ? AND (state = 'sent' OR (state = 'refused' AND reported = 1))";
  local_->exec(std::string("DELETE FROM zor_outbox_value WHERE seq IN "
                           "(SELECT seq FROM zor_outbox WHERE ") + done + ")",
               std::span(&key, 1));
  local_->exec(std::string("DELETE FROM zor_outbox WHERE ") + done, std::span(&key, 1));
  local_->exec("UPDATE zor_outbox_state SET unacknowledged = NULL", {});
  unacknowledged_.reset();
}

outbox::entry outbox::post(const std::vector<store_value>& values) {
  int64_t sequence = 0;
  in_transaction(*local_, [&] {
    acknowledge();
    auto next = local_->query("SELECT next_seq FROM zor_outbox_state", {});
    sequence = std::get<int64_t>(next.at(0).at(0).second);
    const store_value twice[2] = {sequence, sequence};
    local_->exec("UPDATE zor_outbox_state SET next_seq = ? + 1, unacknowledged = ?", twice);
    const store_value row[2] = {sequence, terminal_};
    local_->exec("INSERT INTO zor_outbox (seq, terminal, state) VALUES (?, ?, 'waiting')", row);
    for (std::size_t n = 0; n < values.size(); ++n) {
      const store_value v[3] = {sequence, static_cast<int64_t>(n), values[n]};
      local_->exec("INSERT INTO zor_outbox_value (seq, n, value) VALUES (?, ?, ?)", v);
    }
  });
  unacknowledged_ = sequence;
  recovered_.reset();
  ++waiting_;
  deliver();
  store_value key = sequence;
  relaxed_sync relaxed(*local_);
  local_->exec("UPDATE zor_outbox SET reported = 1 WHERE seq = ?", std::span(&key, 1));
  entry e = read_entry(sequence).value_or(entry{});
  e.sequence = sequence;
  return e;
}

int64_t outbox::deliver() {
  // Inside a transaction the script has open on either store, a row sent
  // would be undone with that transaction while marked sent here: it waits.
  if (waiting_ == 0 || remote_->in_transaction() || local_->in_transaction()) return waiting_;
  relaxed_sync relaxed(*local_);
  auto rows = local_->query(
      "SELECT seq, terminal FROM zor_outbox WHERE state = 'waiting' ORDER BY seq", {});
  for (auto& row : rows) {
    store_value key = row[0].second;
    const int64_t sequence = std::get<int64_t>(key);
    std::vector<store_value> params{row[1].second, key};
    for (auto& v : local_->query("SELECT value FROM zor_outbox_value WHERE seq = ? ORDER BY n",
                                 std::span(&key, 1))) {
      params.push_back(std::move(v[0].second));
    }
    std::optional<store_error> failure;
    try {
      remote_->exec(sql_, params);
    } catch (const store_error& e) {
      failure = e;
    }
    const bool mine = unacknowledged_ == sequence;
    if (!failure) {
      // The last post keeps its row until its outcome is acknowledged.
      if (mine) {
        local_->exec("UPDATE zor_outbox SET state = 'sent', message = NULL WHERE seq = ?",
                     std::span(&key, 1));
      } else {
        in_transaction(*local_, [&] {
          local_->exec("DELETE FROM zor_outbox_value WHERE seq = ?", std::span(&key, 1));
          local_->exec("DELETE FROM zor_outbox WHERE seq = ?", std::span(&key, 1));
        });
      }
      --waiting_;
      continue;
    }
    const store_value update[2] = {std::string(failure->what()), key};
    if (failure->refused_values()) {
      local_->exec("UPDATE zor_outbox SET state = 'refused', message = ?, reported = 0 WHERE seq = ?",
                   update);
      --waiting_;
      continue;
    }
    // Order is kept: nothing after a row that cannot go now goes before it.
    local_->exec("UPDATE zor_outbox SET message = ? WHERE seq = ?",
                 update);
    backoff_ = std::min(LONGEST_BACKOFF, std::max(IDLE_PERIOD, backoff_ * 2));
    next_try_ = std::chrono::steady_clock::now() + backoff_;
    return waiting_;
  }
  backoff_ = std::chrono::milliseconds{0};
  next_try_ = std::chrono::steady_clock::now() + IDLE_PERIOD;
  return waiting_;
}

int64_t outbox::flush(std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (deliver() > 0 && std::chrono::steady_clock::now() + FLUSH_STEP < until) {
    std::this_thread::sleep_for(FLUSH_STEP);
  }
  return waiting_;
}

void outbox::idle() {
  if (waiting_ == 0 || std::chrono::steady_clock::now() < next_try_) return;
  try {
    deliver();
  } catch (const store_error&) {
    // The local file failed: the rows stay where they are, tried again later.
    next_try_ = std::chrono::steady_clock::now() + LONGEST_BACKOFF;
  }
}

std::vector<outbox::entry> outbox::take_refused() {
  std::vector<entry> refused;
  in_transaction(*local_, [&] {
    for (auto& row : local_->query(
             "SELECT seq FROM zor_outbox WHERE state = 'refused' AND reported = 0 ORDER BY seq", {})) {
      if (auto e = read_entry(std::get<int64_t>(row[0].second))) refused.push_back(std::move(*e));
    }
    for (const entry& e : refused) {
      store_value key = e.sequence;
      local_->exec("DELETE FROM zor_outbox_value WHERE seq = ?", std::span(&key, 1));
      local_->exec("DELETE FROM zor_outbox WHERE seq = ?", std::span(&key, 1));
    }
  });
  return refused;
}

std::optional<outbox::entry> outbox::take_recovered() {
  std::optional<entry> e = std::move(recovered_);
  recovered_.reset();
  if (e) {
    store_value key = e->sequence;
    local_->exec("UPDATE zor_outbox SET reported = 1 WHERE seq = ?", std::span(&key, 1));
  }
  return e;
}

}  // namespace zor::host
