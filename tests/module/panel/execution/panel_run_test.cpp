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
  operator_steps({keys{ZOR_KEY_CANCEL}});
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
      host.schedule(start + 40'000, [](zor::host::Host& h) { h.push_key(ZOR_KEY_CANCEL); });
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

TEST_F(PanelRunTest, ExitSchemesGiveTheirResults) {
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=5,ROW=3,COL=5,REQ=N"));
  struct scheme_case {
    const char* settings;
    uint16_t accepted;
    uint16_t cancelled;
  };
  const scheme_case cases[] = {{"REASON=9", 1, 0}, {"ERET=N,REASON=9", 1, 0},
                               {"ERET=A,REASON=9", 0, 2}, {"ERET=S,REASON=9", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    host.clear_variable(1);
    operator_steps({text("AB", ZOR_KEY_OK)});
    EXPECT_EQ(run(c.settings), c.accepted);
    EXPECT_EQ(host.variable(9), "OK");
    EXPECT_EQ(host.variable(1), "AB   ");

    host.clear_variable(1);
    operator_steps({text("CD"), keys{ZOR_KEY_CANCEL}});
    EXPECT_EQ(run(c.settings), c.cancelled);
    EXPECT_EQ(host.variable(9), "CANCEL");
    EXPECT_EQ(host.variable(1), "") << "a cancelled panel writes no result";
  }
}

TEST_F(PanelRunTest, TimeOutAcceptsAValidPanelWithTOE_T) {
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=4,ROW=3,COL=5"));
  host.set_variable(1, "old:");
  operator_steps({text("XY")});
  EXPECT_EQ(run("TOE=T,T=5,REASON=9"), 1);
  EXPECT_EQ(host.variable(1), "old:XY  ");
  EXPECT_EQ(host.variable(9), "OK") << "TIMEOUT was written first, then replaced";
}

TEST_F(PanelRunTest, ResultsAreAppendedPaddedToTheirLengths) {
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=5,ROW=3,COL=5"));
  ASSERT_TRUE(define("FI=2,INPUT=ALPHA,LEN=3,ROW=4,COL=5"));
  ASSERT_TRUE(define("FI=3,INPUT=ALPHA,LEN=4,ROW=5,COL=5,REQ=N"));
  ASSERT_TRUE(define("FI=4,INPUT=ALPHA,LEN=2,ROW=6,COL=5,RUV=2"));
  host.set_variable(1, "before|");
  operator_steps({text("AB", ZOR_KEY_ENTER), text("123", ZOR_KEY_ENTER), keys{ZOR_KEY_ENTER},
                  text("Q", ZOR_KEY_OK)});
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(host.variable(1), "before|AB   123    ");
  EXPECT_EQ(host.variable(2), "Q ");
}

TEST_F(PanelRunTest, AFailedResultIsReportedAndTheOthersStillWritten) {
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=3,ROW=3,COL=5,RUV=2"));
  ASSERT_TRUE(define("FI=2,INPUT=ALPHA,LEN=3,ROW=4,COL=5,RUV=3"));
  ASSERT_TRUE(define("FI=3,INPUT=ALPHA,LEN=3,ROW=5,COL=5,RUV=4"));
  host.set_variable_writable(2, false);
  host.set_variable(3, std::string(128, '.'));
  // Each report waits for a key.
  operator_steps({text("A", ZOR_KEY_ENTER), text("B", ZOR_KEY_ENTER), text("C", ZOR_KEY_OK), keys{'k'},
                  keys{'k'}});
  EXPECT_EQ(run("REASON=9"), 1);
  EXPECT_EQ(reports, (std::vector<std::string>{"XJ 14EXEC_PA VAR=51", "XI VAR=3"}));
  EXPECT_EQ(host.variable(4), "C  ");
  EXPECT_EQ(host.variable(9), "OK");
}

TEST_F(PanelRunTest, AnEmptyRequiredDateIsFilledFromTheClock) {
  host.set_time(1998, 3, 7, 9, 15, 0);
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=3,ROW=3,COL=5"));
  // A date field shorter than its date: the date is delivered whole.
  ASSERT_TRUE(define("FI=2,INPUT=DATE_EURO,LEN=6,ROW=4,COL=5"));
  ASSERT_TRUE(define("FI=3,INPUT=TIME_STD,LEN=8,ROW=5,COL=5"));
  operator_steps({text("A", ZOR_KEY_OK)});
  EXPECT_EQ(run(""), 1);
  // The operator's OK came two seconds later.
  EXPECT_EQ(host.variable(1), "A  07-03-199809:15:02");
}

TEST_F(PanelRunTest, AnEmptyRequiredFieldShowsRecord8AndTakesTheOperatorThere) {
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=3,ROW=3,COL=5,REQ=N"));
  ASSERT_TRUE(define("FI=2,INPUT=ALPHA,LEN=3,ROW=4,COL=5"));
  ASSERT_TRUE(define("FI=3,INPUT=ALPHA,LEN=3,ROW=5,COL=5"));
  operator_steps({text("A", ZOR_KEY_OK), text("B", ZOR_KEY_OK), text("C", ZOR_KEY_OK)});
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(messages, (std::vector<int>{8, 8, 1}));
  // Each OK puts the operator on the first empty required field.
  EXPECT_EQ(visits, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(host.variable(1), "A  B  C  ");
}

TEST_F(PanelRunTest, AStopFromTheHostEndsTheDrainOfKeys) {
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=3,ROW=3,COL=5"));
  // The host gives up while record 8 is shown (after half a second without
  // input): from then on it asks the module to stop and has a key for every
  // ReadKey.
  host.set_watchdog(500, 0);
  int key_reads = 0;
  bool rescued = false;
  host.on_service = [&] {
    if (host.calls().back().number != ZOR_READ_KEY || !host.watchdog_fired()) return;
    // A drain that ignored the stop would read keys forever; a real key
    // ends the host's keys so that the test can fail instead of hanging.
    if (++key_reads == 10'000) {
      rescued = true;
      host.push_key('k');
    }
  };
  host.push_key(ZOR_KEY_OK);
  EXPECT_EQ(run("REASON=9"), 0);
  host.on_service = nullptr;
  EXPECT_TRUE(host.watchdog_fired());
  EXPECT_FALSE(rescued) << "the drain went on after the stop";
  EXPECT_EQ(messages, std::vector<int>{8});
  EXPECT_EQ(host.variable(9), "CANCEL");
}

TEST_F(PanelRunTest, MoveToFieldSeeksAnEmptyField) {
  for (int n = 1; n <= 8; ++n) {
    ASSERT_TRUE(define("FI=" + std::to_string(n) + ",INPUT=ALPHA,LEN=3,ROW=" +
                       std::to_string(n) + ",COL=5"));
    std::snprintf(field_no(n).value, sizeof field_no(n).value, "V%d", n);
  }
  struct move_case {
    const char* name;
    int step;
    bool seek;
    int empty;  // index of the one empty field, -1 none
    int16_t from;
    int16_t expected;
  };
  const move_case cases[] = {
      {"next, wrapping past the undefined fields", +1, false, -1, 7, 0},
      {"previous, wrapping to the last defined", -1, false, -1, 0, 7},
      {"seek wraps round to the empty field", +1, true, 1, 4, 1},
      {"seek without an empty field ends on the next", +1, true, -1, 4, 5},
      {"the start field itself is not sought", +1, true, 4, 4, 5},
      {"seek backwards", -1, true, 6, 4, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 8; ++i) std::snprintf(zor::panel.fields[i].value, 41, "V%d", i);
    if (c.empty >= 0) zor::panel.fields[c.empty].value[0] = '\0';
    zor::panel.current_field = c.from;
    zor::move_to_field(c.step, c.seek);
    EXPECT_EQ(zor::panel.current_field, c.expected);
  }
}

TEST_F(PanelRunTest, MovesWrapBetweenFieldOneAndFieldTwenty) {
  // Field 20 is the last of the table: a move back from field 1 lands there,
  // a move on from it comes back to field 1.
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=3,ROW=3,COL=5,REQ=N"));
  ASSERT_TRUE(define("FI=2,INPUT=ALPHA,LEN=3,ROW=4,COL=5,REQ=N"));
  ASSERT_TRUE(define("FI=20,INPUT=ALPHA,LEN=3,ROW=20,COL=5,REQ=N"));
  struct wrap_case {
    const char* name;
    std::vector<step> steps;
    std::vector<int> visits;  // the current field at every step
  };
  const wrap_case cases[] = {
      {"previous from field 1", {keys{ZOR_KEY_PREV_FIELD}, keys{ZOR_KEY_CANCEL}}, {1, 20}},
      {"previous twice",
       {keys{ZOR_KEY_PREV_FIELD}, keys{ZOR_KEY_PREV_FIELD}, keys{ZOR_KEY_CANCEL}},
       {1, 20, 2}},
      {"back and on again",
       {keys{ZOR_KEY_PREV_FIELD}, keys{ZOR_KEY_NEXT_FIELD}, keys{ZOR_KEY_CANCEL}},
       {1, 20, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    visits.clear();
    operator_steps(c.steps);
    run("");
    EXPECT_EQ(visits, c.visits);
  }
}

TEST_F(PanelRunTest, ASingleFieldIsEveryMovesEnd) {
  ASSERT_TRUE(define("FI=7,INPUT=ALPHA,LEN=3,ROW=3,COL=5"));
  for (int step : {+1, -1}) {
    for (bool seek : {false, true}) {
      zor::panel.current_field = 6;
      zor::move_to_field(step, seek);
      EXPECT_EQ(zor::panel.current_field, 6);
    }
  }
}

TEST_F(PanelRunTest, RevisitsStartFromTheStoredValue) {
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=4,ROW=3,COL=5"));
  struct revisit_case {
    const char* name;
    std::vector<step> steps;
    const char* result;
  };
  const revisit_case cases[] = {
      // A message of kind 21 ends the editing; what was typed in that visit is lost.
      {"kind 21", {text("AB", ZOR_KEY_ENTER), text("ZZ"), step(21, "x"), keys{ZOR_KEY_OK}}, "AB  "},
      {"kind 23", {text("AB", ZOR_KEY_ENTER), text("ZZ"), step(23, "x"), keys{ZOR_KEY_OK}}, "AB  "},
      // Clear starts the next visit empty; Clear again brings the value back.
      {"Clear twice", {text("AB", ZOR_KEY_ENTER), keys{ZOR_KEY_CLEAR}, keys{ZOR_KEY_CLEAR}, keys{ZOR_KEY_OK}},
       "AB  "},
      {"Clear, then a new entry", {text("AB", ZOR_KEY_ENTER), keys{ZOR_KEY_CLEAR}, text("C", ZOR_KEY_OK)},
       "C   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.clear_variable(1);
    operator_steps(c.steps);
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(host.variable(1), c.result);
  }
}

TEST_F(PanelRunTest, IdentifiedDataCompletesThePanel) {
  // Every required field has a data identifier: the scanner's data alone
  // fills the panel, which is then validated and accepted without a key.
  ASSERT_TRUE(define("FI=1,INPUT=AIALPHA,LEN=6,ROW=3,COL=5,DI=P"));
  ASSERT_TRUE(define("FI=2,INPUT=AINUM,LEN=4,ROW=4,COL=5,DI=Q"));
  operator_steps({step(0, "Q12"), step(0, "PABC")});
  EXPECT_EQ(run("REASON=9"), 1);
  EXPECT_EQ(host.variable(1), "ABC   12  ");
  EXPECT_EQ(host.variable(9), "OK");
}

TEST_F(PanelRunTest, DataWithoutEveryIdentifierMovesToTheNextEmptyField) {
  ASSERT_TRUE(define("FI=1,INPUT=AIALPHA,LEN=6,ROW=3,COL=5,DI=P"));
  ASSERT_TRUE(define("FI=2,INPUT=ALPHA,LEN=4,ROW=4,COL=5"));
  ASSERT_TRUE(define("FI=3,INPUT=ALPHA,LEN=4,ROW=5,COL=5,REQ=N"));
  operator_steps({step(0, "PABC"), text("X", ZOR_KEY_OK)});
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(visits, (std::vector<int>{1, 2}));
  EXPECT_EQ(host.variable(1), "ABC   X       ");
}

TEST_F(PanelRunTest, ValuesKeptFromTheLastRunAreShown) {
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=4,ROW=3,COL=5"));
  ASSERT_TRUE(define("FI=2,INPUT=ALPHA,LEN=4,ROW=4,COL=5"));
  operator_steps({text("AB", ZOR_KEY_ENTER), text("CD", ZOR_KEY_OK)});
  ASSERT_EQ(run(""), 1);
  struct keep_case {
    const char* settings;
    const char* row3;
    const char* row4;
  };
  const keep_case cases[] = {{"CNP=N,SF=2", "AB__", "CD__"}, {"CNP=Y,SF=2", "____", "____"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    host.clear_screen();
    std::string row3, row4;
    operator_steps({keys{ZOR_KEY_CANCEL}});
    host.schedule(host.now_ms() + 1000, [&](zor::host::Host& h) {
      // ROW=3 and ROW=4, COL=5: screen rows 2 and 3 from column 4.
      row3 = h.row_text(2).substr(4, 4);
      row4 = h.row_text(3).substr(4, 4);
    });
    EXPECT_EQ(run(c.settings), 0);
    EXPECT_EQ(row3, c.row3);
    EXPECT_EQ(row4, c.row4);
  }
}

TEST_F(PanelRunTest, APasswordIsDrawnAsAsterisksOnly) {
  // One password taken from a host variable, one kept from the last run.
  host.set_variable(60, "SECRET");
  ASSERT_TRUE(define("FI=1,INPUT=PASSWORD,LEN=6,ROW=3,COL=5,PUV=60"));
  ASSERT_TRUE(define("FI=2,INPUT=PASSWORD,LEN=6,ROW=4,COL=5"));
  bool shown_in_clear = false;
  host.on_service = [&] {
    for (int r = 0; r < 25; ++r) {
      std::string line = host.row_text(r);
      if (line.find("SECRET") != std::string::npos || line.find("HIDDEN") != std::string::npos) {
        shown_in_clear = true;
      }
    }
  };
  operator_steps({keys{ZOR_KEY_ENTER}, text("HIDDEN", ZOR_KEY_OK)});
  ASSERT_EQ(run(""), 1);
  EXPECT_EQ(host.variable(1), "SECRETHIDDEN");

  std::string row4;
  operator_steps({keys{ZOR_KEY_CANCEL}});
  // Field 2 is not visited before the Cancel: its cells are as the run drew them.
  host.schedule(host.now_ms() + 1000, [&](zor::host::Host& h) { row4 = h.row_text(3).substr(4, 6); });
  EXPECT_EQ(run("CNP=N"), 0);
  host.on_service = nullptr;
  EXPECT_EQ(row4, "******");
  EXPECT_FALSE(shown_in_clear);
}

}  // namespace
}  // namespace zor::test
