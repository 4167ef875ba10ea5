// A store whose failed statements are told to a session's tally; the store
// behind it does the work. A session that is counted (zorhost serve with
// --metrics) opens its stores through one, so the script's statements,
// its verifications and its outboxes' rows sent are all counted alike.
#pragma once

#include <memory>

#include "session_tally.h"
#include "store.h"

namespace zor::host {

class counted_store final : public store {
 public:
  counted_store(std::shared_ptr<store> inner, store_kind kind, session_tally& tally)
      : inner_(std::move(inner)), kind_(kind), tally_(tally) {}

  std::vector<store_row> query(std::string_view sql, std::span<const store_value> params) override;
  int64_t exec(std::string_view sql, std::span<const store_value> params) override;
  bool any_row(std::string_view sql, std::span<const store_value> params) override;
  void begin() override;
  void commit() override;
  void rollback() override { inner_->rollback(); }
  bool in_transaction() const override { return inner_->in_transaction(); }
  void set_timeout(std::chrono::milliseconds limit) override { inner_->set_timeout(limit); }
  std::chrono::milliseconds timeout() const override { return inner_->timeout(); }

 private:
  template <typename F>
  auto counted(F work) -> decltype(work());

  std::shared_ptr<store> inner_;
  store_kind kind_;
  session_tally& tally_;
};

}  // namespace zor::host
