// Validation of a confirmed panel through EXEC_PA: each rule and its message,
// verification groups with one joined key, the pending verification of a
// file that cannot be reached, and the one-time help range.
#include <string>

#include "panel_fixture.h"

namespace zor::test {
namespace {

// Adds check_value to the panel fixture: it defines the field, schedules the operator's steps and
// only then calls run, because run returns when the panel has ended. The result is what EXEC_PA
// returned. The tests below then compare the fixture's recordings: messages, reports,
// verifications and visits.
class ValidationTest : public PanelTest {
 protected:
  // One field 1 of LEN=10 with `rule` appended to its definition; the value
  // typed and OK. A refused value is followed by Cancel.
  uint16_t check_value(const std::string& rule, const std::string& value) {
    // One test calls this many times over the same fixture, so the recordings are emptied first.
    // Variable 1 needs it too, since results are appended to what it already holds and an earlier
    // value would stand in front of the new one.
    messages.clear();
    reports.clear();
    host.clear_variable(1);
    // REQ=N lets an empty value reach the rule under test; a required field left empty would be
    // stopped earlier with record 8. EXPECT_TRUE is used because an ASSERT macro cannot return
    // from a function that has a result.
    EXPECT_TRUE(define("FI=1,INPUT=ALPHA,LEN=10,ROW=3,COL=5,REQ=N," + rule));
    // The value goes in two seconds from now and Cancel at four. When the value is accepted the
    // run is over by then, and the fixture drops the Cancel instead of letting it leak into the
    // next case.
    operator_steps({text(value, ZOR_KEY_OK), keys{ZOR_KEY_CANCEL}});
    return run("");
  }
};

// Runs each rule against values on both sides of its limits. A refusal does not end the run, so
// its 0 comes from the Cancel that follows.
TEST_F(ValidationTest, EachRuleAcceptsOrShowsItsMessage) {
  // Rules name help records by number: VERT=F,100 takes its pattern from record 100,
  // VERT=S,110,112 its list from records 110 to 112, and VERT=R,120,121 its bounds from those two
  // records, here 10.5 and 20.
  write_help({{100, "nn-aa*"},
              {110, "RED"},
              {111, "BLUE"},
              {112, "bxxx"},
              {120, "10.5"},
              {121, "20"},
              {122, "-5.1"},
              {123, "0"}});
  write_file("COLOURS.VAL", {"BLUE", "RED"});
  struct rule_case {
    const char* name;
    const char* rule;
    const char* value;
    int message;  // 0: accepted
  };
  // Numbers are compared by value and not as text: 10.50 equals the bound 10.5 and passes, while
  // 10.4 falls below it and shows record 4. With bounds of -5.1 and 0, -5.05 passes although its
  // digits after the mark are smaller than those of the bound.
  const rule_case cases[] = {
      {"format, exact", "VERT=F,100", "12-AB", 0},
      {"format, free rest", "VERT=F,100", "12-ABXYZ", 0},
      {"format, letter for a digit", "VERT=F,100", "1A-AB", 18},
      {"format, shorter than the pattern", "VERT=F,100", "12", 0},
      {"list, first", "VERT=S,110,112", "RED", 0},
      {"list, second", "VERT=S,110,112", "BLUE", 0},
      {"list, absent", "VERT=S,110,112", "GREEN", 4},
      {"list, b stands for four blanks", "VERT=S,110,112", "    ", 0},
      {"list, three blanks are not four", "VERT=S,110,112", "   ", 4},
      {"range, lower bound with more decimals", "VERT=R,120,121", "10.50", 0},
      {"range, inside", "VERT=R,120,121", "15", 0},
      {"range, upper bound", "VERT=R,120,121", "20", 0},
      {"range, below", "VERT=R,120,121", "10.4", 4},
      {"range, above", "VERT=R,120,121", "20.01", 4},
      {"range, comma as the mark", "VERT=R,120,121", "10,6", 0},
      // -5.3 lies below -5.1: the sign turns the order of the fractions.
      {"range, negative below the lower bound", "VERT=R,122,123", "-5.3", 4},
      {"range, negative inside", "VERT=R,122,123", "-5.05", 0},
      {"range, negative below one", "VERT=R,122,123", "-0.5", 0},
      {"range, an empty value is no number", "VERT=R,122,123", "", 4},
      {"file, present", "VERF=COLOURS", "RED", 0},
      {"file, absent", "VERF=COLOURS", "PINK", 3},
      {"file that must not hold the value", "VERT=E,VERF=COLOURS", "RED", 3},
      {"check digit B", "VERT=B", "0018", 0},
      {"check digit B without its 0", "VERT=B", "18", 5},
      {"rule T", "VERT=T", "18", 0},
      {"rule T, no 1 to 4 in front", "VERT=T", "59", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t result = check_value(c.rule, c.value);
    if (c.message == 0) {
      EXPECT_EQ(result, 1);
      // Record 1 appears at each accept attempt, so an accepted value leaves it alone in the list
      // and a refused one adds the rule's own record after it.
      EXPECT_EQ(messages, std::vector<int>{1});
      // The result is padded to LEN=10. Ten blanks are appended and the text cut at ten
      // characters, so "12-AB" is expected with five blanks behind it.
      EXPECT_EQ(host.variable(1), (std::string(c.value) + "          ").substr(0, 10));
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(messages, (std::vector<int>{1, c.message}));
      // A field refused on its own goes back to a blank state, unlike the members of a refused
      // group, which keep 'F'.
      EXPECT_EQ(field_no(1).validation_state, ' ');
    }
  }
}

// A rule whose help record is absent or unusable gives a report with a code and the record number,
// not a message record, and the panel stays open until Cancel.
TEST_F(ValidationTest, MissingRuleRecordsAreReportedWithTheBoxRemoved) {
  // Records 97, 98 and 99 are left out on purpose. Record 130 exists but has no digit in it.
  write_help({{120, "10"}, {121, "20"}, {130, ". ,"}});
  struct missing_case {
    const char* rule;
    const char* report;
  };
  const missing_case cases[] = {
      {"VERT=F,99", "XU 99"},
      {"VERT=R,98,121", "XL 98"},
      {"VERT=R,120,97", "XM 97"},
      // A bound that holds no number is as unusable as a missing one.
      {"VERT=R,130,121", "XL 130"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    messages.clear();
    reports.clear();
    // ROW=6 puts the field on screen row 5, clear of row 2, where the message box writes its first
    // line and where this test looks for leftovers.
    ASSERT_TRUE(define(std::string("FI=1,INPUT=ALPHA,LEN=10,ROW=6,COL=5,") + c.rule));
    std::string row2_at_next_step;
    operator_steps({text("15", ZOR_KEY_OK), keys{'k'}, keys{ZOR_KEY_CANCEL}});
    // The report comes up after the OK at 2000 ms and is dismissed by the 'k' at 4000; Cancel
    // follows at 6000. Reading the screen at 5000 catches the panel after the report and before
    // the run ends.
    host.schedule(host.now_ms() + 5000,
                  [&](zor::host::Host& h) { row2_at_next_step = h.row_text(2); });
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(reports, std::vector<std::string>{c.report});
    EXPECT_EQ(messages, std::vector<int>{1});
    EXPECT_EQ(row2_at_next_step.find("M01"), std::string::npos)
        << "the working message is still on the screen: " << row2_at_next_step;
  }
}

// Three accept attempts are made, but the file is asked about P100 once: field 1 passed the first
// time and was not touched again. Field 2 holds 5, below the bound of 10, so it is tested and
// refused again even when OK is pressed without a change.
TEST_F(ValidationTest, OnlyChangedFieldsAreVerifiedAgain) {
  write_help({{120, "10"}, {121, "20"}});
  write_file("PARTS.VAL", {"P100"});
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=6,ROW=3,COL=5,VERF=PARTS"));
  ASSERT_TRUE(define("FI=2,INPUT=ALPHA,LEN=3,ROW=4,COL=5,VERT=R,120,121"));
  operator_steps({text("P100", ZOR_KEY_ENTER), text("5", ZOR_KEY_OK), keys{ZOR_KEY_OK}, text("15", ZOR_KEY_OK)});
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(verifications, (std::vector<verification>{{"PARTS.VAL", '3', "P100"}}));
  EXPECT_EQ(messages, (std::vector<int>{1, 4, 1, 4, 1}));
  // After each refusal the operator stays on field 2, the field that failed.
  EXPECT_EQ(visits, (std::vector<int>{1, 2, 2, 2}));
}

// With CON=Y, fields naming the same file are looked up as one key, their values joined by ';' in
// field order, even when their numbers are not adjacent. The file holds just the joined record, so
// looking up A1 alone would fail.
TEST_F(ValidationTest, AGroupIsVerifiedOnceWithItsJoinedKey) {
  write_file("PARTS.VAL", {"A1;B2;C3"});
  for (int n : {2, 5, 7}) {
    ASSERT_TRUE(define("FI=" + std::to_string(n) + ",INPUT=ALPHA,LEN=4,ROW=" + std::to_string(n) +
                       ",COL=5,VERF=PARTS"));
  }
  operator_steps({text("A1", ZOR_KEY_ENTER), text("B2", ZOR_KEY_ENTER), text("C3", ZOR_KEY_OK)});
  EXPECT_EQ(run("CON=Y"), 1);
  EXPECT_EQ(verifications, (std::vector<verification>{{"PARTS.VAL", '3', "A1;B2;C3"}}));
  // Each member carries the group's outcome. 'P' marks a pass as a group; a field that passed on
  // its own gets 'p', as the B_ITEMS cases show.
  EXPECT_EQ(field_no(2).validation_state, 'P');
  EXPECT_EQ(field_no(5).validation_state, 'P');
  EXPECT_EQ(field_no(7).validation_state, 'P');
  EXPECT_EQ(host.variable(1), "A1  B2  C3  ");
}

TEST_F(ValidationTest, ARefusedGroupStaysRefusedUntilAMemberChanges) {
  write_file("PARTS.VAL", {"A1;B9;C3"});
  for (int n : {2, 5, 7}) {
    ASSERT_TRUE(define("FI=" + std::to_string(n) + ",INPUT=ALPHA,LEN=4,ROW=" + std::to_string(n) +
                       ",COL=5,VERF=PARTS"));
  }
  // Four zeroed characters for three states, so that the array ends in a null and can be compared
  // as a string.
  char states_after_refusal[4] = {};
  operator_steps({text("A1", ZOR_KEY_ENTER), text("B2", ZOR_KEY_ENTER), text("C3", ZOR_KEY_OK),
                  // The operator is back on field 2: OK again without a change.
                  keys{ZOR_KEY_OK},
                  // Then field 5 is corrected.
                  keys{ZOR_KEY_NEXT_FIELD}, text("B9", ZOR_KEY_OK)});
  // The first refusal follows the OK at 6000 ms and the second OK comes at 8000, so 7000 sees the
  // states left by the first attempt alone.
  host.schedule(host.now_ms() + 7000, [&](zor::host::Host&) {
    states_after_refusal[0] = field_no(2).validation_state;
    states_after_refusal[1] = field_no(5).validation_state;
    states_after_refusal[2] = field_no(7).validation_state;
  });
  EXPECT_EQ(run("CON=Y"), 1);
  EXPECT_STREQ(states_after_refusal, "FFF");
  // A refused group sends the operator to its first member, field 2. A visit is noted before the
  // step's keys are pushed, so the step that presses the next-field key still counts as field 2.
  EXPECT_EQ(visits, (std::vector<int>{2, 5, 7, 2, 2, 5}));
  // The unchanged group is refused again without asking the host.
  EXPECT_EQ(verifications, (std::vector<verification>{{"PARTS.VAL", '3', "A1;B2;C3"},
                                                      {"PARTS.VAL", '3', "A1;B9;C3"}}));
  // Three attempts but two questions to the host: the second attempt shows record 3 from the
  // remembered 'F' states. Changing field 5 from B2 to B9 makes the whole joined key be asked
  // again.
  EXPECT_EQ(messages, (std::vector<int>{1, 3, 1, 3, 1}));
}

// Even with CON=Y, the two S_CODES fields are asked one by one, as K1 and K2 and not as "K1;K2". X
// is asked before them although it is field 3, so the order of the expected calls matters. X also
// goes to the host as it stands, while S_CODES gets .VAL appended.
TEST_F(ValidationTest, FileNamesAndWhichFilesAreGrouped) {
  write_file("S_CODES.VAL", {"K1", "K2"});
  write_file("X", {"Q"});
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=4,ROW=1,COL=5,VERF=S_CODES"));
  ASSERT_TRUE(define("FI=2,INPUT=ALPHA,LEN=4,ROW=2,COL=5,VERF=S_CODES"));
  ASSERT_TRUE(define("FI=3,INPUT=ALPHA,LEN=4,ROW=3,COL=5,VERF=X"));
  operator_steps({text("K1", ZOR_KEY_ENTER), text("K2", ZOR_KEY_ENTER), text("Q", ZOR_KEY_OK)});
  EXPECT_EQ(run("CON=Y"), 1);
  EXPECT_EQ(verifications, (std::vector<verification>{{"X", '3', "Q"},
                                                      {"S_CODES.VAL", '3', "K1"},
                                                      {"S_CODES.VAL", '3', "K2"}}));
}

// The spy records just the host's VerifyValue calls, so an empty list together with a passing
// state shows that the lookup was done without the host.
TEST_F(ValidationTest, ABFileIsSearchedByTheModule) {
  // Holds both single values and the joined key, so the same file serves the cases with and
  // without grouping.
  write_file("B_ITEMS.VAL", {"I1", "I1;I2", "I2"});
  struct b_case {
    const char* name;
    const char* settings;
    const char* file;  // verify_file of both fields
    std::vector<verification> asked;
    char state;        // of field 1 afterwards
  };
  const b_case cases[] = {
      {"single fields found", "CON=N", "B_ITEMS", {}, 'p'},
      {"group found", "CON=Y", "B_ITEMS", {}, 'P'},
      // Status 4 from the module's own search: a group asks the host as well,
      // a single field does not.
      {"group, file missing", "CON=Y", "B_NONE", {{"B_NONE.VAL", '3', "I1;I2"}}, 'E'},
      {"single fields, file missing", "CON=N", "B_NONE", {}, 'E'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    verifications.clear();
    std::string file = c.file;
    // VERT=i: a file that cannot be loaded does not refuse the panel.
    ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=4,ROW=1,COL=5,VERT=i,VERF=" + file));
    ASSERT_TRUE(define("FI=2,INPUT=ALPHA,LEN=4,ROW=2,COL=5,VERT=i,VERF=" + file));
    operator_steps({text("I1", ZOR_KEY_ENTER), text("I2", ZOR_KEY_OK)});
    // Accepted in all four cases, also where the file is missing, because VERT=i makes it
    // optional; the state 'E' is then what tells that nothing was verified.
    EXPECT_EQ(run(c.settings), 1);
    EXPECT_EQ(verifications, c.asked);
    EXPECT_EQ(field_no(1).validation_state, c.state);
  }
}

// Two values joined make 39 + 1 + 39 = 79 characters, which is accepted as a key; the third would
// bring it to 119. It is left out, record 2 is shown, and the lookup goes on with the shorter key.
TEST_F(ValidationTest, AJoinedKeyTooLongLeavesTheLastValueOut) {
  const std::string a(39, 'A'), b(39, 'B'), c(39, 'C');
  write_file("PARTS.VAL", {a + ";" + b});
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(define("FI=" + std::to_string(n) + ",INPUT=ALPHA,LEN=39,ROW=" + std::to_string(n) +
                       ",COL=1,VERF=PARTS"));
  }
  // Record 2 waits for Enter.
  operator_steps({text(a, ZOR_KEY_ENTER), text(b, ZOR_KEY_ENTER), text(c, ZOR_KEY_OK), keys{ZOR_KEY_ENTER}});
  EXPECT_EQ(run("CON=Y"), 1);
  EXPECT_EQ(verifications, (std::vector<verification>{{"PARTS.VAL", '3', a + ";" + b}}));
  EXPECT_EQ(messages, (std::vector<int>{1, 2}));
  // Field 3 shares the group's pass although its value was not part of the key.
  EXPECT_EQ(field_no(3).validation_state, 'P');
}

// An unreachable file does not stop the validation at its field: fields 3 and 4 are still checked,
// and the panel is refused with record 7 afterwards. No GONE.VAL is written, and without VERT=i
// the file is mandatory.
TEST_F(ValidationTest, AnUnreachableMandatoryFileRefusesThePanelAtTheEnd) {
  write_help({{120, "1"}, {121, "9"}});
  write_file("PARTS.VAL", {"P1", "P3"});
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=4,ROW=1,COL=5,VERF=PARTS"));
  ASSERT_TRUE(define("FI=2,INPUT=ALPHA,LEN=4,ROW=2,COL=5,VERF=GONE"));
  ASSERT_TRUE(define("FI=3,INPUT=ALPHA,LEN=4,ROW=3,COL=5,VERT=R,120,121"));
  // A later field's file verification does not drop the pending one.
  ASSERT_TRUE(define("FI=4,INPUT=ALPHA,LEN=4,ROW=4,COL=5,VERF=PARTS"));
  operator_steps({text("P1", ZOR_KEY_ENTER), text("G", ZOR_KEY_ENTER), text("5", ZOR_KEY_ENTER),
                  text("P3", ZOR_KEY_OK), keys{ZOR_KEY_OK}, keys{ZOR_KEY_CANCEL}});
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(messages, (std::vector<int>{1, 7, 1, 7}));
  // Both times the operator lands on field 2; retrying asks for its file again.
  EXPECT_EQ(visits, (std::vector<int>{1, 2, 3, 4, 2, 2}));
  // The second attempt asks for GONE alone. Fields 1 and 4 passed in the first attempt and were
  // not changed, so PARTS is not consulted again.
  EXPECT_EQ(verifications, (std::vector<verification>{{"PARTS.VAL", '3', "P1"},
                                                      {"GONE.VAL", '3', "G"},
                                                      {"PARTS.VAL", '3', "P3"},
                                                      {"GONE.VAL", '3', "G"}}));
}

// In the states, 'e' marks the member whose file is mandatory and 'E' the one with VERT=i. Whether
// the group is pending depends on its first member: "eE" is refused and asked again, "Ee" is not.
TEST_F(ValidationTest, AnUnreachableGroupFileIsTriedAgainOnlyWhileItIsPending) {
  write_help({{120, "10"}, {121, "20"}});
  struct group_case {
    const char* name;
    const char* first;   // the group's first field, field 2
    const char* second;  // field 3
    std::vector<step> steps;
    uint64_t states_at;  // ms from the start, after the first validation
    const char* states;  // fields 2 and 3 then
    uint16_t result;
    std::size_t asked;   // VerifyValue calls
    std::vector<int> shown;
  };
  // In the second case the refusal comes from field 1, where 5 lies below the bound of 10. The
  // group has already been asked by then, and correcting field 1 to 15 gets the panel accepted
  // with that one call.
  const group_case cases[] = {
      // The first field's file is mandatory: the panel is refused with record
      // 7, and a second OK must not pass the group unverified.
      {"mandatory first field",
       "VERF=GONE",
       "VERT=i,VERF=GONE",
       {text("15", ZOR_KEY_ENTER), text("G1", ZOR_KEY_ENTER), text("G2", ZOR_KEY_OK), keys{ZOR_KEY_OK},
        keys{ZOR_KEY_CANCEL}},
       7000,
       "eE",
       0,
       2,
       {1, 7, 1, 7}},
      // Only a later member is mandatory: nothing is pending, and an accept
      // after another field was corrected does not consult the file again.
      {"optional first field",
       "VERT=i,VERF=GONE",
       "VERF=GONE",
       {text("5", ZOR_KEY_ENTER), text("G1", ZOR_KEY_ENTER), text("G2", ZOR_KEY_OK), text("15", ZOR_KEY_OK)},
       7000,
       "Ee",
       1,
       1,
       {1, 4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    verifications.clear();
    messages.clear();
    ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=4,ROW=1,COL=5,VERT=R,120,121"));
    ASSERT_TRUE(define(std::string("FI=2,INPUT=ALPHA,LEN=4,ROW=2,COL=5,") + c.first));
    ASSERT_TRUE(define(std::string("FI=3,INPUT=ALPHA,LEN=4,ROW=3,COL=5,") + c.second));
    operator_steps(c.steps);
    char states[3] = {};
    // Both cases press their first OK at 6000 ms and the next at 8000, so 7000 falls between the
    // two validations.
    host.schedule(host.now_ms() + c.states_at, [&](zor::host::Host&) {
      states[0] = field_no(2).validation_state;
      states[1] = field_no(3).validation_state;
    });
    EXPECT_EQ(run("CON=Y"), c.result);
    EXPECT_STREQ(states, c.states);
    EXPECT_EQ(verifications.size(), c.asked);
    EXPECT_EQ(messages, c.shown);
  }
}

// HVR=12 names the host variable whose text gives the help range to show in place of record 3.
// After one use the variable is marked, and the next refusal shows record 3 again.
TEST_F(ValidationTest, TheFailureHelpRangeIsShownOnce) {
  write_help({{30, "M30 ASK THE OFFICE"}, {31, "M31 SECOND LINE"}, {32, "M32 THIRD LINE"}});
  write_file("PARTS.VAL", {"P1"});
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=4,ROW=1,COL=5,VERF=PARTS"));
  host.set_variable(12, "HELP=30,32");
  std::string box_lines;
  // Called at the host's services during the run. It copies the box once its third line is on the
  // screen, since the spy notes just the first line of a box: the range 30 to 32 appears in
  // messages as 30 alone.
  host.on_service = [&] {
    if (host.calls().back().number == ZOR_WRITE_TEXT_ATTR && host.row_text(4).find("M32") != std::string::npos) {
      box_lines = host.row_text(2).substr(3, 22) + "|" + host.row_text(3).substr(3, 22) + "|" +
                  host.row_text(4).substr(3, 22);
    }
  };
  operator_steps({text("X", ZOR_KEY_OK), keys{ZOR_KEY_OK}, keys{ZOR_KEY_CANCEL}});
  EXPECT_EQ(run("HVR=12"), 0);
  // The hook refers to the local box_lines and must be removed before that goes out of scope,
  // because the host outlives this function.
  host.on_service = nullptr;
  EXPECT_EQ(messages, (std::vector<int>{1, 30, 1, 3}));
  EXPECT_EQ(box_lines, "M30 ASK THE OFFICE    |M31 SECOND LINE       |M32 THIRD LINE        ");
  // The mark is USED appended to the text, so the original range stays readable in front of it.
  EXPECT_EQ(host.variable(12), "HELP=30,32USED");
}

TEST_F(ValidationTest, TheFailureHelpVariableIsAnyOf10To19) {
  write_help({{30, "M30 ASK THE OFFICE"}});
  write_file("PARTS.VAL", {"P1"});
  // The two ends of the accepted range; HVR=9 and HVR=20 are refused with report XP in the run
  // tests.
  for (const int variable : {10, 19}) {
    SCOPED_TRACE(variable);
    command("CLEAR_P");
    ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=4,ROW=1,COL=5,VERF=PARTS"));
    messages.clear();
    reports.clear();
    host.set_variable(variable, "HELP=30,30");
    operator_steps({text("X", ZOR_KEY_OK), keys{ZOR_KEY_CANCEL}});
    EXPECT_EQ(run("HVR=" + std::to_string(variable)), 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(messages, (std::vector<int>{1, 30}));
    EXPECT_EQ(host.variable(variable), "HELP=30,30USED");
  }
}

// HVR= holds for its own run only: a run without it, after one with it whose
// failure help was never needed, shows record 3 and leaves the variable be.
TEST_F(ValidationTest, TheFailureHelpVariableIsForgottenAtTheNextRun) {
  write_help({{30, "M30 ASK THE OFFICE"}});
  write_file("PARTS.VAL", {"P1"});
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=4,ROW=1,COL=5,VERF=PARTS"));
  host.set_variable(12, "HELP=30,30");
  // This run is cancelled without an OK, so nothing is validated and the help range stays unused.
  operator_steps({keys{ZOR_KEY_CANCEL}});
  EXPECT_EQ(run("HVR=12"), 0);
  messages.clear();
  operator_steps({text("X", ZOR_KEY_OK), keys{'k'}, keys{ZOR_KEY_CANCEL}});
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(messages, (std::vector<int>{1, 3}));
  EXPECT_EQ(host.variable(12), "HELP=30,30") << "the earlier run's variable was used";
}

// Each text breaks at a different point: no first number, a first number of 0, no second number, a
// second number of 10000. Each has its own report, and the refusal still shows record 3, so the
// operator is told about the value as well.
TEST_F(ValidationTest, MalformedFailureHelpIsReportedAndRecord3Shown) {
  write_file("PARTS.VAL", {"P1"});
  ASSERT_TRUE(define("FI=1,INPUT=ALPHA,LEN=4,ROW=1,COL=5,VERF=PARTS"));
  struct help_case {
    const char* text;
    const char* report;
  };
  const help_case cases[] = {
      {"HELP=", "XQ  "}, {"HELP=0,3", "XR  "}, {"HELP=30", "XS  "}, {"HELP=30,10000", "XT  "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    reports.clear();
    host.set_variable(12, c.text);
    // The 'k' answers the report, which waits for a key; without it the Cancel would be taken by
    // the report instead of the panel.
    operator_steps({text("X", ZOR_KEY_OK), keys{'k'}, keys{ZOR_KEY_CANCEL}});
    EXPECT_EQ(run("HVR=12"), 0);
    EXPECT_EQ(reports, std::vector<std::string>{c.report});
    EXPECT_EQ(messages, (std::vector<int>{1, 3}));
    EXPECT_EQ(host.variable(12), c.text) << "not marked used";
  }
}

// An empty date is refused with record 17 even with REQ=N.
TEST_F(ValidationTest, DatesAreTestedAtEveryValidation) {
  host.set_time(1998, 3, 7, 9, 0, 0);
  ASSERT_TRUE(define("FI=1,INPUT=DATE_EURO,LEN=10,ROW=1,COL=5"));
  ASSERT_TRUE(define("FI=2,INPUT=DATE_EURO,LEN=10,ROW=2,COL=5,REQ=N"));
  // 31-02 is refused and corrected; then the optional date, never visited
  // and still empty, is no date either. Clear and OK on it give today.
  operator_steps({text("3102", ZOR_KEY_OK), text("28", ZOR_KEY_OK), keys{ZOR_KEY_CLEAR}, keys{ZOR_KEY_OK}});
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(messages, (std::vector<int>{1, 17, 1, 17, 1}));
  EXPECT_EQ(visits, (std::vector<int>{1, 1, 2, 2}));
  // Two dates of LEN=10 follow each other without a separator: the corrected 28-02-1998, then
  // today's date as filled in for field 2.
  EXPECT_EQ(host.variable(1), "28-02-199807-03-1998");
}

}  // namespace
}  // namespace zor::test
