#include "store_verifier.h"

#include <stdexcept>

#include "placeholders.h"

namespace zor::host {

Host::verifier store_verifier(std::shared_ptr<store> answers, std::string sql) {
  const int wanted = parameter_count(sql);
  if (wanted != 1 && wanted != 2) {
    throw std::invalid_argument("a verification statement takes the value at its first ? and "
                                "the kind at an optional second one, not " +
                                std::to_string(wanted) + " values");
  }
  return [answers = std::move(answers), sql = std::move(sql), wanted](std::string_view value,
                                                                      char kind) {
    store_value params[2] = {std::string(value), std::string(1, kind)};
    try {
      return answers->any_row(sql, std::span<const store_value>(params, std::size_t(wanted)))
                 ? Host::verify_answer::present
                 : Host::verify_answer::absent;
    } catch (const store_error& e) {
      // A store that cannot answer is a file that is not available: the
      // panel's rule for a mandatory file decides what the operator sees.
      return e.what_kind == store_error::kind::timed_out ? Host::verify_answer::timed_out
                                                         : Host::verify_answer::unavailable;
    }
  };
}

}  // namespace zor::host
