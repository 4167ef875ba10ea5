// Date and time texts, and WaitEvent on the virtual clock.
#include "host/service_call.h"

namespace zor::test {
namespace {

class ClockTest : public HostTest {
 protected:
  // The buffer is filled with '#' first, so the terminator looked for afterwards must come from
  // the service and not from bytes that happened to be on the stack.
  std::string text(uint16_t number, uint8_t format) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    serve(host, number, {b(format), a(buffer), a(nullptr)});
    EXPECT_NE(std::memchr(buffer, '\0', sizeof buffer), nullptr);
    return buffer;
  }
  void wait(uint32_t ms) { serve(host, ZOR_WAIT_EVENT, {d(ms)}); }
};

// The date starts at 1 January 2000, while now_ms counts from 0: the two are separate readings of
// one clock.
TEST_F(ClockTest, TheVirtualClockStartsAtTheTurnOfTheCentury) {
  EXPECT_EQ(text(ZOR_GET_DATE_TEXT, 3), "000101");
  EXPECT_EQ(text(ZOR_GET_TIME_TEXT, 2), "000000");
  EXPECT_EQ(host.now_ms(), 0u);
}

TEST_F(ClockTest, DateAndTimeTexts) {
  // The rows sit on the edges of the 12-hour form: hour 0 is written 12 with AM, hour 12 stays 12
  // with PM, and 13 is the first hour that has 12 taken off.
  struct { int h, m, s; const char* clock24; const char* clock12; } cases[] = {
      {0, 0, 0, "000000", "120000AM"},
      {0, 59, 59, "005959", "125959AM"},
      {1, 2, 3, "010203", "010203AM"},
      {11, 59, 59, "115959", "115959AM"},
      {12, 0, 0, "120000", "120000PM"},
      {12, 30, 1, "123001", "123001PM"},
      {13, 0, 0, "130000", "010000PM"},
      {23, 59, 59, "235959", "115959PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock24);
    // 29 February 2024 is a real date; were it refused as impossible, the clock would keep its
    // earlier time and the rows below would fail.
    host.set_time(2024, 2, 29, c.h, c.m, c.s);
    EXPECT_EQ(text(ZOR_GET_TIME_TEXT, 2), c.clock24);
    EXPECT_EQ(text(ZOR_GET_TIME_TEXT, 1), c.clock12);
  }
  host.set_time(2009, 7, 4, 8, 0, 0);
  // 4 July 2009 has a different number in each field, so the order shows: format 1 gives month,
  // day, year and format 3 year, month, day.
  EXPECT_EQ(text(ZOR_GET_DATE_TEXT, 1), "070409");
  EXPECT_EQ(text(ZOR_GET_DATE_TEXT, 3), "090704");
  EXPECT_EQ(text(ZOR_GET_DATE_TEXT, 7), "");  // no such format
  EXPECT_EQ(text(ZOR_GET_TIME_TEXT, 9), "");
}

// The second wait ends half a second past midnight, on 1 March as 2023 has no 29 February; the
// time text drops the fraction and reads 000000.
TEST_F(ClockTest, WaitsCarryTheDateOverMidnightAndTheYearEnd) {
  host.set_time(1999, 12, 31, 23, 59, 59);
  wait(1000);
  EXPECT_EQ(text(ZOR_GET_DATE_TEXT, 3), "000101");
  EXPECT_EQ(text(ZOR_GET_TIME_TEXT, 1), "120000AM");
  host.set_time(2023, 2, 28, 23, 59, 59);
  wait(1500);
  EXPECT_EQ(text(ZOR_GET_DATE_TEXT, 1), "030123");
  EXPECT_EQ(text(ZOR_GET_TIME_TEXT, 2), "000000");
}

// A refused set_time changes nothing at all: after a bad day, a bad month and a bad hour, both
// date and time are still those of the first call.
TEST_F(ClockTest, AnImpossibleTimeIsIgnored) {
  host.set_time(2010, 5, 6, 7, 8, 9);
  host.set_time(2023, 2, 29, 0, 0, 0);
  host.set_time(2023, 13, 1, 0, 0, 0);
  host.set_time(2023, 1, 1, 24, 0, 0);
  EXPECT_EQ(text(ZOR_GET_DATE_TEXT, 3), "100506");
  EXPECT_EQ(text(ZOR_GET_TIME_TEXT, 2), "070809");
}

// In each row `action_at` 0 means that no action is scheduled, and `after` is the clock's reading
// once a single wait has returned.
TEST_F(ClockTest, WaitEventOnTheVirtualClock) {
  struct { const char* what; uint32_t wait; bool key; uint64_t action_at; uint64_t after; } cases[] = {
      {"the whole time passes", 500, false, 0, 500},
      {"0 lets a millisecond pass", 0, false, 0, 1},
      {"a waiting key returns at once", 500, true, 0, 0},
      {"an action due before the end ends the wait", 500, false, 120, 120},
      {"an action due at the end", 500, false, 500, 500},
      {"an action due after the end waits for later", 500, false, 900, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh host for each row starts at 0 again and carries over no key or action from the row
    // before.
    zor::host::Host h;
    if (c.key) h.push_key('k');
    bool ran = false;
    if (c.action_at) h.schedule(c.action_at, [&](zor::host::Host&) { ran = true; });
    serve(h, ZOR_WAIT_EVENT, {d(c.wait)});
    EXPECT_EQ(h.now_ms(), c.after);
    // An action runs when its time is reached, the end of the wait included: the one at 500 runs,
    // the one at 900 does not.
    EXPECT_EQ(ran, c.action_at != 0 && c.action_at <= c.after);
  }
}

TEST_F(ClockTest, AMessageWaitingEndsTheWaitAtOnce) {
  host.push_message(5, "data");
  wait(3000);
  EXPECT_EQ(host.now_ms(), 0u);
}

// Input once announced to a loop that leaves it unread (a scan while a help
// box waits for Enter) no longer cuts waits short; new input, or input
// taken, announces what is queued again.
TEST_F(ClockTest, InputLeftUnreadCutsAWaitShortOnce) {
  host.push_message(0, "4006381333931");
  wait(3000);
  EXPECT_EQ(host.now_ms(), 0u) << "announced at once";
  wait(3000);
  EXPECT_EQ(host.now_ms(), 3000u) << "then the wait waits";
  wait(0);
  EXPECT_EQ(host.now_ms(), 3001u);
  // The wait starts at 3001 and would last until 6001; the keys arriving at 3500 end it. That
  // arrival does not count as the announcement, so the next wait returns at once too.
  host.schedule(3500, [](zor::host::Host& h) { h.push_key('a'); h.push_key('b'); });
  wait(3000);
  EXPECT_EQ(host.now_ms(), 3500u) << "new input arrives and ends the wait";
  wait(3000);
  EXPECT_EQ(host.now_ms(), 3500u) << "and is announced at once";
  wait(3000);
  EXPECT_EQ(host.now_ms(), 6500u);
  uint16_t key = 0;
  // Taking 'a' leaves 'b' and the message queued, and these are announced afresh: one wait returns
  // at once, the next runs its full 3000.
  ASSERT_EQ(serve(host, ZOR_READ_KEY, {a(&key)}), 0);
  EXPECT_EQ(key, 'a');
  wait(3000);
  EXPECT_EQ(host.now_ms(), 6500u) << "a key taken: what is left is announced again";
  wait(3000);
  EXPECT_EQ(host.now_ms(), 9500u);
  EXPECT_EQ(host.unread_input(), "1 key and 1 device message, '4006381333931'");
}

// On the real clock the same rule holds for the front end's wait and for
// the host's own sleep.
TEST_F(ClockTest, OnTheRealClockUnreadInputIsWaitedThroughToo) {
  zor::host::Host real(zor::host::clock_kind::real);
  std::vector<uint32_t> waits;
  real.on_wait = [&](uint32_t ms) { waits.push_back(ms); };
  real.push_message(0, "X");
  serve(real, ZOR_WAIT_EVENT, {d(300)});
  EXPECT_TRUE(waits.empty()) << "announced at once";
  serve(real, ZOR_WAIT_EVENT, {d(300)});
  EXPECT_EQ(waits, std::vector<uint32_t>{300}) << "then handed to the front end";

  // Without an on_wait handler the host sleeps by itself, so elapsed real time is measured: under
  // 40 ms for the announcement, at least 40 for the wait after it.
  zor::host::Host sleeper(zor::host::clock_kind::real);
  sleeper.push_message(0, "X");
  const uint64_t before = sleeper.now_ms();
  serve(sleeper, ZOR_WAIT_EVENT, {d(40)});
  EXPECT_LT(sleeper.now_ms() - before, 40u);
  serve(sleeper, ZOR_WAIT_EVENT, {d(40)});
  EXPECT_GE(sleeper.now_ms() - before, 40u);
}

TEST_F(ClockTest, UnreadInputInWords) {
  EXPECT_EQ(host.unread_input(), "");
  host.push_text("ab");
  EXPECT_EQ(host.unread_input(), "2 keys");
  zor::host::Host h;
  // Bytes that do not print appear as hexadecimal escapes, and so does the backslash, which keeps
  // it distinct from the start of an escape. With several messages just the first is quoted.
  h.push_raw_message({0, 0, 3, 'A', 0x1B, '\\'});
  h.push_message(21, std::string(60, 'x'));
  EXPECT_EQ(h.unread_input(), "2 device messages, the first 'A\\x1B\\x5C'");
  zor::host::Host one;
  // A quoted text is cut after 40 characters and marked with dots, so 45 become 40 and "...".
  one.push_message(0, std::string(45, 'y'));
  EXPECT_EQ(one.unread_input(), "1 device message, '" + std::string(40, 'y') + "...'");
}

// A wait of 0 still moves the clock by one millisecond, so the key due at 250 is found after
// exactly 250 waits. If the clock stood still, the loop would never end; the limit of 1000 turns
// that into a failure.
TEST_F(ClockTest, APollLoopWaitingWithZeroSeesTheClockMove) {
  host.schedule(250, [](zor::host::Host& h) { h.push_key(ZOR_KEY_ENTER); });
  uint16_t key = 0;
  int polls = 0;
  while (serve(host, ZOR_READ_KEY, {a(&key)}) == ZOR_NO_KEY) {
    wait(0);
    ASSERT_LT(++polls, 1000);
  }
  EXPECT_EQ(key, ZOR_KEY_ENTER);
  EXPECT_EQ(host.now_ms(), 250u);
  EXPECT_EQ(polls, 250);
}

TEST_F(ClockTest, DueActionsRunOnThePollingServices) {
  // Actions whose time has come run in their order of time, then of scheduling.
  std::string order;
  host.schedule(10, [&](zor::host::Host&) { order += "b"; });
  host.schedule(5, [&](zor::host::Host&) { order += "a"; });
  host.schedule(10, [&](zor::host::Host& h) { order += "c"; h.request_stop(); });
  // The last wait stops at 10, so this action stays pending; its text in `order` would show that
  // actions run too early.
  host.schedule(11, [&](zor::host::Host&) { order += "late"; });
  wait(6);  // ends early at 5, when the first action is due
  EXPECT_EQ(order, "a");
  EXPECT_EQ(host.now_ms(), 5u);
  // Scheduling alone runs nothing, even for a time already past: `order` is unchanged until the
  // next service call that polls.
  host.schedule(0, [&](zor::host::Host&) { order += "-"; });  // already due: the next poll runs it
  EXPECT_EQ(order, "a");
  uint16_t flag = 9;
  serve(host, ZOR_MESSAGE_PENDING, {a(&flag)});
  EXPECT_EQ(order, "a-");
  wait(5);
  EXPECT_EQ(order, "a-bc");
  // The action "c" has asked for a stop, which the yield answers with a value other than 0.
  EXPECT_NE(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 0);
  EXPECT_EQ(host.now_ms(), 10u);
}

TEST_F(ClockTest, TheRealClockWaitsAndHandsItsWaitToTheFrontEnd) {
  zor::host::Host real(zor::host::clock_kind::real);
  std::vector<uint32_t> waits;
  // The handler pushes a key, so the second wait finds unread input and returns without calling
  // it; `waits` therefore holds a single entry.
  real.on_wait = [&](uint32_t ms) {
    waits.push_back(ms);
    real.push_key('x');
  };
  serve(real, ZOR_WAIT_EVENT, {d(300)});
  serve(real, ZOR_WAIT_EVENT, {d(300)});  // a key waits: no wait at all
  EXPECT_EQ(waits, std::vector<uint32_t>{300});

  zor::host::Host sleeper(zor::host::clock_kind::real);
  uint64_t before = sleeper.now_ms();
  serve(sleeper, ZOR_WAIT_EVENT, {d(30)});
  EXPECT_GE(sleeper.now_ms() - before, 30u);
}

}  // namespace
}  // namespace zor::test
