// TM_DATE through zor_entry: the date and time texts on a fixed clock, and
// the checks in their order.
#include <string>
#include <vector>

#include "utility_test.h"

namespace zor::test {
namespace {

// Hour format at 10 to 11, time variable at 30 to 31, date style at 35,
// date variable at 52 to 53 (length 52).
std::string tm_date(const std::string& hours, const std::string& time_variable,
                    const std::string& style, const std::string& date_variable, int length = 52) {
  // The default length 52 is the shortest that passes; 51 is answered with E1.
  return fields("TM_DATE",
                {{10, hours}, {30, time_variable}, {35, style}, {52, date_variable}}, length);
}

class TmDate : public UtilityTest {
 protected:
  // Day and month differ, so swapping them would show, and the single digits show the padding with
  // zeros. The afternoon hour tells the 24 and 12 hour formats apart.
  TmDate() { host.set_time(1993, 3, 7, 14, 5, 9); }
};

TEST_F(TmDate, AppendsTheDateAndTheTime) {
  struct format_case {
    const char* hours;
    const char* style;
    const char* date;
    const char* time;
  };
  const std::vector<format_case> cases = {
      {"24", "AMER", "03/07/93", "14:05:09"},
      {"24", "EURO", "07.03.93", "14:05:09"},
      {"12", "AMER", "03/07/93", "02:05:09 PM"},
      {"12", "Euro", "07.03.93", "02:05:09 PM"},
      {"24", "amer", "03/07/93", "14:05:09"},
      {"24", "AMERICAN", "03/07/93", "14:05:09"},  // only 4 characters count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hours) + " " + c.style);
    // Both variables start with a prefix, which would be lost if the command replaced the text
    // instead of appending to it.
    host.set_variable(2, "t=");
    host.set_variable(19, "d=");
    EXPECT_EQ(command(tm_date(c.hours, "02", c.style, "19")), 0);
    EXPECT_EQ(reported_code(), "");
    EXPECT_EQ(host.variable(19), std::string("d=") + c.date);
    EXPECT_EQ(host.variable(2), std::string("t=") + c.time);
  }
}

TEST_F(TmDate, OneVariableGetsTheDateThenTheTime) {
  // Hour 0 is the edge of the 12 hour format and has to come out as 12 AM, not 00.
  host.set_time(2004, 12, 31, 0, 0, 1);
  // " 1" and "1 " both name variable 1, so the two texts meet there with nothing between them.
  command(tm_date("12", " 1", "EURO", "1 "));
  EXPECT_EQ(host.variable(1), "31.12.0412:00:01 AM");
}

TEST_F(TmDate, ReportsTheFirstFailedCheckAndAppendsNothing) {
  // Requests with two faults fix the order of the checks: a bad time variable is reported before a
  // bad date variable, and the hour format before the style.
  const std::vector<bad_request> cases = {
      {"length 51", tm_date("24", "02", "AMER", "03", 51), "E1"},
      {"time variable 0", tm_date("24", "00", "AMER", "03"), "E2"},
      {"time variable 20, bad date variable", tm_date("24", "20", "AMER", "20"), "E2"},
      {"date variable 20", tm_date("24", "02", "AMER", "20"), "E3"},
      {"hour format 13", tm_date("13", "02", "AMER", "03"), "E4"},
      {"no hour format, bad style", tm_date("  ", "02", "ASIA", "03"), "E4"},
      {"style ASIA", tm_date("24", "02", "ASIA", "03"), "E5"},
      {"style AME", tm_date("24", "02", "AME", "03"), "E5"},
  };
  expect_refused(cases, [] {}, [&] {
    EXPECT_EQ(host.variable(2), "");
    EXPECT_EQ(host.variable(3), "");
  });
}

TEST_F(TmDate, AFullDateVariableIsReportedAndTheTimeStillAppended) {
  // Leaves room for seven characters, one fewer than the eight of "03/07/93".
  const std::string full(ZOR_VARIABLE_CAPACITY - 7, 'd');
  host.set_variable(3, full);
  const std::string text = tm_date("24", "02", "AMER", "03");
  EXPECT_EQ(command_reported(text), 0);
  EXPECT_EQ(row(0).substr(0, 21), "ZOR append too long: ");
  EXPECT_EQ(row(0).substr(21, 12), block_for(text).substr(0, 12));
  EXPECT_FALSE(host.key_waiting());
  // The date is not cut to fit: the variable stays exactly as it was.
  EXPECT_EQ(host.variable(3), full);
  EXPECT_EQ(host.variable(2), "14:05:09");
}

}  // namespace
}  // namespace zor::test
