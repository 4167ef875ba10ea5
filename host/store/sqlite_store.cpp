/*
 * Runs SQL on one SQLite connection and turns failures into store_error. Queries, row checks and
 * single statements share run(), which takes a compiled statement from the cache, binds the values
 * and steps it, handing each row to the caller's function. Text holding several statements goes to
 * run_script() instead and is not cached. Both paths share deadline_, which must be set before
 * SQLite starts work because the progress callback compares the clock with it.
 */
#include "sqlite_store.h"

#include <sqlite3.h>

#include <climits>
#include <thread>

#include "placeholders.h"

namespace zor::host {
namespace {

// VM steps between two looks at the clock: a few microseconds of work.
constexpr int PROGRESS_STEPS = 1000;
constexpr std::size_t STATEMENTS_KEPT = 200;

// The low byte is the primary result code, the higher bits an extended detail. A broken UNIQUE
// constraint arrives as 2067 (0x813); 0x13 is SQLITE_CONSTRAINT, so it gives "23000".
std::string state_of(int code) {
  switch (code & 0xFF) {
    case SQLITE_CONSTRAINT: return "23000";
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG: return "22000";
    default: return "HY000";
  }
}

// Constraint and mismatch errors must fall through to `failed`, since refused_values() is true
// only for that kind.
store_error::kind kind_of(int code) {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_INTERRUPT: return store_error::kind::timed_out;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_READONLY: return store_error::kind::unavailable;
    default: return store_error::kind::failed;
  }
}

// A blob also takes the default branch and comes back as a string of its bytes.
store_value column_value(sqlite3_stmt* s, int column) {
  switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(s, column));
    case SQLITE_FLOAT: return sqlite3_column_double(s, column);
    case SQLITE_NULL: return std::monostate{};
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
      // The length is asked for after the text, so it counts the converted UTF-8 bytes, and
      // embedded zeros survive.
      return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
    }
  }
}

}  // namespace

void sqlite_store::statement_deleter::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

sqlite_store::sqlite_store(const std::filesystem::path& file) : file_(file) {
  // One thread uses a store: no mutex around each call.
  int code = sqlite3_open_v2(file.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and has to be closed;
    // it is null only when memory ran out.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw store_error(store_error::kind::unavailable, "", file.string() + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  // SQLite keeps this raw pointer, so the object must stay at its address while the connection is
  // open.
  sqlite3_progress_handler(db_, PROGRESS_STEPS, &sqlite_store::progress, this);
  set_timeout(timeout_);
  // No destructor runs for a constructor that throws, so the outer handler closes the connection
  // itself.
  try {
    // The write-ahead log lets readers go on while one process writes, and
    // a full sync puts each commit on disk before the caller is told.
    // Another process opening the same new file at this moment makes the
    // switch to WAL answer "locked" at once, without the busy wait (many
    // browser sessions start on one data folder): it is tried again, within
    // the time-out.
    const auto give_up = std::chrono::steady_clock::now() + timeout_;
    for (;;) {
      try {
        run_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
        break;
      } catch (const store_error&) {
        if ((sqlite3_errcode(db_) & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() > give_up) {
          throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  } catch (const store_error& e) {
    // A file that is no database (or a damaged one) is found here: the
    // words name it.
    sqlite3_close(db_);
    throw store_error(e.what_kind, e.sqlstate, file.string() + ": " + e.what());
  }
}

sqlite_store::~sqlite_store() {
  // sqlite3_close refuses to close a connection that still has unfinalized statements, so the
  // cache goes first.
  statements_.clear();
  sqlite3_close(db_);
}

void sqlite_store::set_timeout(std::chrono::milliseconds limit) {
  timeout_ = limit;
  // SQLite takes an int here: a limit of 3,000,000,000 ms is cut to 2,147,483,647 for lock waits,
  // while deadlines use the full value.
  sqlite3_busy_timeout(db_, static_cast<int>(std::min<int64_t>(limit.count(), INT_MAX)));
}

// A nonzero answer makes SQLite abandon the running statement with SQLITE_INTERRUPT, which
// kind_of() reports as timed_out.
int sqlite_store::progress(void* self) {
  auto* s = static_cast<sqlite_store*>(self);
  return std::chrono::steady_clock::now() > s->deadline_ ? 1 : 0;
}

void sqlite_store::fail(int code) {
  std::string message = sqlite3_errmsg(db_);
  if ((code & 0xFF) == SQLITE_INTERRUPT || (code & 0xFF) == SQLITE_BUSY) {
    message = "no answer within " + std::to_string(timeout_.count()) + " ms (" + message + ")";
  }
  throw store_error(kind_of(code), state_of(code), message);
}

// The cache owns the returned statement. A later call with a new text may empty the cache, so an
// on_row function must not run other SQL on this store.
sqlite3_stmt* sqlite_store::prepared(std::string_view sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second.get();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  deadline_ = std::chrono::steady_clock::now() + timeout_;
  int code = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &raw, &tail);
  if (code != SQLITE_OK) fail(code);
  // Owned from here on, so the throws below finalize it.
  statement kept(raw);
  // SQLite reports success with a null statement for text that is empty or only comments.
  if (!raw) throw store_error(store_error::kind::failed, "42000", "no statement in the text");
  // SQLite compiles only the first statement of a text; the others would be dropped silently.
  if (several_statements(sql)) {
    throw store_error(store_error::kind::failed, "42000",
                      "one statement at a time here (several go only without parameters, to exec)");
  }
  // Texts a script makes anew each time would fill the cache without end.
  if (statements_.size() >= STATEMENTS_KEPT) statements_.clear();
  return statements_.emplace(std::string(sql), std::move(kept)).first->second.get();
}

template <typename OnRow>
void sqlite_store::run(std::string_view sql, std::span<const store_value> params, OnRow on_row) {
  sqlite3_stmt* s = prepared(sql);
  // Reset before anything can throw, so that a statement is never left
  // half-run (it would hold its read lock).
  struct reset_after {
    sqlite3_stmt* s;
    ~reset_after() {
      sqlite3_reset(s);
      // Bound texts point into the caller's params, which may be gone after this call.
      sqlite3_clear_bindings(s);
    }
  } reset{s};
  const int wanted = sqlite3_bind_parameter_count(s);
  if (wanted != static_cast<int>(params.size())) {
    throw store_error(store_error::kind::failed, "07001",
                      "the statement takes " + std::to_string(wanted) + " values, not " +
                          std::to_string(params.size()));
  }
  for (int i = 0; i < wanted; ++i) {
    const store_value& v = params[static_cast<std::size_t>(i)];
    int code = SQLITE_OK;
    if (const auto* text = std::get_if<std::string>(&v)) {
      // SQLite numbers parameters from 1. SQLITE_STATIC avoids a copy, as params outlive the
      // stepping.
      code = sqlite3_bind_text64(s, i + 1, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else if (const auto* integer = std::get_if<int64_t>(&v)) {
      code = sqlite3_bind_int64(s, i + 1, *integer);
    } else if (const auto* real = std::get_if<double>(&v)) {
      code = sqlite3_bind_double(s, i + 1, *real);
    } else if (const auto* flag = std::get_if<bool>(&v)) {
      // SQLite has no boolean type, so a bool reads back as the integer 0 or 1.
      code = sqlite3_bind_int(s, i + 1, *flag ? 1 : 0);
    } else {
      code = sqlite3_bind_null(s, i + 1);
    }
    if (code != SQLITE_OK) fail(code);
  }
  // Set again because a cached statement skips the deadline in prepared(). One deadline covers all
  // rows, including the time spent in on_row.
  deadline_ = std::chrono::steady_clock::now() + timeout_;
  for (;;) {
    int code = sqlite3_step(s);
    if (code == SQLITE_DONE) return;
    if (code != SQLITE_ROW) fail(code);
    if (!on_row(s)) return;
  }
}

// Statements completed before a failing one stay done, unless the script opened a transaction.
void sqlite_store::run_script(std::string_view sql) {
  deadline_ = std::chrono::steady_clock::now() + timeout_;
  // sqlite3_exec needs zero-terminated text, which a string_view does not promise.
  std::string text(sql);
  char* message = nullptr;
  int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (code == SQLITE_OK) return;
  std::string reason = message ? message : sqlite3_errstr(code);
  sqlite3_free(message);
  throw store_error(kind_of(code), state_of(code), reason);
}

std::vector<store_row> sqlite_store::query(std::string_view sql, std::span<const store_value> params) {
  std::vector<store_row> rows;
  run(sql, params, [&](sqlite3_stmt* s) {
    store_row row;
    const int columns = sqlite3_column_count(s);
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row.emplace_back(sqlite3_column_name(s, c), column_value(s, c));
    rows.push_back(std::move(row));
    return true;
  });
  return rows;
}

int64_t sqlite_store::exec(std::string_view sql, std::span<const store_value> params) {
  if (params.empty() && several_statements(sql)) {
    run_script(sql);
    // SQLite counts the latest insert, update or delete only: a script that deletes five rows and
    // then inserts one gives 1.
    return sqlite3_changes64(db_);
  }
  run(sql, params, [](sqlite3_stmt*) { return true; });
  return sqlite3_changes64(db_);
}

bool sqlite_store::any_row(std::string_view sql, std::span<const store_value> params) {
  bool found = false;
  run(sql, params, [&](sqlite3_stmt*) {
    found = true;
    return false;
  });
  return found;
}

void sqlite_store::set_durable(bool durable) {
  exec(durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", {});
}

// IMMEDIATE takes the write lock now, so waiting for another writer happens here and not at the
// first write halfway through.
void sqlite_store::begin() { exec("BEGIN IMMEDIATE", {}); }
void sqlite_store::commit() { exec("COMMIT", {}); }

// Asked of SQLite, not kept in a flag, because a script can open a transaction and some errors
// make SQLite roll back by itself.
bool sqlite_store::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

void sqlite_store::rollback() {
  if (sqlite3_get_autocommit(db_)) return;
  // The result is ignored and fail() is bypassed, so a failed rollback does not throw.
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace zor::host
