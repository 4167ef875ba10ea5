/*
 * Drives the module's diagnostic request on the simulated host and checks what it leaves on the
 * screen, in the record of calls and in the key queue. The request loops until it reads Enter or
 * the host asks for a stop, so a test has to arrange one of these before it calls request(). Text
 * that shows only for a moment is caught while the request runs, by a row recorder or a service
 * hook.
 */
#include <string>
#include <vector>

#include "screen_snapshot.h"
#include "support/module_fixture.h"

namespace zor::test {
namespace {

using DiagnosticScreen = ModuleTest;

TEST_F(DiagnosticScreen, ShowsEveryKeyInHexadecimalUntilEnter) {
  host.set_time(2024, 2, 29, 13, 45, 7);
  for (uint16_t key : {uint16_t{0x011B}, uint16_t{'a'}, uint16_t{ZOR_KEY_CANCEL}, uint16_t{0xFFFF},
                       uint16_t{ZOR_KEY_ENTER}, uint16_t{'z'}}) {
    host.push_key(key);
  }
  std::vector<std::string> key_rows;
  {
    row_recorder top(host, 0);
    EXPECT_EQ(request(ZOR_REQUEST_DIAGNOSTIC), 0);
    key_rows = top.rows;
  }
  // Each key's line as written; a longer line before leaves its tail.
  const std::vector<std::string> expected = {
      "Key code = 0x11B  ", "Key code = 0x61  ", "Key code = 0x100  ",
      "Key code = 0xFFFF  ", "Key code = 0xD  ",
  };
  std::vector<std::string> shown;
  for (const auto& r : key_rows) {
    // The same row can be recorded several times, so equal neighbours count once. This works
    // because no two keys pushed in succession are the same.
    if (r.rfind("Key code", 0) == 0 && (shown.empty() || shown.back() != r)) shown.push_back(r);
  }
  ASSERT_EQ(shown.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The tail is left out of the comparison: the line for 0xD is three characters shorter than
    // the one for 0xFFFF, whose last F stays at column 16.
    EXPECT_EQ(shown[i].substr(0, expected[i].size()), expected[i]) << i;
  }
  // Enter ended it: the key after Enter is still waiting.
  uint16_t next = 0;
  EXPECT_EQ(zor::ReadKey(&next), ZOR_OK);
  EXPECT_EQ(next, 'z');
}

TEST_F(DiagnosticScreen, LeavesTheCursorTextsAndTheClock) {
  host.set_time(2024, 2, 29, 13, 45, 7);
  host.push_key(ZOR_KEY_ENTER);
  request(ZOR_REQUEST_DIAGNOSTIC);
  EXPECT_EQ(row(0).substr(0, 16), "Key code = 0xD  ");
  EXPECT_EQ(row(1).substr(0, 7), "134507 ");
  EXPECT_EQ(row(2).substr(0, 7), "240229 ");
  EXPECT_EQ(row(4), "Cursor @5,10                            ");
  EXPECT_EQ(row(5).substr(0, 11), "ABCDEFGHIJ ");
  EXPECT_EQ(host.cursor_row(), 5);
  EXPECT_EQ(host.cursor_col(), 10);
  EXPECT_EQ(host.cursor_shape(), 4);

  // Three pauses of 200 before the loop, then 0 in the loop.
  std::vector<uint32_t> yields;
  for (const auto& call : host.calls()) {
    if (call.number == ZOR_YIELD_TO_HOST) yields.push_back(call.arg[0]);
  }
  // Enter is already queued, so the loop runs once and gives a single 0.
  EXPECT_EQ(yields, (std::vector<uint32_t>{200, 200, 200, 0}));
}

TEST_F(DiagnosticScreen, CursorStepsShowBeforeTheLoop) {
  host.push_key(ZOR_KEY_ENTER);
  std::vector<std::string> seen;
  host.on_service = [&] {
    // The yields of 200 are the pauses between drawing steps, so this picks out the screen as the
    // operator sees it at each pause.
    if (host.calls().back().number == ZOR_YIELD_TO_HOST && host.calls().back().arg[0] == 200) {
      seen.push_back(host.row_text(4).substr(0, 30) + "|" + host.row_text(5).substr(0, 10) +
                     "|" + std::to_string(host.cursor_row()) + "," +
                     std::to_string(host.cursor_col()));
    }
  };
  request(ZOR_REQUEST_DIAGNOSTIC);
  // The hook refers to the local `seen`, and the host outlives this test body, so the hook must be
  // unset here.
  host.on_service = nullptr;
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Cursor @5,5                   |          |5,5",
                      "Cursor @5,5 after text written|ABCDEFGHIJ|5,5",
                      "Cursor @5,10                  |ABCDEFGHIJ|5,10",
                  }));
}

TEST_F(DiagnosticScreen, AStopRequestEndsItWithoutEnter) {
  // Only Enter ends it for the operator; a host that asks the module to stop
  // waiting gets the request back.
  host.push_key('a');
  host.request_stop();
  EXPECT_EQ(request(ZOR_REQUEST_DIAGNOSTIC), 0);
  // A single key read shows that the loop did not go round again after the stop.
  EXPECT_EQ(host.count(ZOR_READ_KEY), 1);
}

}  // namespace
}  // namespace zor::test
