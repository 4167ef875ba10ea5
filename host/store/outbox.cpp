#include "outbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "placeholders.h"

namespace zor::host {
namespace {

constexpr std::chrono::milliseconds IDLE_PERIOD{1000};
constexpr std::chrono::milliseconds LONGEST_BACKOFF{30000};
constexpr std::chrono::milliseconds FLUSH_STEP{200};

// The rows' states are checked as a chain of ORs: SQLite checks a list
// (state IN (...)) by building a temporary table at each insert.
const std::string OUTBOX_COLUMNS = R"((
  seq INTEGER PRIMARY KEY,
  terminal TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state = 'waiting' OR state = 'refused' OR state = 'stuck'),
  message TEXT,
  tries INTEGER NOT NULL DEFAULT 0,  -- answers that refused it for a cause of its own
  told INTEGER NOT NULL DEFAULT 0))";  // 1 once the script was handed its refusal

// zor_outbox_state: the next sequence number, or less (it is written when
// the last post is acknowledged without a new one, not at each post: the
// highest row numbers further), and the post whose outcome was not
// acknowledged when a file written before that says so (NULL: the highest
// row, when it is numbered from next_seq on).
const std::string SCHEMA = "CREATE TABLE IF NOT EXISTS zor_outbox " + OUTBOX_COLUMNS + R"(;
CREATE TABLE IF NOT EXISTS zor_outbox_value (
  seq INTEGER NOT NULL, n INTEGER NOT NULL, value, PRIMARY KEY (seq, n)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS zor_outbox_state (next_seq INTEGER NOT NULL, unacknowledged INTEGER);
)";

// An outbox file made with the list check gets the chain: the table is
// made again with its rows, in the transaction that opens the outbox.
const std::string RECHECKED = "CREATE TABLE zor_outbox_rechecked " + OUTBOX_COLUMNS + R"(;
INSERT INTO zor_outbox_rechecked (seq, terminal, state, message, tries, told)
  SELECT seq, terminal, state, message, tries, told FROM zor_outbox;
DROP TABLE zor_outbox;
ALTER TABLE zor_outbox_rechecked RENAME TO zor_outbox;
)";

bool sends_twice_safely(std::string sql) {
  std::transform(sql.begin(), sql.end(), sql.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return sql.find("ON CONFLICT") != std::string::npos && sql.find("DO NOTHING") != std::string::npos;
}

outbox::outcome outcome_of(const std::string& state) {
  if (state == "refused") return outbox::outcome::refused;
  if (state == "stuck") return outbox::outcome::stuck;
  return outbox::outcome::waiting;
}

// The store answered the row with an error that sending it again will not
// mend, though it is no constraint: a trigger's RAISE, a function that
// fails on its values. Errors of the moment (the connection, a deadlock or
// serialisation failure, resources, an operator's shutdown, a lock) are not.
bool fails_for_good(const store_error& e) {
  if (e.what_kind != store_error::kind::failed) return false;
  for (const char* passing : {"08", "40", "53", "55", "57", "58"}) {
    if (e.sqlstate.starts_with(passing)) return false;
  }
  return true;
}

// The high-water mark in the claim file: the next sequence number, written
// after each post's commit, so it is never ahead of what the outbox file
// held durably. Unreadable (never written, or torn by a power cut): none.
std::optional<int64_t> read_mark(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  int64_t mark = 0;
  int used = 0;
  if (std::sscanf(text, "%" SCNd64 "\n%n", &mark, &used) != 1 || used != n) return std::nullopt;
  return mark;
}

void write_mark(int fd, int64_t next_seq) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%020" PRId64 "\n", next_seq);
  // A mark that could not be written stays behind the file: only a loss
  // can then go unnoticed, never a sound file be refused.
  if (::pwrite(fd, text, static_cast<std::size_t>(n), 0) != n) return;
}

// Only a new row must be on disk before post() goes on; what is written
// about rows later (a backlog's rows sent, a refusal, a reason) may be lost
// with the power without harm: the row is sent again, and its key books it
// once. So those writes do without a sync each, and the store is durable
// again after them. The usual post writes nothing after its row: its sent
// mark is folded into the next post's transaction.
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

// The local file's error, in words that name it.
store_error about_file(const sqlite_store& db, const store_error& e, const std::string& then) {
  return store_error(e.what_kind, e.sqlstate, db.file().string() + ": " + e.what() + then);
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
    try {
      // The file is this outbox's alone while it is claimed: one lock held
      // throughout instead of one taken and given back at each statement.
      local_->exec("PRAGMA locking_mode=EXCLUSIVE", {});
      std::optional<int64_t> next_seq;
      in_transaction(*local_, [&] {
        local_->exec(SCHEMA, {});
        if (local_->any_row("SELECT 1 FROM sqlite_schema WHERE name = 'zor_outbox' AND sql LIKE "
                            "'%state IN (%'",
                            {})) {
          local_->exec(RECHECKED, {});
        }
        auto state = local_->query(
            "SELECT next_seq, unacknowledged, (SELECT max(seq) FROM zor_outbox) FROM zor_outbox_state", {});
        if (!state.empty()) {
          next_seq = std::get<int64_t>(state[0][0].second);
          const auto* stored = std::get_if<int64_t>(&state[0][1].second);
          if (const auto* last = std::get_if<int64_t>(&state[0][2].second)) {
            if (*last >= (stored ? *stored : *next_seq)) unacknowledged_ = *last;
            next_seq = std::max(*next_seq, *last + 1);
          }
        }
        check_mark(next_seq);
        if (!next_seq) {
          // A new outbox numbers from the time in microseconds: one made
          // again after its file was lost never reuses a key the remote
          // store holds.
          next_seq = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
          const store_value v = *next_seq;
          local_->exec("INSERT INTO zor_outbox_state (next_seq, unacknowledged) VALUES (?, NULL)",
                       std::span(&v, 1));
        }
      });
      next_seq_ = *next_seq;
      write_mark(claim_, next_seq_);
      recovering_ = unacknowledged_.has_value();
      count_rows();
    } catch (const store_error& e) {
      if (std::string_view(e.what()).starts_with(local_->file().string())) throw;
      throw about_file(*local_, e, "");
    }
  } catch (...) {
    ::close(claim_);
    throw;
  }
}

// The claim file remembers how far the outbox had numbered: a file that
// holds less (none of its state, or a next number behind the mark) lost
// rows, and starting afresh would drop them without a word.
void outbox::check_mark(std::optional<int64_t> next_seq) {
  const std::optional<int64_t> mark = read_mark(claim_);
  if (!mark || (next_seq && *next_seq >= *mark)) return;
  const std::string file = local_->file().string();
  throw store_error(
      store_error::kind::unavailable, "",
      file + " has lost rows of its outbox: it had numbered them up to " + std::to_string(*mark - 1) +
          (next_seq ? ", the file holds them only up to " + std::to_string(*next_seq - 1)
                    : ", the file holds none") +
          " (emptied, replaced or cut back, its -wal file lost): receipts that waited there "
          "may never have been sent. Keep the file for inspection; to start a new outbox, move "
          "it and " + file + "-outbox.lock aside");
}

outbox::~outbox() {
  if (tally_) tally_->waiting_changed(-waiting_told_);
  try {
    if (unacknowledged_) {
      in_transaction(*local_, [&] {
        acknowledge(*unacknowledged_, false);
        write_acknowledged();
      });
    }
  } catch (const store_error&) {
    // Reported again at the next start: nothing is lost by that.
  }
  try {
    // The script may go on using the file as a store of its own.
    local_->exec("PRAGMA locking_mode=NORMAL", {});
  } catch (const store_error&) {
    // Given back with the connection, at the latest.
  }
  ::close(claim_);
}

void outbox::count_in(session_tally* tally) {
  if (tally_) tally_->waiting_changed(-waiting_told_);
  tally_ = tally;
  waiting_told_ = 0;
  tell_waiting();
}

void outbox::tell_waiting() {
  if (!tally_ || waiting_ == waiting_told_) return;
  tally_->waiting_changed(waiting_ - waiting_told_);
  waiting_told_ = waiting_;
}

void outbox::count_rows() {
  auto rows = local_->query(
      "SELECT count(*) FILTER (WHERE state = 'waiting'), count(*) FILTER (WHERE state = 'stuck') "
      "FROM zor_outbox", {});
  waiting_ = std::get<int64_t>(rows.at(0).at(0).second);
  stuck_ = std::get<int64_t>(rows.at(0).at(1).second);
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

std::vector<outbox::entry> outbox::entries(const char* sql, std::span<const store_value> params) {
  std::vector<entry> found;
  for (auto& row : local_->query(sql, params)) {
    if (auto e = read_entry(std::get<int64_t>(row[0].second))) found.push_back(std::move(*e));
  }
  return found;
}

// The outcome of a post has been seen: a row sent, or refused with the
// script told so (any refusal: `shown`), is done with. A row refused after
// its post said it waits stays for refused(). The usual row, sent, is
// deleted by its key alone: the values deleted through a subquery on the
// row's state made SQLite gather the keys in a temporary table at each post.
void outbox::acknowledge(int64_t sequence, bool shown) {
  const store_value key = sequence;
  if (sent_unwritten_ != sequence) {
    const store_value ask[2] = {int64_t{shown ? 1 : 0}, key};
    if (!local_->any_row("SELECT 1 FROM zor_outbox WHERE state = 'refused' AND (told = 1 OR ?) AND seq = ?",
                         ask)) {
      return;
    }
  }
  local_->exec("DELETE FROM zor_outbox_value WHERE seq = ?", std::span(&key, 1));
  local_->exec("DELETE FROM zor_outbox WHERE seq = ?", std::span(&key, 1));
}

// The last post was acknowledged without a new one: the state says so,
// since the highest row no longer does.
void outbox::write_acknowledged() {
  const store_value next = next_seq_;
  local_->exec("UPDATE zor_outbox_state SET next_seq = ?, unacknowledged = NULL", std::span(&next, 1));
}

outbox::entry outbox::post(const std::vector<store_value>& values) {
  int64_t sequence = 0;
  try {
    in_transaction(*local_, [&] {
      // Nothing more: the new row, the highest, is the next number's
      // record and the post not acknowledged.
      if (unacknowledged_) acknowledge(*unacknowledged_, false);
      sequence = next_seq_;
      const store_value row[2] = {sequence, terminal_};
      local_->exec("INSERT INTO zor_outbox (seq, terminal, state) VALUES (?, ?, 'waiting')", row);
      for (std::size_t n = 0; n < values.size(); ++n) {
        const store_value v[3] = {sequence, static_cast<int64_t>(n), values[n]};
        local_->exec("INSERT INTO zor_outbox_value (seq, n, value) VALUES (?, ?, ?)", v);
      }
    });
  } catch (const store_error& e) {
    local_failed(e);
    throw about_file(*local_, e, ": the row is not kept");
  }
  // Kept: from here on nothing raises. What the local file cannot record
  // now (a full disk) leaves the row waiting there, sent again later.
  next_seq_ = sequence + 1;
  sent_unwritten_.reset();
  unacknowledged_ = sequence;
  recovering_ = false;
  ++waiting_;
  tell(session_tally::receipt::posted);
  write_mark(claim_, sequence + 1);
  posting_ = sequence;
  posted_ = entry{sequence, values, outcome::waiting, {}};
  try {
    deliver();
  } catch (const store_error& e) {
    // The row waits in the local file; its outcome so far is in posted_.
    local_failed(e);
  } catch (const std::exception&) {
    // Any other failure the same: the row waits in the local file.
  }
  posting_.reset();
  return posted_;
}

int64_t outbox::deliver() {
  // Told however the sending ends, a local file's error too.
  struct told_after {
    outbox& box;
    ~told_after() { box.tell_waiting(); }
  } told{*this};
  return send_waiting();
}

int64_t outbox::send_waiting() {
  // Inside a transaction the script has open on either store, a row sent
  // would be undone with that transaction while marked sent here: it waits.
  if (waiting_ == 0 || remote_->in_transaction() || local_->in_transaction()) return waiting_;
  std::optional<relaxed_sync> relaxed;  // made before the first write
  const auto write = [&](std::string_view sql, std::span<const store_value> params) {
    if (!relaxed) relaxed.emplace(*local_);
    local_->exec(sql, params);
  };
  // Post's own row alone: what it holds is at hand, nothing to read back.
  std::vector<store_row> rows;
  if (posting_ && waiting_ == 1) {
    rows.push_back({{"seq", *posting_}, {"terminal", terminal_}, {"tries", int64_t{0}}});
  } else {
    const store_value sent = sent_unwritten_ ? store_value(*sent_unwritten_) : store_value();
    rows = local_->query("SELECT seq, terminal, tries FROM zor_outbox WHERE state = 'waiting' "
                         "AND seq IS NOT ? ORDER BY seq",
                         std::span(&sent, 1));
  }
  for (auto& row : rows) {
    store_value key = row[0].second;
    const int64_t sequence = std::get<int64_t>(key);
    const bool posting = posting_ == sequence;
    std::vector<store_value> params{row[1].second, key};
    if (posting) {
      params.insert(params.end(), posted_.values.begin(), posted_.values.end());
    } else {
      for (auto& v : local_->query("SELECT value FROM zor_outbox_value WHERE seq = ? ORDER BY n",
                                   std::span(&key, 1))) {
        params.push_back(std::move(v[0].second));
      }
    }
    std::optional<store_error> failure;
    try {
      remote_->exec(sql_, params);
    } catch (const store_error& e) {
      failure = e;
    }
    // What became of the row post() sends is known before it is written
    // down here, which may fail.
    if (posting) {
      posted_.state = !failure                    ? outcome::sent
                      : failure->refused_values() ? outcome::refused
                                                  : outcome::waiting;
      posted_.message = failure ? failure->what() : "";
    }
    if (!failure) {
      // The last post keeps its row until its outcome is acknowledged; that
      // it was sent is written then, with the row's removal.
      if (unacknowledged_ == sequence) {
        sent_unwritten_ = sequence;
      } else {
        if (!relaxed) relaxed.emplace(*local_);
        in_transaction(*local_, [&] {
          local_->exec("DELETE FROM zor_outbox_value WHERE seq = ?", std::span(&key, 1));
          local_->exec("DELETE FROM zor_outbox WHERE seq = ?", std::span(&key, 1));
        });
      }
      --waiting_;
      tell(session_tally::receipt::sent);
      continue;
    }
    const std::string why = failure->what();
    if (failure->refused_values()) {
      // Told at once when post() returns it; otherwise refused() tells it.
      const store_value update[3] = {why, int64_t{posting ? 1 : 0}, key};
      write("UPDATE zor_outbox SET state = 'refused', message = ?, told = ? WHERE seq = ?", update);
      --waiting_;
      tell(session_tally::receipt::refused);
      continue;
    }
    if (fails_for_good(*failure)) {
      // The store answers, and refuses this row: tried again at the next
      // second, and set aside after MOST_TRIES answers so that the rows
      // behind it go on.
      const int64_t tries = std::get<int64_t>(row[2].second) + 1;
      const bool set_aside = tries >= MOST_TRIES;
      const store_value update[4] = {std::string(set_aside ? "stuck" : "waiting"), why, tries, key};
      write("UPDATE zor_outbox SET state = ?, message = ?, tries = ? WHERE seq = ?", update);
      if (set_aside) {
        if (posting) posted_.state = outcome::stuck;
        --waiting_;
        ++stuck_;
        tell(session_tally::receipt::stuck);
        continue;
      }
      backoff_ = std::chrono::milliseconds{0};
      next_try_ = std::chrono::steady_clock::now() + IDLE_PERIOD;
      return waiting_;
    }
    // Order is kept: nothing after a row that cannot go now goes before it.
    const store_value update[2] = {why, key};
    write("UPDATE zor_outbox SET message = ? WHERE seq = ?", update);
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
  const auto now = std::chrono::steady_clock::now();
  if (waiting_ == 0 || now < next_try_) return;
  try {
    deliver();
  } catch (const store_error& e) {
    // The local file failed: the rows stay where they are, tried again later.
    local_failed(e);
    next_try_ = std::chrono::steady_clock::now() + LONGEST_BACKOFF;
  }
  // Not tried (a transaction is open): a second later, not at once again
  // for a front end that wakes at next_try().
  if (next_try_ <= now) next_try_ = now + IDLE_PERIOD;
}

std::vector<outbox::entry> outbox::refused() {
  // The last post's own refusal, handed to the script already, is not one.
  const store_value last = unacknowledged_ ? store_value(*unacknowledged_) : store_value();
  return entries("SELECT seq FROM zor_outbox WHERE state = 'refused' AND NOT (told = 1 AND seq IS ?) "
                 "ORDER BY seq",
                 std::span(&last, 1));
}

std::optional<outbox::entry> outbox::recovered() {
  if (!recovering_ || !unacknowledged_) return std::nullopt;
  // Sent first, if it can go now: whether the remote store has it was
  // written down only with its acknowledgement.
  deliver();
  std::optional<entry> e = read_entry(*unacknowledged_);
  if (e && sent_unwritten_ == e->sequence) e->state = outcome::sent;
  if (e && e->state == outcome::refused) {
    // Handed to the script now: no longer one of refused().
    store_value key = e->sequence;
    local_->exec("UPDATE zor_outbox SET told = 1 WHERE seq = ?", std::span(&key, 1));
  }
  return e;
}

void outbox::seen(int64_t sequence) {
  const bool last = unacknowledged_ == sequence;
  in_transaction(*local_, [&] {
    acknowledge(sequence, true);
    if (last) write_acknowledged();
  });
  if (sent_unwritten_ == sequence) sent_unwritten_.reset();
  if (last) {
    unacknowledged_.reset();
    recovering_ = false;
  }
}

std::vector<outbox::entry> outbox::stuck() {
  return entries("SELECT seq FROM zor_outbox WHERE state = 'stuck' ORDER BY seq", {});
}

bool outbox::retry(int64_t sequence) {
  store_value key = sequence;
  if (local_->exec("UPDATE zor_outbox SET state = 'waiting', tries = 0 WHERE seq = ? AND state = 'stuck'",
                   std::span(&key, 1)) == 0) {
    return false;
  }
  --stuck_;
  ++waiting_;
  tell_waiting();
  next_try_ = {};
  return true;
}

}  // namespace zor::host
