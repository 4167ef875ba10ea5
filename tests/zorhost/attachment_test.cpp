// The attachment of a front end: while it lasts, every hook of the host and
// the session reaches the front end; once it ends, none is left (a hook
// left behind would call into a front end that is gone). Stores register
// their idle work and stop reasons beside the front end's, never in place
// of them.
#include "attachment.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "front_end_fixture.h"
#include "host/service_call.h"

namespace zor::zorhost {
namespace {

using zor::test::a;
using zor::test::b;
using zor::test::d;
using zor::test::serve;
using zor::test::w;

// Each hook by name, whether it is set, so that a failure names it.
struct hook_state {
  const char* name;
  bool set;
};

std::vector<hook_state> hooks(const host::Host& h, const session& s) {
  return {{"host.on_wait", bool(h.on_wait)},       {"host.on_service", bool(h.on_service)},
          {"host.on_signal", bool(h.on_signal)},   {"host.on_file_problem", bool(h.on_file_problem)},
          {"host.on_watchdog", bool(h.on_watchdog)}, {"host.on_idle", bool(h.on_idle)},
          {"session.front", s.front != nullptr},   {"session.input", s.input != nullptr},
          {"attached_front_end", attached_front_end() != nullptr}};
}

TEST(Attachment, SetsEveryHookForTheRunAndClearsEveryOneAfter) {
  host::Host h(host::clock_kind::real);
  session s(h);
  const charset code_page(DEFAULT_CHARSET);
  for (const auto& hook : hooks(h, s)) EXPECT_FALSE(hook.set) << hook.name << " before";
  test::kept_front_end f;
  {
    attachment attached(s, f, code_page);
    for (const auto& hook : hooks(h, s)) EXPECT_TRUE(hook.set) << hook.name << " while attached";
    EXPECT_EQ(s.front, &f);
    EXPECT_EQ(s.input, &attached.input());
    EXPECT_EQ(attached_front_end(), &f);
    // Each reaches this front end: the module's signal, a wait on the real
    // clock, the service after it, a file it cannot use, Lua running.
    serve(h, ZOR_EMIT_SIGNAL, {b(1), b(1), w(1)});
    serve(h, ZOR_WAIT_EVENT, {d(5)});
    h.set_data_folder(std::filesystem::temp_directory_path());
    const char* image = nullptr;
    uint32_t size = 0;
    serve(h, ZOR_LOAD_FILE, {a("NO-SUCH-FILE.VAL"), a(&image), a(&size)});
    s.while_lua();
    EXPECT_EQ(f.signals, 1);
    EXPECT_EQ(f.waits, std::vector<uint32_t>{5});
    EXPECT_EQ(f.services.size(), 3u);
    ASSERT_EQ(f.words.size(), 1u);
    EXPECT_NE(f.words[0].find("NO-SUCH-FILE.VAL"), std::string::npos) << f.words[0];
    EXPECT_EQ(f.lua_looks, 1);
  }
  for (const auto& hook : hooks(h, s)) EXPECT_FALSE(hook.set) << hook.name << " after the end";
  // The host goes on serving without calling into the front end.
  serve(h, ZOR_EMIT_SIGNAL, {b(1), b(1), w(1)});
  serve(h, ZOR_WAIT_EVENT, {d(1)});
  s.while_lua();
  EXPECT_EQ(f.signals, 1);
  EXPECT_EQ(f.waits.size(), 1u);
  EXPECT_EQ(f.services.size(), 3u);
  EXPECT_EQ(f.lua_looks, 1);
  EXPECT_EQ(s.stop_reason(), "");
}

// The front end's reason comes first; a store's comes when the front end
// has none; each registration goes with its remove, whatever the order.
TEST(Attachment, StoresRegisterBesideTheFrontEnd) {
  host::Host h(host::clock_kind::virtual_clock);
  session s(h);
  const charset code_page(DEFAULT_CHARSET);
  test::kept_front_end f;
  attachment attached(s, f, code_page);
  int idled = 0;
  std::string store_reason;
  const int idle = s.add_idle_work([&idled] { ++idled; });
  const int reason = s.add_stop_reason([&store_reason] { return store_reason; });
  EXPECT_EQ(s.stop_reason(), "");
  store_reason = "outbox on_change: failed";
  EXPECT_EQ(s.stop_reason(), "outbox on_change: failed");
  f.stop = "interrupted (Ctrl-C)";
  EXPECT_EQ(s.stop_reason(), "interrupted (Ctrl-C)");
  // The host's idle hook (every WaitEvent) runs the registered work.
  serve(h, ZOR_WAIT_EVENT, {d(1)});
  EXPECT_EQ(idled, 1);
  s.remove(reason);
  f.stop.clear();
  EXPECT_EQ(s.stop_reason(), "");
  EXPECT_FALSE(s.registered_nothing());
  s.remove(idle);
  EXPECT_TRUE(s.registered_nothing());
  serve(h, ZOR_WAIT_EVENT, {d(1)});
  EXPECT_EQ(idled, 1);
}

}  // namespace
}  // namespace zor::zorhost
