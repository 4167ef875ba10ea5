// Check digits and the rules "B" and "T" built on them.
#include <cstring>
#include <string>

#include "definition_fixture.h"
#include "panel/definition/check_digit.h"

namespace zor::test {
namespace {

class CheckDigitTest : public DefinitionTest {
 protected:
  // The current field with `value` and `prefix`.
  void current(const char* value, const char* prefix = "") {
    zor::panel.current_field = 6;
    std::strcpy(zor::current_field().value, value);
    std::strcpy(zor::current_field().verify_prefix, prefix);
  }
};

TEST_F(CheckDigitTest, CheckDigit) {
  struct digit_case {
    const char* value;
    int valid;
  };
  const digit_case cases[] = {
      {"79927398713", 1},    {"79927398710", 0}, {"0", 1},
      {"1234567890128", 1},  {"1234567890127", 0},
      {"18", 1},             {"59", 1},          {"5", 0},
      // A character that is not a digit counts as 0, the check digit included.
      {"A18", 1},            {"1A", 0},          {"00000000000000", 1},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(zor::check_digit_valid(c.value), c.valid);
  }
  EXPECT_EQ(shown_report(), "");
}

TEST_F(CheckDigitTest, FifteenCharactersAreReportedAndFail) {
  host.push_key('k');
  EXPECT_EQ(zor::check_digit_valid("376543210987654"), 0);
  EXPECT_EQ(shown_report(), "Y3");
  EXPECT_FALSE(host.key_waiting());
}

TEST_F(CheckDigitTest, Rules) {
  struct rule_case {
    char rule;
    const char* prefix;
    const char* value;
    int met;
  };
  const rule_case cases[] = {
      {'B', "", "0018", 1},
      {'B', "", "18", 0},  // right check digit, wrong first character
      {'B', "", "0019", 0},
      {'B', "", "", 0},
      {'T', "4", "4012345678909", 1},
      {'T', "37", "3720000000000", 1},
      {'T', "37", "4012345678909", 0},
      {'T', "", "18", 1},
      {'T', "", "59", 0},  // right check digit, first character not 1..4
      {'T', "", "", 0},
      {'T', "4", "4012345678908", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.rule) + " " + c.prefix + " " + c.value);
    current(c.value, c.prefix);
    EXPECT_EQ(c.rule == 'B' ? zor::check_rule_b() : zor::check_rule_t(), c.met);
  }
}

}  // namespace
}  // namespace zor::test
