// WAIT_UV through zor_entry on the virtual clock: text, time-out, cancel and
// stop, and the checks before any wait.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "utility_test.h"

namespace zor::test {
namespace {

// Variable at 14 to 15, time-out in seconds at 21 to 23 (length 22).
std::string wait_uv(const std::string& variable, const std::string& timeout, int length = 22) {
  // The time-out's third digit is the text's 22nd character, so a length of 21 cuts it off.
  return fields("WAIT_UV", {{14, variable}, {21, timeout}}, length);
}

using zor::host::Host;

class WaitUv : public UtilityTest {
 protected:
  // Runs the request; returns its result and sets `waited` to the virtual
  // milliseconds it took.
  uint16_t run(const std::string& text, uint64_t& waited) {
    const uint64_t start = host.now_ms();
    const uint16_t result = command(text);
    waited = host.now_ms() - start;
    return result;
  }
};

TEST_F(WaitUv, EndsOnTextTimeOutCancelOrStop) {
  struct wait_case {
    const char* what;
    const char* timeout;
    // Gets the current virtual time because events are scheduled at absolute times, not delays.
    std::function<void(Host&, uint64_t now)> arrange;  // before the request
    uint16_t result;
    uint64_t least_ms;
    uint64_t most_ms;
  };
  // Text already present does not end the wait at once: with no event, the first wait runs its
  // full 10 seconds before the text is accepted. Without text the time-out has to be passed, not
  // just reached, hence the least values 5001 and 2001; the upper bounds leave room for the last
  // poll.
  const std::vector<wait_case> cases = {
      {"text already there: the first wait runs out", "010",
       [](Host& h, uint64_t) { h.set_variable(5, "ready"); }, 1, 10000, 10000},
      {"text arrives", "010",
       [](Host& h, uint64_t now) { h.schedule(now + 2500, [](Host& g) { g.set_variable(5, "x"); }); },
       1, 2500, 2500},
      {"no text: more than the time-out", "005", [](Host&, uint64_t) {}, 0, 5001, 7000},
      {"time-out 0 polls until the clock moves on", "000", [](Host&, uint64_t) {}, 0, 1, 2000},
      {"cancel", "010",
       [](Host& h, uint64_t now) { h.schedule(now + 3000, [](Host& g) { g.push_key(ZOR_KEY_CANCEL); }); },
       2, 3000, 3000},
      {"other keys are passed over", "002",
       [](Host& h, uint64_t now) { h.schedule(now + 1000, [](Host& g) { g.push_key('a'); }); },
       0, 2001, 4000},
      {"the host asks to stop", "010",
       [](Host& h, uint64_t now) { h.schedule(now + 4000, [](Host& g) { g.request_stop(); }); },
       2, 4000, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.set_variable(5, "");
    host.clear_stop();
    // Runs after variable 5 is emptied and any stop is cleared, so that a case can set its own
    // text.
    c.arrange(host, host.now_ms());
    uint64_t waited = 0;
    EXPECT_EQ(run(wait_uv("05", c.timeout), waited), c.result);
    EXPECT_GE(waited, c.least_ms);
    EXPECT_LE(waited, c.most_ms);
    // Holds for the passed-over key too: it was taken from the queue, not left there.
    EXPECT_FALSE(host.key_waiting());
    EXPECT_EQ(reported_code(), "");
  }
  host.clear_stop();
}

// A negative time-out must not become an unsigned wait of weeks.
TEST_F(WaitUv, ANegativeTimeOutWaitsNothing) {
  host.clear_calls();
  uint64_t waited = 0;
  EXPECT_EQ(run(wait_uv("05", "-05"), waited), 0);
  EXPECT_LT(waited, 1000u);
  // As an unsigned 32-bit number, -5 seconds or -5000 ms would be 4294962296 ms, almost 50 days.
  // Each wait that was asked for must therefore have been given 0.
  for (const auto& call : host.calls()) {
    if (call.number == ZOR_WAIT_EVENT) {
      EXPECT_EQ(call.arg[0], 0u);
    }
  }
}

TEST_F(WaitUv, AThirtySecondWaitTakesNoRealTime) {
  // Real time, against the virtual clock in waited: 30 seconds pass for the module, under one for
  // the test.
  const auto start = std::chrono::steady_clock::now();
  uint64_t waited = 0;
  EXPECT_EQ(run(wait_uv("05", "030"), waited), 0);
  EXPECT_GT(waited, 30000u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(WaitUv, ReportsBeforeAnyWait) {
  const std::vector<bad_request> cases = {
      {"length 21", wait_uv("05", "010", 21), "W2"},
      {"a variable the host does not know", wait_uv("-1", "010"), "W3"},
  };
  uint64_t start = 0;
  expect_refused(
      cases,
      [&] {
        host.clear_calls();
        // Taken anew before each request; the report's key is already queued, so its wait does not
        // move the clock.
        start = host.now_ms();
      },
      [&] {
        EXPECT_EQ(host.count(ZOR_WAIT_EVENT), 0);
        EXPECT_EQ(host.now_ms(), start);
      });
}

// WAIT_UV treats the answer 3 as a failed read; the answer 1 is not one.
TEST_F(WaitUv, OnlyTheAnswer3FailsTheFirstRead) {
  host.set_variable(5, "ready");
  host.force(ZOR_GET_VARIABLE, ZOR_NOT_AVAILABLE, 1);
  EXPECT_EQ(command_reported(wait_uv("05", "001")), 0);
  EXPECT_EQ(reported_code(), "W3");

  host.clear_screen();
  host.clear_forces();
  // Only the first read is forced. It ends nothing, and a later read finds the text, which gives
  // the result 1.
  host.force(ZOR_GET_VARIABLE, 1, 1);
  EXPECT_EQ(command(wait_uv("05", "001")), 1);
  EXPECT_EQ(reported_code(), "");
}

}  // namespace
}  // namespace zor::test
