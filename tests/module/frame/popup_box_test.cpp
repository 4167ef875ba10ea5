/*
 * Exercises popup_box through the module fixture's host, judging it by screen cells, returned
 * values and counts of host services. Tests start on a painted screen with an empty call list,
 * open a box, then act on it and compare the screen with an earlier snapshot. Box state lives in
 * the module between calls, so the order of actions matters: how many rows a remove restores
 * depends on the line count still open. A box of n text lines covers rows 1 to n + 2 and columns 2
 * to 25.
 */
#include "frame/popup_box.h"

#include <string>
#include <vector>

#include "screen_snapshot.h"
#include "support/module_fixture.h"
#include "support/named_case.h"

namespace zor::test {
namespace {

constexpr char BORDER[] = "+----------------------+";
constexpr char TEXT_LINE[] = "|                      |";

class PopupBoxTest : public ModuleTest {
 protected:
  // Painting goes through the host services too, so the call list is emptied before a test counts
  // anything. The painted rows are kept so that cells outside the box can be compared later.
  PopupBoxTest() {
    paint_screen();
    host.clear_calls();
    for (int r = 0; r < zor::host::SCREEN_ROWS; ++r) painted.push_back(row(r));
  }

  uint16_t open(uint16_t lines, uint8_t attribute = 0) {
    return popup_box('C', attribute, lines, &out_lines, &out_width, &out_row, &out_col);
  }
  uint16_t remove() {
    return popup_box('R', 0, 0, &out_lines, &out_width, &out_row, &out_col);
  }
  std::string box_cells(int r) const { return row(r).substr(2, 24); }

  std::vector<std::string> painted;
  // 99 differs from the values expected later, so an output that popup_box leaves unwritten fails
  // its check.
  uint16_t out_lines = 99;
  uint16_t out_width = 99;
  uint8_t out_row = 99;
  uint8_t out_col = 99;
};

struct open_case {
  uint16_t lines;
  uint16_t drawn;
};

void PrintTo(const open_case& c, std::ostream* os) { *os << c.lines << " lines"; }

class PopupBoxOpen : public PopupBoxTest, public ::testing::WithParamInterface<open_case> {};

TEST_P(PopupBoxOpen, DrawsTheFrameAndPutsBackEveryCellOnRemove) {
  const open_case& c = GetParam();
  const screen_snapshot before = snapshot(host);

  EXPECT_EQ(open(c.lines, 1), 2);
  EXPECT_EQ(out_lines, c.drawn);
  EXPECT_EQ(out_width, 22);
  EXPECT_EQ(out_row, 2);
  EXPECT_EQ(out_col, 3);
  EXPECT_EQ(popup_open_lines(), c.drawn);

  EXPECT_EQ(box_cells(1), BORDER);
  // Zero lines skip this loop and put the borders on rows 1 and 2; 16 lines fill rows 2 to 17,
  // with the lower border on row 18.
  for (int r = 2; r <= c.drawn + 1; ++r) EXPECT_EQ(box_cells(r), TEXT_LINE) << "row " << r;
  EXPECT_EQ(box_cells(c.drawn + 2), BORDER);
  // Odd columns were painted with attribute 1 already, so it is the even ones that prove the box
  // set it.
  for (int col = 2; col <= 25; ++col) EXPECT_EQ(host.at(1, col).attribute, 1) << "col " << col;
  // Nothing beside, above or below the box is touched.
  EXPECT_EQ(row(0), painted[0]);
  EXPECT_EQ(row(c.drawn + 3), painted[std::size_t(c.drawn + 3)]);
  for (int r = 1; r <= c.drawn + 2; ++r) {
    EXPECT_EQ(row(r).substr(0, 2), painted[std::size_t(r)].substr(0, 2)) << "row " << r;
    EXPECT_EQ(row(r).substr(26), painted[std::size_t(r)].substr(26)) << "row " << r;
  }
  // One service call per row, borders included: a 3-line box saves, writes and later restores 5
  // rows.
  EXPECT_EQ(host.count(ZOR_SAVE_SCREEN), c.drawn + 2);
  EXPECT_EQ(host.count(ZOR_WRITE_TEXT_ATTR), c.drawn + 2);

  // Text written into the box goes away with it.
  zor::WriteText("inside the box", 14, out_row, out_col);
  EXPECT_EQ(remove(), 0);
  EXPECT_EQ(snapshot(host), before);
  EXPECT_EQ(host.count(ZOR_RESTORE_SCREEN), c.drawn + 2);
  EXPECT_EQ(popup_open_lines(), 0);
  EXPECT_EQ(out_lines, 0);
  EXPECT_EQ(out_width, 0);
  EXPECT_EQ(out_row, 0);
  EXPECT_EQ(out_col, 0);
}

// Requests above 16 lines are cut to 16. 65535 also catches 16-bit arithmetic done before the
// limit, where 65535 + 2 would wrap to 1.
INSTANTIATE_TEST_SUITE_P(LineCounts, PopupBoxOpen,
                         ::testing::Values(open_case{0, 0}, open_case{1, 1}, open_case{3, 3},
                                           open_case{16, 16}, open_case{17, 16},
                                           open_case{20, 16}, open_case{65535, 16}),
                         [](const auto& test_case) { return std::to_string(test_case.param.lines) + "Lines"; });

TEST_F(PopupBoxTest, RemoveWithNoBoxOpenPutsBackTheBorderRowsAsLastSaved) {
  const screen_snapshot before = snapshot(host);
  open(3);
  remove();
  ASSERT_EQ(snapshot(host), before);

  // These texts start at column 0, outside the box, so the "ch" in columns 0 and 1 must survive
  // the restore.
  zor::WriteText("changed row one", 15, 1, 0);
  zor::WriteText("changed row two", 15, 2, 0);
  zor::WriteText("changed row three", 17, 3, 0);
  const std::string row_three = row(3);
  remove();

  // Columns 2 to 25 of rows 1 and 2 come back from the save area; row 3,
  // which belonged to the closed box, is left alone.
  const screen_snapshot after = snapshot(host);
  for (std::size_t r = 1; r <= 2; ++r) {
    for (std::size_t col = 2; col <= 25; ++col) {
      // Snapshots are stored row by row, 40 cells each: row 2, column 25 is index 105.
      EXPECT_EQ(after.characters[r * 40 + col], before.characters[r * 40 + col]);
      EXPECT_EQ(after.attributes[r * 40 + col], before.attributes[r * 40 + col]);
    }
  }
  EXPECT_EQ(row(1).substr(0, 2), "ch");
  EXPECT_EQ(row(3), row_three);
}

struct action_case {
  const char* name;
  char action;
  uint16_t result;
  uint16_t open_after;  // lines still open after the action on a 3-line box
};

void PrintTo(const action_case& c, std::ostream* os) { *os << c.name; }

class PopupBoxAction : public PopupBoxTest, public ::testing::WithParamInterface<action_case> {};

TEST_P(PopupBoxAction, ForgetAndUnknownActionsLeaveTheScreen) {
  const action_case& c = GetParam();
  open(3);
  const screen_snapshot with_box = snapshot(host);
  host.clear_calls();

  // The 5 lines passed here must be ignored: the open count either stays 3 or falls to 0.
  EXPECT_EQ(popup_box(c.action, 0, 5, &out_lines, &out_width, &out_row, &out_col), c.result);
  EXPECT_EQ(popup_open_lines(), c.open_after);
  EXPECT_EQ(snapshot(host), with_box);
  EXPECT_TRUE(host.calls().empty());
}

// The result is the action byte itself, widened without a sign: '\xC8' must give 200, not the
// 65480 that a signed char would extend to.
INSTANTIATE_TEST_SUITE_P(
    Actions, PopupBoxAction,
    ::testing::Values(action_case{"ForgetUpperCase", 'X', 88, 0},
                      action_case{"ForgetLowerCase", 'x', 120, 0},
                      action_case{"UnknownLetter", 'Q', 'Q', 3},
                      action_case{"ZeroByte", '\0', 0, 3},
                      // A byte above 127 comes back as that byte.
                      action_case{"ByteAboveAscii", '\xC8', 0xC8, 3}),
    named_case{});

TEST_F(PopupBoxTest, LowerCaseActionsOpenAndRemove) {
  const screen_snapshot before = snapshot(host);
  EXPECT_EQ(popup_box('c', 0, 2, &out_lines, &out_width, &out_row, &out_col), 2);
  EXPECT_EQ(box_cells(4), BORDER);
  EXPECT_EQ(popup_box('r', 0, 0, &out_lines, &out_width, &out_row, &out_col), 0);
  EXPECT_EQ(snapshot(host), before);
}

TEST_F(PopupBoxTest, AfterForgetRemoveRestoresOnlyTheTwoBorderRows) {
  const screen_snapshot before = snapshot(host);
  open(5);
  // Forgetting drops the open line count but leaves the drawn cells, and has to work with null for
  // all four outputs.
  popup_box('X', 0, 0, nullptr, nullptr, nullptr, nullptr);
  host.clear_calls();
  remove();
  // With 0 lines open a remove restores 0 + 2 rows, so rows 3 to 7 of the 5-line box stay on the
  // screen.
  EXPECT_EQ(host.count(ZOR_RESTORE_SCREEN), 2);
  EXPECT_EQ(box_cells(3), TEXT_LINE);
  EXPECT_EQ(box_cells(7), BORDER);
  EXPECT_NE(snapshot(host), before);
}

}  // namespace
}  // namespace zor::test
