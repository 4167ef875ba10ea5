/*
 * Checks the cancellable delay through the host's record of calls and its virtual clock. One group
 * runs delays of many lengths without input and compares step count, elapsed time and call order.
 * The other puts keys or a stop request in the way and looks at the result and at the step where
 * the delay ended. The counts cover the host's whole record, so a test must make no waits of its
 * own before the delay.
 */
#include "frame/delay.h"

#include <vector>

#include "support/module_fixture.h"
#include "support/named_case.h"

namespace zor::test {
namespace {

class DelayTest : public ModuleTest {
 protected:
  // WaitEvent calls of 20 ms, and WaitEvent calls of any other length.
  int steps() const { return count_waits(true); }
  int other_waits() const { return count_waits(false); }

 private:
  // The test for 20 is itself compared with `twenty`, so one loop counts either the 20 ms waits or
  // those of other lengths.
  int count_waits(bool twenty) const {
    int n = 0;
    for (const auto& call : host.calls()) {
      if (call.number == ZOR_WAIT_EVENT && (call.arg[0] == 20) == twenty) ++n;
    }
    return n;
  }
};

struct length_case {
  int16_t units;
  int steps;
};

void PrintTo(const length_case& c, std::ostream* os) { *os << c.units << " units"; }

class DelayLength : public DelayTest, public ::testing::WithParamInterface<length_case> {};

TEST_P(DelayLength, MakesOneStepOfTwentyMillisecondsPerThreeUnits) {
  const length_case& c = GetParam();
  const uint64_t start = host.now_ms();
  EXPECT_EQ(delay_with_cancel(c.units), DELAY_DONE);
  EXPECT_EQ(steps(), c.steps);
  EXPECT_EQ(other_waits(), 0);
  EXPECT_EQ(host.now_ms() - start, uint64_t(20 * c.steps));

  // Each step waits, hands control to the host, then looks for a key.
  std::vector<uint16_t> order;
  for (const auto& call : host.calls()) order.push_back(call.number);
  std::vector<uint16_t> expected;
  for (int i = 0; i < c.steps; ++i) {
    expected.insert(expected.end(), {ZOR_WAIT_EVENT, ZOR_YIELD_TO_HOST, ZOR_READ_KEY});
  }
  // Comparing the whole record also shows that the delay called nothing else.
  EXPECT_EQ(order, expected);
}

// Steps are units / 3 rounded down, but at least one: 5 gives 1, 6 gives 2, 50 gives 16, and 0 or
// a negative length still makes one step.
INSTANTIATE_TEST_SUITE_P(Units, DelayLength,
                         ::testing::Values(length_case{0, 1}, length_case{1, 1},
                                           length_case{2, 1}, length_case{3, 1},
                                           length_case{5, 1}, length_case{6, 2},
                                           length_case{50, 16}, length_case{150, 50},
                                           length_case{-1, 1}, length_case{-300, 1}),
                         [](const auto& test_case) {
                           // A test name cannot hold a minus sign, so -300 becomes Minus300Units.
                           const int16_t units = test_case.param.units;
                           return (units < 0 ? "Minus" : "") + std::to_string(units < 0 ? -units : units) +
                                  "Units";
                         });

struct ending_case {
  const char* name;
  std::vector<uint16_t> keys;  // waiting before the delay starts
  uint64_t cancel_at_ms;       // 0: no Cancel arrives later
  bool stop;
  int steps;
  uint16_t result;
};

void PrintTo(const ending_case& c, std::ostream* os) { *os << c.name; }

class DelayEnding : public DelayTest, public ::testing::WithParamInterface<ending_case> {};

TEST_P(DelayEnding, CancelEndsAfterTheCurrentStepAndAStopComesFirst) {
  const ending_case& c = GetParam();
  for (uint16_t key : c.keys) host.push_key(key);
  if (c.cancel_at_ms != 0) {
    host.schedule(host.now_ms() + c.cancel_at_ms, [](zor::host::Host& h) { h.push_key(ZOR_KEY_CANCEL); });
  }
  if (c.stop) host.request_stop();

  // 30 units are 10 steps when nothing interferes. One key is read per step, so a Cancel queued
  // behind Enter is found in step 2.
  EXPECT_EQ(delay_with_cancel(30), c.result);
  EXPECT_EQ(steps(), c.steps);
  // Keys read by the delay are gone, Cancel included.
  EXPECT_FALSE(host.key_waiting());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DelayEnding,
    ::testing::Values(
        ending_case{"CancelWaiting", {ZOR_KEY_CANCEL}, 0, false, 1, DELAY_CANCELLED},
        ending_case{"OtherKeyIsLost", {'A'}, 0, false, 10, DELAY_DONE},
        ending_case{"CancelAfterAnotherKey", {ZOR_KEY_ENTER, ZOR_KEY_CANCEL}, 0, false, 2, DELAY_CANCELLED},
        // Arriving 50 ms in, Cancel cuts the third step short and ends the delay.
        ending_case{"CancelArrivesDuringAStep", {}, 50, false, 3, DELAY_CANCELLED},
        ending_case{"Stop", {}, 0, true, 1, DELAY_STOPPED},
        ending_case{"StopWinsOverCancel", {ZOR_KEY_CANCEL}, 0, true, 1, DELAY_STOPPED}),
    named_case{});

TEST_F(DelayTest, CancelArrivingDuringAStepShortensIt) {
  host.schedule(host.now_ms() + 50, [](zor::host::Host& h) { h.push_key(ZOR_KEY_CANCEL); });
  const uint64_t start = host.now_ms();
  // Uncut, 150 units would take 50 steps, or 1000 ms. Two full steps reach 40 ms, and the third
  // ends 10 ms in, when the key arrives.
  delay_with_cancel(150);
  EXPECT_EQ(host.now_ms() - start, 50u);
}

}  // namespace
}  // namespace zor::test
