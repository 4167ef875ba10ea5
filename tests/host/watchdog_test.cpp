// The watchdog ends a wait that no input will ever end.
#include "host/service_call.h"

namespace zor::test {
namespace {

class WatchdogTest : public HostTest {
 protected:
  uint16_t read_key(uint16_t& key) { return serve(host, ZOR_READ_KEY, {a(&key)}); }

  // A wait for a key that polls ReadKey, YieldToHost and WaitEvent with
  // `step` ms, as a module's waits do; gives the key or 0 when told to stop.
  uint16_t wait_for_key(uint32_t step, int limit = 10'000'000) {
    for (int i = 0; i < limit; ++i) {
      uint16_t key;
      if (read_key(key) == 0) return key;
      if (serve(host, ZOR_YIELD_TO_HOST, {d(0)}) != 0) return 0;
      serve(host, ZOR_WAIT_EVENT, {d(step)});
    }
    ADD_FAILURE() << "the wait never ended";
    return 0;
  }
};

TEST_F(WatchdogTest, AForgottenKeyEndsInCancelAfterTenMinutes) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(wait_for_key(20), ZOR_KEY_CANCEL);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(host.watchdog_fired());
  EXPECT_GE(host.now_ms(), 600'000u);
  EXPECT_LE(host.now_ms(), 600'040u);
  EXPECT_NE(said.find("watchdog"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
  EXPECT_NE(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 0);
}

TEST_F(WatchdogTest, StandInKeysAlternateCancelAndEnterUntilRealInput) {
  host.set_watchdog(1000, 0);
  testing::internal::CaptureStderr();
  serve(host, ZOR_WAIT_EVENT, {d(1000)});
  uint16_t key = 0;
  std::vector<uint16_t> keys;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(read_key(key), 0);
    keys.push_back(key);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(keys, (std::vector<uint16_t>{ZOR_KEY_CANCEL, ZOR_KEY_ENTER, ZOR_KEY_CANCEL}));
  host.push_key('z');  // a real key goes first and ends the stop
  ASSERT_EQ(read_key(key), 0);
  EXPECT_EQ(key, 'z');
  EXPECT_EQ(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 0);
  EXPECT_EQ(read_key(key), ZOR_NO_KEY);
  EXPECT_TRUE(host.watchdog_fired());  // it did fire; set_watchdog re-arms
  host.set_watchdog(1000, 0);
  EXPECT_FALSE(host.watchdog_fired());
}

TEST_F(WatchdogTest, PollsWithoutTimePassingAreCountedToo) {
  host.set_watchdog(0, 500);
  testing::internal::CaptureStderr();
  int polls = 0;
  uint16_t key;
  while (read_key(key) != 0) ASSERT_LT(++polls, 10'000);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(polls, 499);
  EXPECT_EQ(key, ZOR_KEY_CANCEL);
  EXPECT_EQ(host.now_ms(), 0u);
}

TEST_F(WatchdogTest, ItOverridesForcedAnswersThatWouldKeepAWaitGoing) {
  host.set_watchdog(5000, 0);
  host.force(ZOR_READ_KEY, ZOR_NO_KEY, 1, zor::host::force_mode::from_then_on);
  host.force(ZOR_YIELD_TO_HOST, 0, 1, zor::host::force_mode::from_then_on);
  testing::internal::CaptureStderr();
  EXPECT_EQ(wait_for_key(100, 1000), ZOR_KEY_CANCEL);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(host.now_ms(), 5000u);
}

TEST_F(WatchdogTest, DeliveredInputKeepsItQuiet) {
  host.set_watchdog(1000, 0);
  // A key every 900 ms keeps a long session going without a stop.
  for (uint64_t at = 900; at <= 9000; at += 900)
    host.schedule(at, [](zor::host::Host& h) { h.push_key('k'); });
  for (int i = 0; i < 10; ++i) ASSERT_EQ(wait_for_key(50), 'k');
  EXPECT_FALSE(host.watchdog_fired());
  EXPECT_EQ(host.now_ms(), 9000u);
}

// Each request has the whole limit: three waits of 600 ms in one request
// meet a limit of 1000 ms, the same waits in three requests do not.
TEST_F(WatchdogTest, TheLimitHoldsForEachRequest) {
  host.set_watchdog(1000, 0);
  testing::internal::CaptureStderr();
  for (int request = 0; request < 3; ++request) {
    host.begin_request();
    serve(host, ZOR_WAIT_EVENT, {d(600)});
    ASSERT_EQ(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 0) << "request " << request;
  }
  EXPECT_FALSE(host.watchdog_fired());
  for (int wait = 0; wait < 2; ++wait) serve(host, ZOR_WAIT_EVENT, {d(600)});
  EXPECT_NE(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(host.watchdog_fired());
  host.begin_request();  // a stopped request does not stop the next one
  EXPECT_EQ(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 0);
}

// A module that waits for a key while a device message sits unread is not
// waiting for the operator: the words say what was left.
TEST_F(WatchdogTest, ItsWordsNameInputLeftUnread) {
  host.set_watchdog(5000, 0);
  std::string said;
  host.on_watchdog = [&](const std::string& what) { said = what; };
  host.push_message(0, "4006381333931");
  EXPECT_EQ(wait_for_key(0), ZOR_KEY_CANCEL);
  EXPECT_EQ(host.now_ms(), 5000u) << "the unread message did not hold the clock";
  EXPECT_NE(said.find("; input queued but not taken: 1 device message, '4006381333931'"),
            std::string::npos)
      << said;
}

TEST_F(WatchdogTest, TheRealClockHasNoWatchdogUnlessSet) {
  zor::host::Host real(zor::host::clock_kind::real);
  for (int i = 0; i < 1000; ++i) serve(real, ZOR_YIELD_TO_HOST, {d(0)});
  EXPECT_FALSE(real.watchdog_fired());
  real.set_watchdog(0, 10);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 10; ++i) serve(real, ZOR_YIELD_TO_HOST, {d(0)});
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(real.watchdog_fired());
}

}  // namespace
}  // namespace zor::test
