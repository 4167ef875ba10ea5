// INTMATH through zor_entry: signed 16-bit results appended to variable 1,
// and the checks in their order.
#include <string>
#include <vector>

#include "utility_test.h"

namespace zor::test {
namespace {

// First variable at 12 to 13, operator at 16, second variable at 20 to 21;
// the shortest valid request has length 21.
std::string intmath(const std::string& first, const std::string& op, const std::string& second,
                    int length = 21) {
  return fields("INTMATH", {{12, first}, {16, op}, {20, second}}, length);
}

class Intmath : public UtilityTest {};

TEST_F(Intmath, AppendsTheWrappedResultToVariable1) {
  struct math_case {
    const char* first;
    const char* op;
    const char* second;
    const char* appended;
  };
  const std::vector<math_case> cases = {
      {"30000", "+", "30000", "-5536"},
      {"5", "-", "9", "-4"},
      {"-32768", "-", "1", "32767"},
      {"300", "*", "300", "24464"},
      {"7", "/", "-2", "-3"},  // division truncates toward zero
      {"-7", "/", "2", "-3"},
      {"-32768", "/", "-1", "-32768"},  // too big for 16 bits: wraps like -32768 * -1
      {"-32768", "*", "-1", "-32768"},
      {"70000", "+", "0", "4464"},  // operands are the low 16 bits too
      {"x", "+", "", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + c.op + c.second);
    host.set_variable(1, "was:");
    host.set_variable(2, c.first);
    host.set_variable(3, c.second);
    EXPECT_EQ(command(intmath("02", c.op, "03")), 0);
    EXPECT_EQ(host.variable(1), std::string("was:") + c.appended);
    EXPECT_EQ(reported_code(), "");
  }
}

TEST_F(Intmath, ReadsVariable1BeforeAppendingToIt) {
  host.set_variable(1, "12");
  command(intmath("01", "+", "01"));
  EXPECT_EQ(host.variable(1), "1224");
}

TEST_F(Intmath, ReportsTheFirstFailedCheckAndAppendsNothing) {
  const std::vector<bad_request> cases = {
      {"length 20", intmath("02", "+", "03", 20), "C1"},
      {"operator %", intmath("02", "%", "03"), "C5"},
      {"operator blank", intmath("02", " ", "03"), "C5"},
      {"division by 0", intmath("02", "/", "04"), "C6"},
      {"division by a text without digits", intmath("02", "/", "05"), "C6"},
      {"division by 65536", intmath("02", "/", "06"), "C6"},
  };
  host.set_variable(2, "7");
  host.set_variable(3, "2");
  host.set_variable(4, "0");
  host.set_variable(5, "none");
  host.set_variable(6, "65536");
  expect_refused(
      cases, [&] { host.set_variable(1, "kept"); },
      [&] { EXPECT_EQ(host.variable(1), "kept"); });
}

// INTMATH treats the answer 1 as a failed read, as CMP_INT does.
TEST_F(Intmath, OnlyTheAnswer1FailsARead) {
  host.set_variable(2, "7");
  host.set_variable(3, "2");
  const std::string text = intmath("02", "+", "03");

  host.force(ZOR_GET_VARIABLE, 1, 1);
  EXPECT_EQ(command_reported(text), 0);
  EXPECT_EQ(reported_code(), "C2");
  EXPECT_EQ(host.variable(1), "");

  host.clear_screen();
  host.clear_forces();
  host.force(ZOR_GET_VARIABLE, 1, 2);
  EXPECT_EQ(command_reported(text), 0);
  EXPECT_EQ(reported_code(), "C3");
  EXPECT_EQ(host.variable(1), "");

  // The answer 3 is no failure: that read comes back empty and counts as 0.
  struct empty_read {
    int nth;
    const char* appended;
  };
  for (const auto& c : {empty_read{1, "2"}, empty_read{2, "7"}}) {
    SCOPED_TRACE(c.nth);
    host.clear_screen();
    host.clear_forces();
    host.set_variable(1, "");
    host.force(ZOR_GET_VARIABLE, ZOR_NOT_AVAILABLE, c.nth);
    command(text);
    EXPECT_EQ(reported_code(), "");
    EXPECT_EQ(host.variable(1), c.appended);
  }

  // An unknown number answers 3, reads as an empty text and counts as 0.
  host.clear_screen();
  host.clear_forces();
  host.set_variable(1, "");
  command(intmath("-1", "-", "03"));
  EXPECT_EQ(reported_code(), "");
  EXPECT_EQ(host.variable(1), "-2");
}

}  // namespace
}  // namespace zor::test
