// POPUPWN through zor_entry: the frame it draws, what remove puts back, and
// the checks in their order.
#include <string>
#include <vector>

#include "utility_test.h"

namespace zor::test {
namespace {

// Action at 10, line count at 16 to 17, attribute letter at 24 (length 23).
std::string popupwn(const std::string& action, const std::string& lines = "",
                    const std::string& attribute = "", int length = 23) {
  // The attribute letter at 24 is offset 22 in the text, so 23 is the shortest length that carries
  // it; a length of 22 cuts it off.
  return fields("POPUPWN", {{10, action}, {16, lines}, {24, attribute}}, length);
}

const std::string BORDER = "+----------------------+";
const std::string TEXT_LINE = "|                      |";
// Rows are 40 columns wide: 2 blanks, the 24 of the box and 14 blanks.
const std::string BLANK_ROW(40, ' ');

class Popupwn : public UtilityTest {
 protected:
  // Rows 1 and on as they stand, to compare the screen before and after.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    // Row 0 is left out because reports are written there and the box starts on row 1.
    for (int r = 1; r < zor::host::SCREEN_ROWS; ++r) out.push_back(row(r));
    return out;
  }

  // Something to cover: a report leaves "Press any key to continue" on row 1.
  void fill_row1() {
    // The key must be queued first, since the report waits for one before the command returns.
    host.push_key('x');
    command("NOTHING");
    ASSERT_EQ(row(1).substr(0, 25), "Press any key to continue");
  }
};

TEST_F(Popupwn, DrawsAFrameOfEmptyLines) {
  struct box_case {
    const char* lines;
    const char* attribute_letter;
    int rows;
    uint8_t attribute;
  };
  const std::vector<box_case> cases = {
      {"03", "N", 3, 0}, {" 3", "n", 3, 0}, {"3 ", " ", 3, 1},
      {"01", "E", 1, 1}, {"16", "N", 16, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lines) + "/" + c.attribute_letter);
    host.clear_screen();
    EXPECT_EQ(command(popupwn("C", c.lines, c.attribute_letter)), 0);
    EXPECT_EQ(reported_code(), "");
    // The two borders add to the text lines: 3 lines fill rows 1 to 5 with the borders on 1 and 5,
    // and the largest box, 16 lines, ends on row 18.
    const int bottom = c.rows + 2;
    for (int r = 0; r < zor::host::SCREEN_ROWS; ++r) {
      SCOPED_TRACE(r);
      const std::string text = row(r);
      if (r < 1 || r > bottom) {
        EXPECT_EQ(text, BLANK_ROW);
        continue;
      }
      EXPECT_EQ(text.substr(2, 24), r == 1 || r == bottom ? BORDER : TEXT_LINE);
      EXPECT_EQ(text.substr(0, 2), "  ");
      EXPECT_EQ(text.substr(26), std::string(14, ' '));
      for (int col = 2; col < 26; ++col) EXPECT_EQ(host.at(r, col).attribute, c.attribute);
    }
    command(popupwn("R"));
  }
}

TEST_F(Popupwn, RemovePutsBackTheScreenOnce) {
  fill_row1();
  const auto before = rows();
  command(popupwn("c", "03", "N"));
  // Without this, a create that drew nothing would let the comparison after the remove pass.
  EXPECT_NE(rows(), before);

  host.clear_calls();
  EXPECT_EQ(command(popupwn("R")), 0);
  EXPECT_EQ(rows(), before);
  // One call for each covered row: 3 text lines and 2 borders.
  EXPECT_EQ(host.count(ZOR_RESTORE_SCREEN), 5);

  host.clear_calls();
  EXPECT_EQ(command(popupwn("r")), 0);
  EXPECT_EQ(host.count(ZOR_RESTORE_SCREEN), 0) << "no box is open";
  EXPECT_EQ(host.count(ZOR_WRITE_TEXT), 0) << "nothing is reported";
}

TEST_F(Popupwn, ASecondBoxCoversTheFirst) {
  command(popupwn("C", "03", "N"));
  const auto first_box = rows();
  command(popupwn("C", "01", "N"));
  // The first box has its lower border on row 5 and a text line on row 3, so a border here can
  // only come from the second, one-line box.
  EXPECT_EQ(row(3).substr(2, 24), BORDER);
  command(popupwn("R"));
  EXPECT_EQ(rows(), first_box) << "the screen as it was just before the second box";
}

TEST_F(Popupwn, OtherActionsLeaveTheBoxAlone) {
  fill_row1();
  const auto before = rows();
  command(popupwn("C", "02", "N"));
  host.clear_calls();
  EXPECT_EQ(command(popupwn("X", "05", "N")), 0);
  // Counts cannot be negative, so a sum of 0 means that none of the four services was called.
  EXPECT_EQ(host.count(ZOR_SAVE_SCREEN) + host.count(ZOR_RESTORE_SCREEN) +
                host.count(ZOR_WRITE_TEXT_ATTR) + host.count(ZOR_WRITE_TEXT),
            0) << "neither the box nor a report";
  command(popupwn("R"));
  EXPECT_EQ(rows(), before) << "the box was still open";
}

TEST_F(Popupwn, AResetRequestForgetsTheBox) {
  command(popupwn("C", "02", "N"));
  // The reset drops the saved state but draws nothing, so the later remove finds no open box and
  // the frame stays.
  request(ZOR_REQUEST_RESET);
  host.clear_calls();
  command(popupwn("R"));
  EXPECT_EQ(host.count(ZOR_RESTORE_SCREEN), 0);
  EXPECT_EQ(row(1).substr(2, 24), BORDER) << "the screen is not put back";
}

TEST_F(Popupwn, ReportsTheFirstFailedCheck) {
  // A short request with 17 lines answers P2, not P3: the length is checked before the line count.
  const std::vector<bad_request> cases = {
      {"create with length 22", popupwn("C", "03", "N", 22), "P2"},
      {"create with length 22 and 17 lines", popupwn("C", "17", "N", 22), "P2"},
      {"create 0 lines", popupwn("C", "00", "N"), "P3"},
      {"create 17 lines", popupwn("C", "17", "N"), "P3"},
      {"create without a number", popupwn("C", "AB", "N"), "P3"},
      // The length digits say 8, yet the action letter stands at 10.
      {"remove with length 8", "POPUPWN R", "P4", "08"},
  };
  expect_refused(
      cases, [&] { host.clear_calls(); },
      [&] { EXPECT_EQ(host.count(ZOR_SAVE_SCREEN) + host.count(ZOR_RESTORE_SCREEN), 0); });
}

}  // namespace
}  // namespace zor::test
