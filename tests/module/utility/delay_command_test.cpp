// V_DELAY through zor_entry: the number of 20 ms steps a value makes, the
// cancel key, and the length check.
#include <string>
#include <vector>

#include "utility_test.h"

namespace zor::test {
namespace {

class VDelay : public UtilityTest {
 protected:
  int steps() const { return calls_with(ZOR_WAIT_EVENT, 20); }
};

TEST_F(VDelay, MakesEightUnitsOfTheValueInStepsOfThree) {
  struct delay_case {
    const char* text;
    int steps;
  };
  const std::vector<delay_case> cases = {
      {"V_DELAY 3", 8},        // 24 units
      {"V_DELAY 0", 1},        // at least one step
      {"V_DELAY ", 1},         // no value
      {"V_DELAY", 1},          // the block ends before the value
      {"V_DELAY 100", 266},
      {"V_DELAY  2  ", 5},     // blanks around the value
      {"V_DELAY 4096", 1},     // 32768 units wrap to a negative count
      {"V_DELAY 4097", 1},
      {"V_DELAY -1", 1},
      {"V_DELAY 9000", 2154},  // 72000 units wrap to 6464
      {"V_DELAY 12345", 1},    // 98760 units wrap to a negative count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    host.clear_calls();
    const uint64_t start = host.now_ms();
    EXPECT_EQ(command(c.text), 0);
    EXPECT_EQ(steps(), c.steps);
    EXPECT_EQ(host.now_ms() - start, uint64_t(20 * c.steps));
    EXPECT_EQ(reported_code(), "");
  }
}

TEST_F(VDelay, TheCancelKeyEndsTheDelayEarly) {
  host.schedule(host.now_ms() + 100, [](zor::host::Host& h) { h.push_key(ZOR_KEY_CANCEL); });
  EXPECT_EQ(command("V_DELAY 100"), 0);
  EXPECT_LT(steps(), 10);
  EXPECT_FALSE(host.key_waiting());
}

TEST_F(VDelay, ALongerRequestIsReportedWithoutADelay) {
  EXPECT_EQ(command("V_DELAY 00003"), 0);  // length 13 is still valid
  EXPECT_EQ(reported_code(), "");
  EXPECT_EQ(steps(), 8);

  host.clear_calls();
  EXPECT_EQ(command_reported("V_DELAY 000003"), 0);  // length 14
  EXPECT_EQ(reported_code(), "V3");
  EXPECT_EQ(steps(), 0);
}

}  // namespace
}  // namespace zor::test
