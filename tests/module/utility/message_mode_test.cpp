// TRANMSG through zor_entry: the mode letter and the length check.
#include <string>
#include <vector>

#include "utility_test.h"

namespace zor::test {
namespace {

class Tranmsg : public UtilityTest {};

TEST_F(Tranmsg, NSelectsMode0AndAnythingElseMode1) {
  struct mode_case {
    const char* text;
    int mode;
  };
  const std::vector<mode_case> cases = {
      {"TRANMSG N ", 0}, {"TRANMSG Y ", 1}, {"TRANMSG n ", 0},
      {"TRANMSG   ", 1}, {"TRANMSG N ", 0}, {"TRANMSG 0 ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(command(c.text), 0);
    EXPECT_EQ(host.message_mode(), c.mode);
    EXPECT_EQ(reported_code(), "");
  }
}

TEST_F(Tranmsg, AShortRequestIsReportedAndChangesNothing) {
  command("TRANMSG Y ");
  host.clear_calls();
  EXPECT_EQ(command_reported("TRANMSGN"), 0);  // length 8: the letter is the block's zero
  EXPECT_EQ(reported_code(), "F1");
  EXPECT_EQ(command_reported("TRANMSG N"), 0);  // length 9, though the letter is there
  EXPECT_EQ(reported_code(), "F1");
  EXPECT_EQ(host.count(ZOR_SET_MESSAGE_MODE), 0);
  EXPECT_EQ(host.message_mode(), 1);
}

}  // namespace
}  // namespace zor::test
