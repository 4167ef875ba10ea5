// CHKUNIQ through zor_entry: what the two lists remember, how they forget,
// and the checks in their order.
#include <string>
#include <vector>

#include "utility_test.h"

namespace zor::test {
namespace {

// Verify: action at 10, variable at 14 to 15, list at 25 (length 24).
std::string verify(const std::string& variable, const std::string& list, int length = 24) {
  // The list digit at 25 is the text's 24th character, its last, so a length of 23 cuts it off.
  return fields("CHKUNIQ", {{10, "V"}, {14, variable}, {25, list}}, length);
}

// Reset: list at 23 (length 22).
std::string reset_list(const std::string& list, int length = 22) {
  return fields("CHKUNIQ", {{10, "R"}, {23, list}}, length);
}

class Chkuniq : public UtilityTest {
 protected:
  // Puts `text` into variable 9 and verifies it against `list`.
  uint16_t seen(const std::string& text, const std::string& list = "1") {
    host.set_variable(9, text);
    const uint16_t answer = command(verify("09", list));
    // A refused request answers 0 just as a repeat does, so the report code has to be checked as
    // well.
    EXPECT_EQ(reported_code(), "") << text;
    return answer;
  }

  void fill(const std::string& prefix, int count, const std::string& list = "1") {
    for (int i = 0; i < count; ++i) ASSERT_EQ(seen(prefix + std::to_string(i), list), 1);
  }
};

TEST_F(Chkuniq, AnswersNewOnceThenRepeat) {
  EXPECT_EQ(seen("ABC"), 1);
  EXPECT_EQ(seen("ABC"), 0);
  EXPECT_EQ(seen("abc"), 1) << "letter case counts";
  EXPECT_EQ(seen("ABC"), 0);
}

TEST_F(Chkuniq, TheEleventhNewTextEvictsTheOldest) {
  fill("t", 10);
  EXPECT_EQ(seen("t9"), 0);
  EXPECT_EQ(seen("t10"), 1);  // overwrites t0
  // A repeat does not renew an entry: t1 is found here, yet it is the next to be overwritten,
  // because entries are replaced in the order they were stored.
  EXPECT_EQ(seen("t1"), 0);
  EXPECT_EQ(seen("t0"), 1);  // forgotten; now overwrites t1
  EXPECT_EQ(seen("t2"), 0);
  EXPECT_EQ(seen("t1"), 1);
}

TEST_F(Chkuniq, AnEmptyTextMatchesAnEmptyEntry) {
  // Nothing was stored yet, but unused entries are empty and equal the empty text, so the first
  // answer is already 0.
  EXPECT_EQ(seen(""), 0);
  fill("t", 10);
  EXPECT_EQ(seen(""), 1);  // no empty entry left: remembered as one
  EXPECT_EQ(seen(""), 0);
}

TEST_F(Chkuniq, KeepsAtMost25Characters) {
  const std::string exact(25, 'k');
  EXPECT_EQ(seen(exact), 1);
  EXPECT_EQ(seen(exact), 0);
  const std::string longer(26, 'L');
  // The full 26 characters are compared with entries cut to 25, so the text is new both times.
  EXPECT_EQ(seen(longer), 1);
  EXPECT_EQ(seen(longer), 1) << "a shortened entry never equals the long text";
  EXPECT_EQ(seen(longer.substr(0, 25)), 0) << "the first 25 characters were kept";
}

TEST_F(Chkuniq, TheTwoListsAreIndependent) {
  EXPECT_EQ(seen("A", "1"), 1);
  EXPECT_EQ(seen("A", "2"), 1);
  EXPECT_EQ(seen("A", "1"), 0);
  EXPECT_EQ(seen("A", "2"), 0);

  EXPECT_EQ(command(reset_list("1")), 0);
  EXPECT_EQ(reported_code(), "");
  EXPECT_EQ(seen("A", "1"), 1);
  EXPECT_EQ(seen("A", "2"), 0);
}

TEST_F(Chkuniq, ListsOutliveResetRequests) {
  seen("kept", "2");
  // Unlike the box of POPUPWN, the lists are kept through both kinds of reset request; the R
  // action is what empties one.
  request(ZOR_REQUEST_RESET);
  request(ZOR_REQUEST_RESET_ALT);
  EXPECT_EQ(seen("kept", "2"), 0);
}

TEST_F(Chkuniq, ReportsTheFirstFailedCheck) {
  // The unknown variable with list 3 answers U3, so the variable is read before the list number is
  // checked.
  const std::vector<bad_request> cases = {
      {"verify with length 23", verify("09", "1", 23), "U2"},
      {"verify an unknown variable in list 3", verify("-1", "3"), "U3"},
      {"verify against list 0", verify("09", "0"), "U4"},
      {"verify against list 3", verify("09", "3"), "U4"},
      {"reset with length 21", reset_list("1", 21), "U5"},
      {"reset list 0", reset_list("0"), "U4"},
      {"reset list 3", reset_list("3"), "U4"},
  };
  expect_refused(cases);
}

TEST_F(Chkuniq, OtherActionsDoNothing) {
  seen("A");
  // Digits stand at both 23 and 25, so the request would be complete as a reset or a verify.
  EXPECT_EQ(command(fields("CHKUNIQ", {{10, "X"}, {14, "09"}, {23, "1"}, {25, "1"}})), 0);
  EXPECT_EQ(reported_code(), "");
  EXPECT_EQ(seen("A"), 0);
}

// CHKUNIQ treats the answer 3 as a failed read; 1 reads as an empty text.
TEST_F(Chkuniq, OnlyTheAnswer3FailsARead) {
  host.set_variable(9, "A");
  host.force(ZOR_GET_VARIABLE, ZOR_NOT_AVAILABLE, 1);
  EXPECT_EQ(command_reported(verify("09", "1")), 0);
  EXPECT_EQ(reported_code(), "U3");

  host.clear_screen();
  host.clear_forces();
  host.force(ZOR_GET_VARIABLE, 1, 1);
  // Variable 9 still holds A; the 0 comes from the empty text matching an unused entry.
  EXPECT_EQ(command(verify("09", "1")), 0);
  EXPECT_EQ(reported_code(), "");
}

}  // namespace
}  // namespace zor::test
