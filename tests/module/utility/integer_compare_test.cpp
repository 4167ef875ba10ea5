// CMP_INT through zor_entry: variable texts compared as signed 16-bit
// integers, and the checks in their order.
#include <string>
#include <vector>

#include "utility_test.h"

namespace zor::test {
namespace {

// First variable at 12 to 13, operator at 16 to 17, second variable at 21 to
// 22, sense at 30: length 29 reaches the sense letter.
std::string cmp_int(const std::string& first, const std::string& op, const std::string& second,
                    const std::string& sense, int length = 29) {
  return fields("CMP_INT", {{12, first}, {16, op}, {21, second}, {30, sense}}, length);
}

class CmpInt : public UtilityTest {};

TEST_F(CmpInt, ComparesTheTextsAsNumbers) {
  struct number_case {
    const char* first;
    const char* second;
    const char* op;
    const char* sense;
    uint16_t result;
  };
  const std::vector<number_case> cases = {
      {"007", "7", "E ", "A", 2},
      {"007", "8", "E ", "A", 0},
      {"-5", "3", "GT", "S", 0},  // signed, not by text
      {"-5", "3", "LT", "S", 1},
      {"-5", "3", "lt", "n", 0},
      {"  +12abc", "12", "EX", "S", 1},  // the number rule: blanks, sign, digits
      {"abc", "", "E ", "S", 1},         // no digits on either side: 0 and 0
      {"70000", "4464", "E ", "S", 1},   // only the low 16 bits count
      {"32768", "-32768", "E ", "S", 1},
      {"32767", "32768", "GT", "S", 1},
      {"4", "4", "GE", "S", 1},
      {"4", "4", "LE", "N", 0},
      {"4", "5", "NQ", "A", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.op + " " + c.second + " " + c.sense);
    host.set_variable(7, c.first);
    host.set_variable(8, c.second);
    EXPECT_EQ(command(cmp_int("07", c.op, "08", c.sense)), c.result);
    EXPECT_EQ(reported_code(), "");
  }
}

TEST_F(CmpInt, ReportsTheFirstFailedCheck) {
  const std::vector<bad_request> cases = {
      {"length 27", cmp_int("01", "E ", "02", "S", 27), "C1"},
      // 30 characters: the block's zero stands where the sense letter goes.
      {"length 28", cmp_int("01", "E ", "02", "S", 28), "C4"},
      {"sense X", cmp_int("01", "E ", "02", "X"), "C4"},
      {"sense X before a bad operator", cmp_int("01", "GX", "02", "X"), "C4"},
      {"operator GX", cmp_int("01", "GX", "02", "A"), "C5"},
      {"operator Q", cmp_int("01", "Q ", "02", "A"), "C5"},
  };
  expect_refused(cases);
}

// CMP_INT treats the answer 1 as a failed read, where COMPARE treats 3.
TEST_F(CmpInt, OnlyTheAnswer1FailsARead) {
  host.set_variable(1, "5");
  host.set_variable(2, "5");
  const std::string text = cmp_int("01", "E ", "02", "S");

  host.force(ZOR_GET_VARIABLE, 1, 1);
  EXPECT_EQ(command_reported(text), 0);
  EXPECT_EQ(reported_code(), "C2");

  host.clear_screen();
  host.clear_forces();
  host.force(ZOR_GET_VARIABLE, 1, 2);
  EXPECT_EQ(command_reported(text), 0);
  EXPECT_EQ(reported_code(), "C3");

  // The answer 3 is no failure: the read comes back empty and counts as 0,
  // which is not equal to the other 5.
  const std::string unequal = cmp_int("01", "N ", "02", "S");
  for (const int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    host.clear_screen();
    host.clear_forces();
    host.force(ZOR_GET_VARIABLE, ZOR_NOT_AVAILABLE, nth);
    EXPECT_EQ(command(unequal), 1);
    EXPECT_EQ(reported_code(), "");
  }

  // A number the host does not know answers 3: no report, and its text is
  // empty, so it compares as 0.
  host.clear_screen();
  host.clear_forces();
  host.set_variable(2, "0");
  EXPECT_EQ(command(cmp_int("-1", "E ", "02", "S")), 1);
  EXPECT_EQ(reported_code(), "");
}

}  // namespace
}  // namespace zor::test
