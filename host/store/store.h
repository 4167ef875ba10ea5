// A store: a database the host script reads and writes with SQL, each
// parameter a bound value (never spliced into the text). SQLite and
// PostgreSQL implement it; verification and the outbox work on either.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace zor::host {

// NULL, a boolean, an integer, a real number or a text.
using store_value = std::variant<std::monostate, bool, int64_t, double, std::string>;

// One row: its columns by name, in the order of the statement.
using store_row = std::vector<std::pair<std::string, store_value>>;

// Why a statement did not go through. `unavailable`: the store could not be
// reached or was lost on the way (the next statement connects again);
// `timed_out`: no answer within the store's time-out; `failed`: the store
// answered with an error. `sqlstate` is the five-character class code of
// the error ("23505"; SQLite's errors are mapped to "23000" for a broken
// constraint and "22000" for a value the column cannot take), empty when
// the store did not answer.
struct store_error : std::runtime_error {
  enum class kind { unavailable, timed_out, failed };
  store_error(kind k, std::string state, const std::string& message)
      : std::runtime_error(message), what_kind(k), sqlstate(std::move(state)) {}
  kind what_kind;
  std::string sqlstate;
  // The store refused this statement's values themselves (a constraint, a
  // value out of range): sending it again cannot succeed.
  bool refused_values() const {
    return what_kind == kind::failed && (sqlstate.starts_with("23") || sqlstate.starts_with("22"));
  }
};

// The stores there are, as a session's tally names them.
enum class store_kind : uint8_t { sqlite, postgres };
inline constexpr int STORE_KINDS = 2;

inline constexpr std::chrono::milliseconds DEFAULT_STORE_TIMEOUT{2000};

// A store's prepared statements by SQL text, found without copying the text
// (every statement, each verification among them, looks here first).
struct sql_text_hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <typename T>
using by_sql_text = std::unordered_map<std::string, T, sql_text_hash, std::equal_to<>>;

// One connection to a store, used from one thread. Parameters are written
// `?` in the SQL text of either store. A statement without parameters may
// hold several statements separated by ';'.
class store {
 public:
  virtual ~store() = default;

  // Rows of a statement; an error as store_error.
  virtual std::vector<store_row> query(std::string_view sql, std::span<const store_value> params) = 0;
  // Rows changed by a statement.
  virtual int64_t exec(std::string_view sql, std::span<const store_value> params) = 0;
  // True when the statement gives at least one row (stops at the first).
  virtual bool any_row(std::string_view sql, std::span<const store_value> params) = 0;

  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;  // never throws: a lost connection has rolled back already
  virtual bool in_transaction() const = 0;

  // The most one statement (or a connection) may take; every statement
  // after the change uses it.
  virtual void set_timeout(std::chrono::milliseconds limit) = 0;
  virtual std::chrono::milliseconds timeout() const = 0;
};

}  // namespace zor::host
