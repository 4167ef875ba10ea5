// A PostgreSQL server as a store, through libpq: a connection string and
// the usual PG* environment variables; each statement prepared once per
// connection; every wait bounded by the time-out, with the server asked to
// end a statement at the same time-out. A connection found lost is made
// again at the next statement (not inside a transaction, whose work the
// lost connection took with it), against every server the connection
// string names (`host=a,b target_session_attrs=read-write` finds the
// primary after a failover); a statement the server never did because its
// connection was gone is sent once more on a new one.
#pragma once

#include <memory>
#include <string>

#include "store.h"

struct pg_conn;
struct pg_result;

namespace zor::host {

class postgres_store final : public store {
 public:
  // Checks the connection string and tries to connect; a server that cannot
  // be reached now is tried again at the first statement (a terminal may
  // start while the network is down). A connection string that cannot be
  // read is a store_error.
  explicit postgres_store(std::string conninfo);
  ~postgres_store() override;
  postgres_store(const postgres_store&) = delete;
  postgres_store& operator=(const postgres_store&) = delete;

  std::vector<store_row> query(std::string_view sql, std::span<const store_value> params) override;
  int64_t exec(std::string_view sql, std::span<const store_value> params) override;
  bool any_row(std::string_view sql, std::span<const store_value> params) override;
  void begin() override;
  void commit() override;
  void rollback() override;
  bool in_transaction() const override { return in_transaction_; }
  void set_timeout(std::chrono::milliseconds limit) override;
  std::chrono::milliseconds timeout() const override { return timeout_; }

 private:
  struct result_deleter {
    void operator()(pg_result* r) const;
  };
  using result = std::unique_ptr<pg_result, result_deleter>;
  using clock = std::chrono::steady_clock;

  // How far a statement got, so a failure can tell whether the server may
  // have done it.
  enum class stage { connecting, connected, sent, not_done };

  result run(std::string_view sql, std::span<const store_value> params);
  result run_once(std::string_view sql, std::span<const store_value> params, stage& at);
  static void on_notice(void* self, const pg_result* notice);
  void connect(clock::time_point deadline);
  void drop();
  void ensure_connected(clock::time_point deadline);
  void wait_socket(bool for_write, clock::time_point deadline);
  result take_result(clock::time_point deadline);
  [[noreturn]] void lost(const std::string& what);

  std::string conninfo_;
  pg_conn* conn_ = nullptr;
  std::chrono::milliseconds timeout_ = DEFAULT_STORE_TIMEOUT;
  bool timeout_set_ = false;   // statement_timeout holds timeout_ on this connection
  bool in_transaction_ = false;
  bool lost_in_transaction_ = false;
  bool server_said_goodbye_ = false;  // a FATAL notice: the server is closing this connection
  by_sql_text<std::string> prepared_;  // SQL text -> statement name
  int next_name_ = 0;
};

}  // namespace zor::host
