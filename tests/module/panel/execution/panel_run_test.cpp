// EXEC_PA through zor_entry: the run settings and their reports, the visits
// the operator makes, the accept attempt, the results and the exit schemes.
#include <string>

#include "panel/execution/panel_run.h"
#include "panel_fixture.h"

namespace zor::test {
namespace {

class PanelRunTest : public PanelTest {};

TEST_F(PanelRunTest, MalformedRequestsAndSettingsAreReported) {
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=5,ROW=3,COL=5"));
  struct request_case {
    const char* name;
    std::string request;   // command text; "EXEC_PA VAR=51" when settings are given
    std::string settings;  // host variable 51
    std::string report;
  };
  const request_case cases[] = {
      {"neither VAR= nor HELP=", "EXEC_PA", "", "X1 07EXEC_PA"},
      {"HELP=0", "EXEC_PA HELP=0", "", "X2 14EXEC_PA HELP=0"},
      {"HELP=10000", "EXEC_PA HELP=10000", "", "X2 18EXEC_PA HELP=100"},
      {"a missing record", "EXEC_PA HELP=120", "", "XN REC=120"},
      {"VAR= without a token", "EXEC_PA VAR=", "", "X2 12EXEC_PA VAR="},
      {"VAR= wins over HELP=", "EXEC_PA VAR=51 HELP=120", "CON=y", "X8 23EXEC_PA VAR=51 H"},
      {"TOE= without a token", "", "TOE=", "X3 14EXEC_PA VAR=51"},
      {"TOE=X", "", "TOE=X", "X4 14EXEC_PA VAR=51"},
      {"ERET=Q", "", "ERET=Q", "X6 14EXEC_PA VAR=51"},
      {"CON=y is no yes", "", "CON=y", "X8 14EXEC_PA VAR=51"},
      {"MULT=1", "", "MULT=1", "XW 14EXEC_PA VAR=51"},
      {"L=X", "", "L=X", "XA 14EXEC_PA VAR=51"},
      {"CNP=J", "", "CNP=J", "XC 14EXEC_PA VAR=51"},
      {"T= without a token", "", "T=", "XD 14EXEC_PA VAR=51"},
      {"HVR=9", "", "HVR=9", "XP 14EXEC_PA VAR=51"},
      {"HVR=20", "", "HVR=20", "XP 14EXEC_PA VAR=51"},
      {"SF=3 not defined", "", "SF=3", "XG 14EXEC_PA VAR=51"},
      {"SF=21", "", "SF=21", "XG 14EXEC_PA VAR=51"},
      {"REASON=20", "", "REASON=20", "XY 14EXEC_PA VAR=51"},
      {"REASON=-1", "", "REASON=-1", "XY 14EXEC_PA VAR=51"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    host.set_variable(51, c.settings);
    host.push_key('k');
    std::string request = c.request.empty() ? "EXEC_PA VAR=51" : c.request;
    EXPECT_EQ(command(request), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], c.report);
    EXPECT_EQ(host.count(ZOR_SET_CURSOR_SHAPE), 0) << "no run started";
  }
}

TEST_F(PanelRunTest, AnAcceptedFirstLetterIsEnough) {
  // TOE=Tx is T: a time-out accepts the panel.
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=5,ROW=3,COL=5,REQ=N"));
  EXPECT_EQ(run("TOE=Tx,T=5,REASON=9"), 1);
  EXPECT_EQ(host.variable(9), "OK");
  EXPECT_TRUE(reports.empty());
}

TEST_F(PanelRunTest, PanelWithoutDefinedFieldsReportsXH) {
  host.push_key('k');
  EXPECT_EQ(run("ERET=A"), 0);
  EXPECT_EQ(reports, std::vector<std::string>{"XH 14EXEC_PA VAR=51"});
}

TEST_F(PanelRunTest, SettingsFromAHelpRecord) {
  write_help({{120, "ERET=S,REASON=9"}});
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=5,ROW=3,COL=5,REQ=N"));
  operator_steps({keys{KEY_CANCEL}});
  EXPECT_EQ(command("EXEC_PA HELP=120"), 1);
  EXPECT_EQ(host.variable(9), "CANCEL");
}

TEST_F(PanelRunTest, TimeOutIsReadFromTheFirstT) {
  // "T=" is found first inside "ERET=", whose token A reads as 0: no time-out.
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=5,ROW=3,COL=5,REQ=N"));
  struct timeout_case {
    const char* settings;
    bool times_out;
  };
  const timeout_case cases[] = {{"ERET=A,T=30,REASON=9", false}, {"T=30,ERET=A,REASON=9", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    uint64_t start = host.now_ms();
    // Without a time-out only the operator's Cancel after 40 seconds ends it.
    if (!c.times_out) {
      host.schedule(start + 40'000, [](zor::host::Host& h) { h.push_key(KEY_CANCEL); });
    }
    EXPECT_EQ(run(c.settings), 2);
    EXPECT_EQ(host.variable(9), c.times_out ? "TIMEOUT" : "CANCEL");
    uint64_t took = host.now_ms() - start;
    EXPECT_EQ(took >= 40'000, !c.times_out) << took;
    if (c.times_out) {
      EXPECT_GE(took, 30'000u);
    }
    EXPECT_EQ(messages, c.times_out ? std::vector<int>{11} : std::vector<int>{});
    messages.clear();
  }
}

}  // namespace
}  // namespace zor::test
