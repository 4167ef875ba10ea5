// Forced answers: a test makes a service fail at its n-th call, once or from
// then on, and walks every failure point of a piece of work.
#include "host/service_call.h"

namespace zor::test {
namespace {

using zor::host::force_mode;

class ForcesTest : public HostTest {};

TEST_F(ForcesTest, TheNthCallCountsFromTheForce) {
  struct { const char* what; int nth; force_mode mode; std::string answers; } cases[] = {
      {"once, first call", 1, force_mode::once, "F...."},
      {"once, third call", 3, force_mode::once, "..F.."},
      {"from then on, first", 1, force_mode::from_then_on, "FFFFF"},
      {"from then on, fourth", 4, force_mode::from_then_on, "...FF"},
      {"beyond the calls made", 9, force_mode::once, "....."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zor::host::Host h;
    h.set_variable(1, "abc");
    char buffer[130];
    serve(h, ZOR_GET_VARIABLE, {w(1), a(buffer)});  // calls before the force do not count
    h.force(ZOR_GET_VARIABLE, 1, c.nth, c.mode);
    std::string answers;
    for (int i = 0; i < 5; ++i) {
      std::memset(buffer, '#', sizeof buffer);
      uint16_t answer = serve(h, ZOR_GET_VARIABLE, {w(1), a(buffer)});
      answers += answer == 1 ? 'F' : '.';
      // A forced call does nothing else: the buffer stays as it was.
      EXPECT_EQ(buffer[0], answer == 1 ? '#' : 'a');
    }
    EXPECT_EQ(answers, c.answers);
  }
}

TEST_F(ForcesTest, AForcedServiceDoesNothingElse) {
  host.set_variable(2, "ab");
  host.force(ZOR_APPEND_VARIABLE, ZOR_TOO_LONG, 1);
  EXPECT_EQ(serve(host, ZOR_APPEND_VARIABLE, {w(2), a("cd")}), ZOR_TOO_LONG);
  EXPECT_EQ(host.variable(2), "ab");
  EXPECT_EQ(serve(host, ZOR_APPEND_VARIABLE, {w(2), a("cd")}), 0);
  EXPECT_EQ(host.variable(2), "abcd");

  host.push_key('k');
  host.force(ZOR_READ_KEY, ZOR_NO_KEY, 1);
  uint16_t key = 0;
  EXPECT_EQ(serve(host, ZOR_READ_KEY, {a(&key)}), ZOR_NO_KEY);
  EXPECT_TRUE(host.key_waiting());
  EXPECT_EQ(serve(host, ZOR_READ_KEY, {a(&key)}), 0);
  EXPECT_EQ(key, 'k');

  write_bytes("f.val", "x\n");
  host.force(ZOR_LOAD_FILE, 2, 1, force_mode::from_then_on);
  const char* image = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(load("f.val", &image, &size), 2);
  EXPECT_EQ(image, nullptr);
  host.clear_forces();
  EXPECT_EQ(load("f.val", &image, &size), 0);

  host.force(ZOR_YIELD_TO_HOST, 1, 2);
  EXPECT_EQ(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 0);
  EXPECT_EQ(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 1);
  EXPECT_EQ(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 0);
  EXPECT_EQ(host.calls().back().result, 0);
  EXPECT_EQ(host.calls()[host.calls().size() - 2].result, 1);  // the record shows the forced answer
}

TEST_F(ForcesTest, TheLaterForceOfAServiceWins) {
  host.force(ZOR_GET_VARIABLE, 1, 1, force_mode::from_then_on);
  host.force(ZOR_GET_VARIABLE, 3, 2);
  char buffer[130];
  EXPECT_EQ(serve(host, ZOR_GET_VARIABLE, {w(0), a(buffer)}), 1);
  EXPECT_EQ(serve(host, ZOR_GET_VARIABLE, {w(0), a(buffer)}), 3);
  EXPECT_EQ(serve(host, ZOR_GET_VARIABLE, {w(0), a(buffer)}), 1);
}

// The fault-injection loop: fail the n-th append, for n = 1, 2, ... until a
// run makes no forced call. Each run must end in a stated state.
TEST_F(ForcesTest, AFaultLoopWalksEveryFailurePoint) {
  auto work = [](zor::host::Host& h) {  // three appends, stopping at the first failure
    for (const char* part : {"a", "b", "c"})
      if (serve(h, ZOR_APPEND_VARIABLE, {w(4), a(part)}) != 0) return false;
    return true;
  };
  std::vector<std::string> seen;
  for (int n = 1;; ++n) {
    zor::host::Host h;
    h.force(ZOR_APPEND_VARIABLE, ZOR_TOO_LONG, n);
    bool done = work(h);
    seen.push_back(h.variable(4) + (done ? "+" : "!"));
    if (done) break;
    ASSERT_LT(n, 10);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"!", "a!", "ab!", "abc+"}));
}

}  // namespace
}  // namespace zor::test
