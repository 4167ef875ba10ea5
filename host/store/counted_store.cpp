/*
 * Runs queries, statements, begin and commit on the inner store through one wrapper, which tallies
 * a store_error by its kind and passes it on.
 */
#include "counted_store.h"

namespace zor::host {

template <typename F>
auto counted_store::counted(F work) -> decltype(work()) {
  try {
    // Also compiles when work returns void, as begin and commit need.
    return work();
  } catch (const store_error& e) {
    tally_.store_failed(kind_, e.what_kind);
    // Rethrows the same exception object, so callers still see its sqlstate.
    throw;
  }
}

std::vector<store_row> counted_store::query(std::string_view sql, std::span<const store_value> params) {
  return counted([&] { return inner_->query(sql, params); });
}

int64_t counted_store::exec(std::string_view sql, std::span<const store_value> params) {
  return counted([&] { return inner_->exec(sql, params); });
}

bool counted_store::any_row(std::string_view sql, std::span<const store_value> params) {
  return counted([&] { return inner_->any_row(sql, params); });
}

void counted_store::begin() {
  counted([&] { inner_->begin(); });
}

void counted_store::commit() {
  counted([&] { inner_->commit(); });
}

}  // namespace zor::host
