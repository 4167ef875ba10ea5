#include "attachment.h"

#include <atomic>
#include <cstdlib>

namespace zor::zorhost {
namespace {

std::atomic<front_end*> g_attached{nullptr};

// exit() runs no destructors of the frames it leaves: the front end that
// is still attached gives back what it holds here.
extern "C" void give_back_at_exit() {
  if (front_end* f = g_attached.exchange(nullptr)) f->give_back();
}

}  // namespace

attachment::attachment(session& s, front_end& f, const charset& code_page)
    : s_(s), input_(s, code_page) {
  static const bool registered = std::atexit(give_back_at_exit) == 0;
  (void)registered;
  host::Host& h = s.host;
  h.on_wait = [&f](uint32_t ms) { f.wait(ms); };
  h.on_service = [&f](const host::service_view& call) { f.after_service(call); };
  h.on_signal = [&f] { f.signal(); };
  h.on_file_problem = [&f](const std::string& name, const std::string& reason) {
    f.file_problem(name, reason);
  };
  h.on_watchdog = [&f](const std::string& what) { f.watchdog(what); };
  // Each wait: the next element of a split scan, then the stores' work.
  h.on_idle = [&s, this] {
    input_.hand_on_next();
    s.idle();
  };
  s.front = &f;
  s.input = &input_;
  g_attached = &f;
}

attachment::~attachment() {
  host::Host& h = s_.host;
  h.on_wait = nullptr;
  h.on_service = nullptr;
  h.on_signal = nullptr;
  h.on_file_problem = nullptr;
  h.on_watchdog = nullptr;
  h.on_idle = nullptr;
  s_.front = nullptr;
  s_.input = nullptr;
  g_attached = nullptr;
}

front_end* attached_front_end() { return g_attached; }

}  // namespace zor::zorhost
