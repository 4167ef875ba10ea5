/*
 * Checks the module's seconds clock by the difference between two readings, so no test depends on
 * the moment it counts from. The interval cases set the host's date twice, read the clock after
 * each and compare the gap with a known number of seconds. A last test lets virtual time run
 * instead of setting it.
 */
#include "frame/clock.h"

#include "frame/host_services.h"
#include "support/module_fixture.h"
#include "support/named_case.h"

namespace zor::test {
namespace {

struct moment {
  int year, month, day, hour, minute, second;
};

struct interval_case {
  const char* name;
  moment from;
  moment to;
  uint32_t seconds;
};

void PrintTo(const interval_case& c, std::ostream* os) { *os << c.name; }

class ClockInterval : public ModuleTest, public ::testing::WithParamInterface<interval_case> {
 protected:
  uint32_t reading_at(const moment& m) {
    host.set_time(m.year, m.month, m.day, m.hour, m.minute, m.second);
    return clock_seconds();
  }
};

TEST_P(ClockInterval, ReadingsDifferByTheSecondsBetween) {
  const interval_case& c = GetParam();
  const uint32_t earlier = reading_at(c.from);
  const uint32_t later = reading_at(c.to);
  EXPECT_EQ(later - earlier, c.seconds);
  // The unsigned subtraction would still match if the count had wrapped past 32 bits between the
  // readings; this line rules that out.
  EXPECT_LT(earlier, later);
}

constexpr uint32_t DAY = 86400;

// WholeCentury is the widest gap: 100 * 365 days plus 25 leap days make 36525 days, less one
// second because it ends at 23:59:59. That is 3,155,759,999, which fits 32 bits unsigned but not
// signed.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ClockInterval,
    ::testing::Values(
        interval_case{"Midnight", {2023, 6, 15, 23, 59, 59}, {2023, 6, 16, 0, 0, 0}, 1},
        interval_case{"EndOfMinuteAndHour", {2023, 6, 15, 9, 59, 59}, {2023, 6, 15, 10, 0, 0}, 1},
        interval_case{"EndOfFebruary", {2023, 2, 28, 23, 59, 59}, {2023, 3, 1, 0, 0, 0}, 1},
        interval_case{"IntoLeapDay", {2024, 2, 28, 23, 59, 59}, {2024, 2, 29, 0, 0, 0}, 1},
        interval_case{"EndOfLeapFebruary", {2024, 2, 29, 23, 59, 59}, {2024, 3, 1, 0, 0, 0}, 1},
        interval_case{"LeapDayOfYearZero", {2000, 2, 29, 23, 59, 59}, {2000, 3, 1, 0, 0, 0}, 1},
        interval_case{"EndOfThirtyDayMonth", {2023, 4, 30, 23, 59, 59}, {2023, 5, 1, 0, 0, 0}, 1},
        interval_case{"EndOfYear", {2023, 12, 31, 23, 59, 59}, {2024, 1, 1, 0, 0, 0}, 1},
        interval_case{"EndOfLeapYear", {2024, 12, 31, 23, 59, 59}, {2025, 1, 1, 0, 0, 0}, 1},
        interval_case{"CommonFebruaryHasNoLeapDay", {2023, 2, 28, 12, 0, 0}, {2023, 3, 1, 12, 0, 0}, DAY},
        interval_case{"LeapFebruaryHasOne", {2096, 2, 28, 12, 0, 0}, {2096, 3, 1, 12, 0, 0}, 2 * DAY},
        interval_case{"CommonYear", {2023, 1, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}, 365 * DAY},
        interval_case{"LeapYear", {2024, 1, 1, 0, 0, 0}, {2025, 1, 1, 0, 0, 0}, 366 * DAY},
        interval_case{"WholeCentury", {2000, 1, 1, 0, 0, 0}, {2099, 12, 31, 23, 59, 59},
                      (36524 + 1) * DAY - 1}),
    named_case{});

using ClockTest = ModuleTest;

TEST_F(ClockTest, ClockFollowsTheVirtualClockAsItRuns) {
  host.set_time(2024, 2, 29, 23, 59, 58);
  const uint32_t start = clock_seconds();
  // 2.5 seconds from 23:59:58 cross the end of the leap day; the half second is not counted, so
  // the difference is 2.
  zor::WaitEvent(2500);
  EXPECT_EQ(clock_seconds() - start, 2u);
}

}  // namespace
}  // namespace zor::test
