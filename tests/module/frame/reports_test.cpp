/*
 * Checks the reports that the module writes over rows 0 and 1 and the key wait that ends them. The
 * fixture paints the screen with a known pattern and keeps the two painted rows, so a test can
 * tell blanked cells from untouched ones. Reports are raised either through the dispatcher with a
 * bad block or by calling the report functions directly. A key must be queued or scheduled
 * beforehand, because a report returns only after taking one.
 */
#include "frame/reports.h"

#include <cstdio>
#include <string>
#include <vector>

#include "frame/work_buffer.h"
#include "screen_snapshot.h"
#include "support/module_fixture.h"
#include "support/named_case.h"

namespace zor::test {
namespace {

// 32 characters with the trailing blanks, so an append report overwrites columns 0 to 31 of row 1
// and leaves the rest.
const std::string PRESS_ANY_KEY = "Press any key to continue       ";

// The text must not exceed 40 characters: the unsigned subtraction would wrap and the string
// constructor would throw.
std::string padded(const std::string& text) { return text + std::string(40 - text.size(), ' '); }

class ReportTest : public ModuleTest {
 protected:
  ReportTest() {
    paint_screen();
    painted0 = row(0);
    painted1 = row(1);
    // Painting makes one service call per cell; clearing the log leaves only the report's calls to
    // be counted.
    host.clear_calls();
  }
  std::string painted0, painted1;
};

struct bad_request_case {
  const char* name;
  std::string block;
  std::string row0;
};

void PrintTo(const bad_request_case& c, std::ostream* os) { *os << c.name; }

class BadRequestReport : public ReportTest,
                         public ::testing::WithParamInterface<bad_request_case> {};

// The dispatcher's "M1" report for a name that matches no keyword.
TEST_P(BadRequestReport, BlanksBothRowsAndShowsAtMostEighteenCharacters) {
  const bad_request_case& c = GetParam();
  host.push_key('x');
  EXPECT_EQ(raw(c.block), 0);
  EXPECT_EQ(row(0), padded(c.row0));
  EXPECT_EQ(row(1), padded(PRESS_ANY_KEY));
  // Row 2 still starts with C, the painted letter for row 2, column 0, so the report stayed within
  // its two rows.
  EXPECT_EQ(row(2).substr(0, 10), std::string("CDEFGHIJKL"));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BadRequestReport,
    ::testing::Values(
        // Thirty characters: the first 18 fill columns 13 to 30.
        bad_request_case{"ThirtyCharacters", "28NOSUCHC 1234567890abcdefghij",
                         "Bad CZOR(M1):28NOSUCHC 12345678"},
        bad_request_case{"EightCharactersEndTheName", "06DICOUN", "Bad CZOR(M1):06DICOUN"},
        bad_request_case{"EighteenExactly", "16ABCDEFG123456789", "Bad CZOR(M1):16ABCDEFG123456789"},
        bad_request_case{"EmptyBlock", "", "Bad CZOR(M1):"}),
    named_case{});

TEST_F(ReportTest, BadRequestShowsTheCallersOwnTextAndCode) {
  host.push_key('x');
  report_bad_request<report::SET_FIE>("VAR=7", report::Z3);
  EXPECT_EQ(row(0), padded("Bad CZOR(Z3):VAR=7"));
  EXPECT_EQ(row(1), padded(PRESS_ANY_KEY));
}

TEST_F(ReportTest, BadRequestTakesItsTextFromTheWorkBuffer) {
  // Callers may hand over the work buffer itself, which the report reuses.
  std::snprintf(work_buffer, sizeof work_buffer, "%s", "a text longer than eighteen");
  host.push_key('x');
  report_bad_request<report::DICOUNT>(work_buffer, report::D2);
  // The first 18 characters end exactly after "than". They survive only if the report takes the
  // text out of the buffer before building its own output there.
  EXPECT_EQ(row(0), padded("Bad CZOR(D2):a text longer than"));
}

TEST_F(ReportTest, AppendReportLeavesTheRestOfBothRowsStanding) {
  host.push_key('x');
  report_append_too_long("15DICOUNT S 01 02 03");
  // The heading fills columns 0 to 19 and column 20 keeps its painted letter. The first 12
  // characters of the block take columns 21 to 32, so the painted row resumes at 33.
  EXPECT_EQ(row(0), "ZOR append too long:" + painted0.substr(20, 1) + "15DICOUNT S " +
                        painted0.substr(33));
  EXPECT_EQ(row(1), PRESS_ANY_KEY + painted1.substr(32));
}

TEST_F(ReportTest, AppendReportShowsAShortBlockWhole) {
  host.push_key('x');
  report_append_too_long("05TM_DA");
  // Seven characters end at column 27, and nothing is blanked up to the 12-character limit.
  EXPECT_EQ(row(0), "ZOR append too long:" + painted0.substr(20, 1) + "05TM_DA" +
                        painted0.substr(28));
}

class ReportKey : public ReportTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(ReportKey, AnyKeyEndsTheWaitAndIsConsumed) {
  host.push_key(GetParam());
  host.push_key('z');
  report_bad_request<report::ANY>("x", report::M1);
  // These counts must come before the ReadKey below, which is itself logged as a key read. A key
  // that is already queued is found by the first poll, so there is no wait.
  EXPECT_EQ(host.count(ZOR_READ_KEY), 1);
  EXPECT_EQ(host.count(ZOR_WAIT_EVENT), 0);
  // Only the first key was taken.
  uint16_t next = 0;
  EXPECT_EQ(zor::ReadKey(&next), ZOR_OK);
  EXPECT_EQ(next, 'z');
}

INSTANTIATE_TEST_SUITE_P(Keys, ReportKey,
                         ::testing::Values(uint16_t{'A'}, uint16_t{ZOR_KEY_ENTER},
                                           uint16_t{ZOR_KEY_CANCEL}, uint16_t{ZOR_KEY_HELP},
                                           uint16_t{0x011B}),
                         [](const auto& test_case) {
                           char name[16];
                           // At most 5 characters, 4 hex digits and the terminator, so 16 bytes
                           // are enough; 'A' gives Key0x41.
                           std::snprintf(name, sizeof name, "Key0x%X", test_case.param);
                           return std::string(name);
                         });

TEST_F(ReportTest, WaitsWithZeroBetweenPollsUntilAKeyArrives) {
  host.schedule(host.now_ms() + 5, [](zor::host::Host& h) { h.push_key('k'); });
  report_append_too_long("05TM_DA");

  // Poll, wait 0, poll, ... until the key; only that last poll finds one.
  std::vector<const zor::host::service_call*> waits;
  for (const auto& call : host.calls()) {
    if (call.number == ZOR_READ_KEY || call.number == ZOR_WAIT_EVENT) waits.push_back(&call);
  }
  // Three entries are the least that show a wait: a poll without a key, a wait, and the poll that
  // finds it.
  ASSERT_GE(waits.size(), 3u);
  for (std::size_t i = 0; i < waits.size(); ++i) {
    // Even positions are polls and odd ones waits. Only the last poll may succeed, which is why
    // the total must be odd.
    if (i % 2 == 0) {
      EXPECT_EQ(waits[i]->number, ZOR_READ_KEY) << i;
      EXPECT_EQ(waits[i]->result, i + 1 == waits.size() ? ZOR_OK : ZOR_NO_KEY) << i;
    } else {
      EXPECT_EQ(waits[i]->number, ZOR_WAIT_EVENT) << i;
      EXPECT_EQ(waits[i]->arg[0], 0u) << i;
    }
  }
  EXPECT_EQ(waits.size() % 2, 1u);
  EXPECT_FALSE(host.key_waiting());
}

}  // namespace
}  // namespace zor::test
