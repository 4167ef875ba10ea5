// DICOUNT through zor_entry: the checks in their order, the four actions and
// the counters' life across requests.
#include <string>
#include <vector>

#include "utility/counters.h"
#include "utility_test.h"

namespace zor::test {
namespace {

// Action at 10, counter at 20 to 21, variable at 31 to 32. Unless told
// otherwise the request has the shortest valid length: 21, or 32 with a
// variable.
std::string dicount(const std::string& action, const std::string& counter,
                    const std::string& variable = "", int length = -1) {
  if (variable.empty()) {
    return fields("DICOUNT", {{10, action}, {20, counter}}, length < 0 ? 21 : length);
  }
  return fields("DICOUNT", {{10, action}, {20, counter}, {31, variable}},
                length < 0 ? 32 : length);
}

class Dicount : public UtilityTest {};

TEST_F(Dicount, ReportsTheFirstFailedCheck) {
  const std::vector<bad_request> cases = {
      {"length 20 whatever else", dicount("S", "07", "", 20), "D1"},
      {"length 20 with a bad counter and action", dicount("X", "99", "", 20), "D1"},
      {"counter 00", dicount("I", "00"), "D2"},
      {"counter 33", dicount("I", "33"), "D2"},
      {"counter of letters", dicount("I", "AB"), "D2"},
      {"bad action with counter 40", dicount("X", "40"), "D2"},
      {"store with length 31", dicount("S", "07", "01", 31), "D3"},
      {"store into variable 20", dicount("S", "07", "20"), "D4"},
      {"store into variable 00", dicount("S", "07", "00"), "D4"},
      {"action X", dicount("X", "07"), "D5"},
      {"blank action", dicount(" ", "07"), "D5"},
  };
  expect_refused(
      cases, [&] { host.set_variable(1, ""); },
      [&] {
        EXPECT_EQ(host.variable(1), "");
        EXPECT_EQ(host.variable(20), "");
      });
}

TEST_F(Dicount, ActsOnTheSelectedCounter) {
  struct step {
    std::string text;
    std::string variable_after;  // variable 1 after the step
  };
  const std::vector<step> steps = {
      {dicount("D", "07"), ""},            // at 0 it stays 0
      {dicount("S", "07", "01"), "0"},
      {dicount("I", " 7"), "0"},           // a blank before the digit
      {dicount("i", "7 "), "0"},           // and after it; lower case
      {dicount("I", "07"), "0"},
      {dicount("S", "07", "01"), "03"},    // appended, not replaced
      {dicount("d", "07"), "03"},
      {dicount("S", "7", " 1"), "032"},
      {dicount("S", "08", "01"), "0320"},  // counter 8 is its own
      {dicount("R", "07"), "0320"},
      {dicount("s", "07", "1"), "03200"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(command(s.text), 0);
    EXPECT_EQ(host.variable(1), s.variable_after);
    EXPECT_EQ(reported_code(), "");
  }
}

TEST_F(Dicount, ShowsTheValueAsASigned32BitNumber) {
  struct value_case {
    uint32_t before;
    bool increment;
    const char* shown;
  };
  const std::vector<value_case> cases = {
      {0x80000000u, false, "-2147483648"},
      {0x7FFFFFFFu, true, "-2147483648"},
      {0xFFFFFFFFu, false, "-1"},
      {0xFFFFFFFFu, true, "0"},  // wraps at 2 to the power 32
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    counters[31] = c.before;
    host.set_variable(5, "");
    if (c.increment) command(dicount("I", "32"));
    command(dicount("S", "32", "05"));
    EXPECT_EQ(host.variable(5), c.shown);
  }
}

TEST_F(Dicount, AFullVariableShowsTheAppendReport) {
  const std::string full(ZOR_VARIABLE_CAPACITY, 'v');
  host.set_variable(3, full);
  command(dicount("I", "12"));
  const std::string text = dicount("S", "12", "03");
  EXPECT_EQ(command_reported(text), 0);
  EXPECT_EQ(row(0).substr(0, 21), "ZOR append too long: ");
  EXPECT_EQ(row(0).substr(21, 12), block_for(text).substr(0, 12));
  EXPECT_EQ(host.variable(3), full);
  EXPECT_FALSE(host.key_waiting());

  host.set_variable(3, "");
  command(text);
  EXPECT_EQ(host.variable(3), "1") << "the counter is unchanged by the failed store";
}

TEST_F(Dicount, CountersOutliveResetRequestsAndClearingThePanel) {
  command(dicount("I", "01"));
  command(dicount("I", "01"));
  request(ZOR_REQUEST_RESET);
  request(ZOR_REQUEST_RESET_ALT);
#if ZOR_PANELMOD
  command("CLEAR_P");  // it clears the panel, not the counters
#endif
  command(dicount("S", "01", "02"));
  EXPECT_EQ(host.variable(2), "2");
}

}  // namespace
}  // namespace zor::test
