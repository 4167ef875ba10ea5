/*
 * Keeps two lists of registered callbacks, work to do while the module waits and reasons to stop
 * the run. Both lists draw their ids from one counter, so an id names one entry and remove can
 * look in both. A front end, when set, is asked for its stop reason before the registered ones.
 */
#include "session.h"

#include <algorithm>

#include "front_end.h"

namespace zor::zorhost {

int session::add_idle_work(std::function<void()> work, std::function<time_point()> due) {
  idle_work_.push_back({next_registration_, {std::move(work), std::move(due)}});
  return next_registration_++;
}

session::time_point session::idle_due() const {
  time_point soonest = time_point::max();
  for (const auto& r : idle_work_) {
    if (r.call.due) soonest = std::min(soonest, r.call.due());
  }
  return soonest;
}

int session::add_stop_reason(std::function<std::string()> reason) {
  stop_reasons_.push_back({next_registration_, std::move(reason)});
  return next_registration_++;
}

void session::remove(int registration) {
  std::erase_if(idle_work_, [registration](const auto& r) { return r.id == registration; });
  std::erase_if(stop_reasons_, [registration](const auto& r) { return r.id == registration; });
}

std::string session::stop_reason() const {
  if (front) {
    std::string reason = front->stop_reason();
    if (!reason.empty()) return reason;
  }
  for (const auto& r : stop_reasons_) {
    std::string reason = r.call();
    if (!reason.empty()) return reason;
  }
  return {};
}

void session::idle() {
  // By index and a copy: idle work runs Lua, which may register more.
  for (std::size_t i = 0; i < idle_work_.size(); ++i) {
    // The copy keeps the callable alive if a registration made during the call moves the vector's
    // storage; an entry added then still gets its turn in this pass.
    const auto work = idle_work_[i].call.work;
    work();
  }
}

void session::while_lua() {
  if (front) front->while_lua();
}

}  // namespace zor::zorhost
