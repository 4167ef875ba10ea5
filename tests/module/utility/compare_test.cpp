// COMPARE through zor_entry: texts compared by character code under each
// operator and sense, and the checks in their order.
#include <string>
#include <vector>

#include "utility_test.h"

namespace zor::test {
namespace {

// First variable at 14 to 15, operator at 18 to 19, second variable at 25 to
// 26, sense at 37: the shortest valid request, length 36.
std::string compare(const std::string& first, const std::string& op, const std::string& second,
                    const std::string& sense, int length = 36) {
  return fields("COMPARE", {{14, first}, {18, op}, {25, second}, {37, sense}}, length);
}

class Compare : public UtilityTest {};

TEST_F(Compare, AnswersBySenseWhetherTheRelationHolds) {
  struct relation_case {
    const char* first;
    const char* second;
    const char* op;
    const char* sense;
    uint16_t result;
  };
  const std::vector<relation_case> cases = {
      {"ABC", "abc", "E ", "S", 0},  // letter case counts
      {"ABC", "abc", "N ", "S", 1},
      {"ABC", "ABC", "E ", "S", 1},
      {"ABC", "ABC", "E ", "N", 0},
      {"ABC", "ABC", "EX", "s", 1},  // the second letter of E is not looked at
      {"ABC", "abd", "NQ", "n", 0},
      {"AB", "ABC", "LT", "S", 1},   // a beginning is the smaller text
      {"AB", "ABC", "GT", "S", 0},
      {"AB", "ABC", "gt", "N", 1},
      {"ABC", "ABC", "GE", "S", 1},
      {"ABC", "ABC", "LE", "S", 1},
      {"ABD", "ABC", "LE", "S", 0},
      {"", "", "E ", "S", 1},
      {"\xE9", "z", "GT", "S", 1},   // codes above 127 sort above the letters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.op + " " + c.second + " " + c.sense);
    host.set_variable(4, c.first);
    host.set_variable(12, c.second);
    EXPECT_EQ(command(compare("04", c.op, "12", c.sense)), c.result);
    EXPECT_EQ(reported_code(), "");
  }
}

TEST_F(Compare, ReportsTheFirstFailedCheck) {
  // The host knows variables 0 to 99 and answers 3 for any other number.
  const std::vector<bad_request> cases = {
      {"length 35", compare("01", "E ", "02", "S", 35), "C1"},
      {"unknown first variable, bad sense", compare("-1", "XX", "02", "X"), "C2"},
      {"unknown second variable, bad sense", compare("01", "XX", "-2", "X"), "C3"},
      {"sense A", compare("01", "XX", "02", "A"), "C4"},
      {"operator GX", compare("01", "GX", "02", "S"), "C5"},
      {"operator L alone", compare("01", "L ", "02", "S"), "C5"},
      {"no operator", compare("01", "  ", "02", "S"), "C5"},
  };
  expect_refused(cases);
}

// COMPARE treats the answer 3 as a failed read; any other answer is a text.
TEST_F(Compare, OnlyTheAnswer3FailsARead) {
  host.set_variable(1, "same");
  host.set_variable(2, "same");
  const std::string text = compare("01", "E ", "02", "S");

  host.force(ZOR_GET_VARIABLE, ZOR_NOT_AVAILABLE, 1);
  EXPECT_EQ(command_reported(text), 0);
  EXPECT_EQ(reported_code(), "C2");

  host.clear_screen();
  host.clear_forces();
  host.force(ZOR_GET_VARIABLE, ZOR_NOT_AVAILABLE, 2);
  EXPECT_EQ(command_reported(text), 0);
  EXPECT_EQ(reported_code(), "C3");

  // Under the answer 1 both reads come back empty, and two empty texts are
  // equal where "same" and "other" are not.
  host.clear_screen();
  host.clear_forces();
  host.set_variable(2, "other");
  EXPECT_EQ(command(text), 0);
  host.force(ZOR_GET_VARIABLE, 1, 1, zor::host::force_mode::from_then_on);
  EXPECT_EQ(command(text), 1);
  EXPECT_EQ(reported_code(), "");
}

}  // namespace
}  // namespace zor::test
