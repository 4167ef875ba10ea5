#include "postgres_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "placeholders.h"

namespace zor::host {
namespace {

// The server ends a statement at the time-out itself; the client waits a
// little longer before it gives the connection up, so that an answer the
// server sends at the time-out is still read.
constexpr std::chrono::milliseconds CLIENT_GRACE{250};
// A new text that comes when this many are prepared empties the whole cache first, here and on the
// server.
constexpr std::size_t STATEMENTS_KEPT = 200;

// Type numbers of the server's built-in types.
constexpr Oid BOOL_OID = 16, INT8_OID = 20, INT2_OID = 21, INT4_OID = 23, FLOAT4_OID = 700,
              FLOAT8_OID = 701;

// libpq ends its messages with a newline. Null counts as empty, since PQresultErrorField() gives
// null for a field the answer lacks.
std::string trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Values arrive as text, and the column's type decides what they become. A type not listed, such
// as numeric, stays a string, so its digits are kept exactly.
store_value field_value(PGresult* r, int row, int column) {
  if (PQgetisnull(r, row, column)) return std::monostate{};
  const char* text = PQgetvalue(r, row, column);
  switch (PQftype(r, column)) {
    case BOOL_OID: return text[0] == 't';
    case INT2_OID:
    case INT4_OID:
    case INT8_OID: return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
    case FLOAT4_OID:
    case FLOAT8_OID: return std::strtod(text, nullptr);
    default: return std::string(text, static_cast<std::size_t>(PQgetlength(r, row, column)));
  }
}

// The value must not be null: run() sends nulls as null pointers and does not call this for them.
// Seventeen digits bring a double back unchanged, so 0.1 goes out as 0.10000000000000001.
std::string text_of(const store_value& v) {
  if (const auto* text = std::get_if<std::string>(&v)) return *text;
  if (const auto* integer = std::get_if<int64_t>(&v)) return std::to_string(*integer);
  if (const auto* flag = std::get_if<bool>(&v)) return *flag ? "true" : "false";
  char real[32];
  std::snprintf(real, sizeof real, "%.17g", std::get<double>(v));
  return real;
}

}  // namespace

void postgres_store::result_deleter::operator()(pg_result* r) const { PQclear(r); }

postgres_store::postgres_store(std::string conninfo) : conninfo_(std::move(conninfo)) {
  // Parsing alone does not connect. It separates a string that cannot be read, which throws, from
  // a server out of reach, which is passed over below.
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo_.c_str(), &error);
  if (!options) {
    std::string reason = error ? trimmed(error) : "out of memory";
    PQfreemem(error);
    throw store_error(store_error::kind::failed, "", "connection string: " + reason);
  }
  PQconninfoFree(options);
  try {
    connect(clock::now() + timeout_);
  } catch (const store_error&) {
    // Tried again at the first statement.
  }
}

postgres_store::~postgres_store() { drop(); }

void postgres_store::drop() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  timeout_set_ = false;
  server_said_goodbye_ = false;
  prepared_.clear();
  if (in_transaction_) lost_in_transaction_ = true;
}

void postgres_store::lost(const std::string& what) {
  // The message belongs to the connection, so it is copied before drop() frees it.
  std::string reason = conn_ ? trimmed(PQerrorMessage(conn_)) : std::string();
  drop();
  throw store_error(store_error::kind::unavailable, "08006",
                    reason.empty() ? what : what + ": " + reason);
}

// Returns when the socket is ready, and throws once the deadline has passed. The time left is
// worked out again on each turn, so a signal that interrupts poll() does not lengthen the wait.
// Less than a whole millisecond left counts as none.
void postgres_store::wait_socket(bool for_write, clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) {
      drop();
      throw store_error(store_error::kind::timed_out, "",
                        "no answer within " + std::to_string(timeout_.count()) + " ms");
    }
    pollfd p{PQsocket(conn_), static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
    if (p.fd < 0) lost("no connection");
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return;
    if (n < 0 && errno != EINTR) lost("poll");
  }
}

// What the server says outside an answer goes nowhere near stderr, which
// is the operator's screen. A FATAL one, or one of a shutdown (an
// immediate stop says so in a warning), means the connection is about to
// close: the next statement goes on a new one instead of failing on it.
void postgres_store::on_notice(void* self, const PGresult* notice) {
  const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  const char* code = PQresultErrorField(notice, PG_DIAG_SQLSTATE);
  const std::string_view level = severity ? severity : "", state = code ? code : "";
  if (level == "FATAL" || level == "PANIC" || state.starts_with("57P")) {
    static_cast<postgres_store*>(self)->server_said_goodbye_ = true;
  }
}

void postgres_store::connect(clock::time_point deadline) {
  drop();
  conn_ = PQconnectStart(conninfo_.c_str());
  if (!conn_) throw store_error(store_error::kind::unavailable, "", "out of memory");
  // Before the first byte: a message that arrives while connecting (a
  // server going down) is never printed by libpq's default processor.
  PQsetNoticeReceiver(conn_, &postgres_store::on_notice, this);
  if (PQstatus(conn_) == CONNECTION_BAD) lost("cannot connect");
  for (;;) {
    PostgresPollingStatusType state = PQconnectPoll(conn_);
    if (state == PGRES_POLLING_OK) break;
    if (state == PGRES_POLLING_FAILED) lost("cannot connect");
    wait_socket(state == PGRES_POLLING_WRITING, deadline);
  }
  if (PQsetnonblocking(conn_, 1) != 0) lost("cannot connect");
}

void postgres_store::ensure_connected(clock::time_point deadline) {
  // A server that went away (a restart, an administrator's stop) has told
  // an idle connection so, or closed it: reading now (and PQisBusy parsing
  // what was read, which hands the goodbye to on_notice) finds that out
  // before the statement is sent, so it can go on a new connection instead.
  if (conn_) {
    const bool read = PQconsumeInput(conn_) != 0;
    if (read) PQisBusy(conn_);
    if (!read || server_said_goodbye_ || PQstatus(conn_) != CONNECTION_OK) drop();
  }
  if (lost_in_transaction_) {
    throw store_error(store_error::kind::unavailable, "08006",
                      "the connection was lost inside the transaction, which is rolled back");
  }
  if (!conn_) connect(deadline);
  if (!timeout_set_) {
    timeout_set_ = true;  // before the statement, which comes back here
    std::string ms = std::to_string(timeout_.count());
    store_value v = ms;
    run("SELECT set_config('statement_timeout', ?, false)", std::span(&v, 1));
  }
}

postgres_store::result postgres_store::take_result(clock::time_point deadline) {
  while (PQflush(conn_) == 1) wait_socket(true, deadline);
  result kept;
  for (;;) {
    while (PQisBusy(conn_)) {
      wait_socket(false, deadline);
      // A connection that broke leaves its answer with libpq: what the
      // server said before it closed (that it ends the connection), or
      // that it closed without a word.
      if (!PQconsumeInput(conn_)) break;
    }
    result r(PQgetResult(conn_));
    if (!r) break;
    const ExecStatusType status = PQresultStatus(r.get());
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
      // COPY would wait for data this store never sends: the connection is
      // given up rather than left waiting.
      drop();
      throw store_error(store_error::kind::failed, "0A000", "COPY is not supported here");
    }
    // The first error wins; otherwise the last result.
    if (!kept || PQresultStatus(kept.get()) != PGRES_FATAL_ERROR) kept = std::move(r);
  }
  if (!kept) lost("no answer");
  return kept;
}

postgres_store::result postgres_store::run(std::string_view sql, std::span<const store_value> params) {
  stage at = stage::connecting;
  try {
    return run_once(sql, params, at);
  } catch (const store_error& e) {
    // Once more on a new connection, when the old one failed before the
    // statement reached the server or the server said it ends the
    // connection without doing it. Not a statement under way when the
    // connection broke (the server may have done it: the outbox sends its
    // rows again under their unique key, a script's own statement is the
    // script's to repeat), nor one inside a transaction, which the lost
    // connection took with it, nor a connection that could not be made.
    const bool never_done = at == stage::connected || at == stage::not_done;
    if (e.what_kind != store_error::kind::unavailable || !never_done || in_transaction_) throw;
  }
  at = stage::connecting;
  return run_once(sql, params, at);
}

postgres_store::result postgres_store::run_once(std::string_view sql,
                                                std::span<const store_value> params, stage& at) {
  const clock::time_point deadline = clock::now() + timeout_ + CLIENT_GRACE;
  ensure_connected(deadline);
  at = stage::connected;

  result r;
  if (params.empty() && several_statements(sql)) {
    std::string text(sql);
    if (!PQsendQuery(conn_, text.c_str())) lost("cannot send");
    at = stage::sent;
    r = take_result(deadline);
  } else {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
      if (prepared_.size() >= STATEMENTS_KEPT) {
        // Statements a script makes anew each time are let go of together.
        if (!PQsendQuery(conn_, "DEALLOCATE ALL")) lost("cannot send");
        take_result(deadline);
        prepared_.clear();
      }
      std::string name = "zor" + std::to_string(next_name_++);
      std::string numbered = numbered_parameters(sql);
      if (!PQsendPrepare(conn_, name.c_str(), numbered.c_str(), 0, nullptr)) lost("cannot send");
      result prepared = take_result(deadline);
      if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
        r = std::move(prepared);
      } else {
        it = prepared_.emplace(std::string(sql), std::move(name)).first;
      }
    }
    if (!r) {
      std::vector<std::string> texts;
      std::vector<const char*> values;
      texts.reserve(params.size());
      for (const store_value& v : params) {
        if (std::holds_alternative<std::monostate>(v)) {
          values.push_back(nullptr);
        } else {
          texts.push_back(text_of(v));
          values.push_back(texts.back().c_str());
        }
      }
      if (!PQsendQueryPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()),
                               values.data(), nullptr, nullptr, 0)) {
        lost("cannot send");
      }
      at = stage::sent;
      r = take_result(deadline);
    }
  }

  ExecStatusType status = PQresultStatus(r.get());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) return r;
  const char* code = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
  std::string state = code ? code : "";
  std::string message = trimmed(PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY));
  if (message.empty()) message = trimmed(PQresultErrorMessage(r.get()));
  // A server that ends the connection, or one that is a standby now (a
  // failover's old primary come back): the statement was not done, and
  // another server of the list may take it.
  const bool goodbye = state.starts_with("08") || state.starts_with("57P") || state == "25006";
  if (goodbye) at = stage::not_done;
  if (goodbye || PQstatus(conn_) != CONNECTION_OK) {
    drop();
    throw store_error(store_error::kind::unavailable, state, message);
  }
  if (state == "57014") throw store_error(store_error::kind::timed_out, state, message);
  throw store_error(store_error::kind::failed, state, message);
}

std::vector<store_row> postgres_store::query(std::string_view sql, std::span<const store_value> params) {
  result r = run(sql, params);
  std::vector<store_row> rows;
  const int count = PQntuples(r.get());
  const int columns = PQnfields(r.get());
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    store_row row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row.emplace_back(PQfname(r.get(), c), field_value(r.get(), i, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

int64_t postgres_store::exec(std::string_view sql, std::span<const store_value> params) {
  result r = run(sql, params);
  // The count comes as text, and is empty for a command that has none, such as BEGIN; that gives
  // 0.
  const char* changed = PQcmdTuples(r.get());
  return changed && *changed ? std::strtoll(changed, nullptr, 10) : 0;
}

bool postgres_store::any_row(std::string_view sql, std::span<const store_value> params) {
  // The temporary result lives until the end of the full expression, so it is still there when its
  // rows are counted.
  return PQntuples(run(sql, params).get()) > 0;
}

void postgres_store::begin() {
  exec("BEGIN", {});
  // Set only after BEGIN went through: when it throws, no transaction is recorded.
  in_transaction_ = true;
}

void postgres_store::commit() {
  // Whatever COMMIT answers, the transaction is over.
  struct ended {
    // The destructor clears both marks on the throwing paths too, so the store can be used again
    // after a failed commit.
    postgres_store& s;
    ~ended() {
      s.in_transaction_ = false;
      s.lost_in_transaction_ = false;
    }
  } end{*this};
  if (lost_in_transaction_) {
    throw store_error(store_error::kind::unavailable, "08006",
                      "the connection was lost inside the transaction, which is rolled back");
  }
  exec("COMMIT", {});
}

void postgres_store::rollback() {
  // Worked out before the marks are cleared. With the connection lost there is nothing to send:
  // the server rolls back by itself when a session ends.
  bool had_connection = in_transaction_ && !lost_in_transaction_ && conn_;
  in_transaction_ = false;
  lost_in_transaction_ = false;
  if (!had_connection) return;
  try {
    exec("ROLLBACK", {});
  } catch (const store_error&) {
    // The connection is gone, and the transaction with it.
  }
}

void postgres_store::set_timeout(std::chrono::milliseconds limit) {
  timeout_ = limit;
  // The server learns the new limit from ensure_connected(), just before the next statement.
  timeout_set_ = false;
}

}  // namespace zor::host
