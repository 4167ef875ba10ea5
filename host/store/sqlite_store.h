// A SQLite database file as a store: statements prepared once and kept,
// the time-out kept by a progress handler (a long statement) and the busy
// time-out (a lock another process holds).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zor::host {

class sqlite_store final : public store {
 public:
  // Opens or creates the file; store_error when it cannot. The journal is
  // a write-ahead log, each commit is on disk before it returns.
  explicit sqlite_store(const std::filesystem::path& file);
  ~sqlite_store() override;
  sqlite_store(const sqlite_store&) = delete;
  sqlite_store& operator=(const sqlite_store&) = delete;

  std::vector<store_row> query(std::string_view sql, std::span<const store_value> params) override;
  int64_t exec(std::string_view sql, std::span<const store_value> params) override;
  bool any_row(std::string_view sql, std::span<const store_value> params) override;
  void begin() override;
  void commit() override;
  void rollback() override;
  bool in_transaction() const override;
  void set_timeout(std::chrono::milliseconds limit) override;
  std::chrono::milliseconds timeout() const override { return timeout_; }
  const std::filesystem::path& file() const { return file_; }

  // Durable (the default): each commit is on disk before it returns. Not
  // durable: a commit survives the process being killed, but the last ones
  // may be lost with the machine's power (no sync on each commit).
  void set_durable(bool durable);

 private:
  struct statement_deleter {
    void operator()(sqlite3_stmt* s) const;
  };
  using statement = std::unique_ptr<sqlite3_stmt, statement_deleter>;

  // Runs `sql`, calling on_row for each row until it returns false.
  template <typename OnRow>
  void run(std::string_view sql, std::span<const store_value> params, OnRow on_row);
  void run_script(std::string_view sql);
  sqlite3_stmt* prepared(std::string_view sql);
  [[noreturn]] void fail(int code);
  static int progress(void* self);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  by_sql_text<statement> statements_;
  std::chrono::milliseconds timeout_ = DEFAULT_STORE_TIMEOUT;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace zor::host
