/*
 * Runs show_help on the simulated host and checks which records appear, how they are cut, and what
 * each style leaves on the screen. The styles fall into boxes that close again after a pause or an
 * Enter, a box that stays open, and a full screen without a frame. A timed or waiting display has
 * cleaned up by the time it returns, so the fixture hooks the host's service callback and copies
 * the screen at the first signal. For the Enter style the key must be scheduled before the call,
 * since the call blocks until it comes.
 */
#include "panel/input/help_display.h"

#include <string>
#include <vector>

#include "frame/host_services.h"
#include "input_fixture.h"
#include "support/named_case.h"

namespace zor::test {
namespace {

// 24 columns: two corners and 22 dashes, the width of a text line inside the box.
constexpr char BORDER[] = "+----------------------+";

// Records 0100 to 0119 ("LINE 100" ...), then a record of its number alone
// and records longer than either line width.
std::vector<std::string> help_file_with_ranges(bool with_prompt = true) {
  std::vector<std::string> lines;
  for (const std::string& record : message_records()) {
    // Dropping record 16 gives a help file that is present but has no prompt, the case the
    // missing-prompt test needs.
    if (with_prompt || record.rfind("0016", 0) != 0) lines.push_back(record);
  }
  for (int n = 100; n < 120; ++n) lines.push_back('0' + std::to_string(n) + " LINE " + std::to_string(n));
  lines.push_back("0200 FIRST");
  lines.push_back("0201");
  lines.push_back("0202 THIRD");
  lines.push_back("0203 ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij");
  return lines;
}

class HelpDisplayStyleTest : public FieldInputTest {
 protected:
  HelpDisplayStyleTest() { write_file("HELP.VAL", help_file_with_ranges()); }

  // The screen rows as they stood at the display's first signal (the box is
  // complete then), or, for a display that does not signal, on return.
  std::vector<std::string> show(int16_t first, int16_t last, uint8_t style) {
    std::vector<std::string> at_signal;
    auto recorder = host.on_service;
    host.on_service = [&, recorder](const zor::host::service_view& call) {
      // The earlier hook still runs, and runs first, so that the last entry in host.calls() is the
      // present call when the next line looks at it.
      recorder(call);
      if (at_signal.empty() && host.calls().back().number == ZOR_EMIT_SIGNAL) {
        for (int r = 0; r < zor::host::SCREEN_ROWS; ++r) at_signal.push_back(row(r));
      }
    };
    if (style == HELP_WAIT_ENTER) enter_at(host.now_ms() + 2000);
    show_help(first, last, style);
    // Putting the old hook back is required before returning, because the new one refers to
    // at_signal, which belongs to this function.
    host.on_service = recorder;
    if (at_signal.empty()) {
      for (int r = 0; r < zor::host::SCREEN_ROWS; ++r) at_signal.push_back(row(r));
    }
    return at_signal;
  }

  void enter_at(uint64_t ms) {
    host.schedule(ms, [](zor::host::Host& h) { h.push_key(ZOR_KEY_ENTER); });
  }
};

std::vector<std::string> numbered_lines(int from, int count) {
  std::vector<std::string> lines;
  for (int n = from; n < from + count; ++n) lines.push_back("LINE " + std::to_string(n));
  return lines;
}

std::vector<std::string> with_prompt(std::vector<std::string> lines) {
  lines.push_back("PRESS ENTER NOW");
  return lines;
}

struct range_case {
  const char* name;
  uint8_t style;
  int16_t first;
  int16_t last;
  std::vector<std::string> lines;  // every line shown, the prompt included
};

class HelpRange : public HelpDisplayStyleTest, public ::testing::WithParamInterface<range_case> {};

TEST_P(HelpRange, ShowsTheFirstRecordsFoundUpToTheStyleLimit) {
  const range_case& c = GetParam();
  const bool box = c.style != HELP_FULL_SCREEN;
  const std::size_t top = box ? 2 : 0;
  const std::size_t left = box ? 3 : 0;
  const std::size_t width = box ? 22 : 40;

  const std::vector<std::string> screen = show(c.first, c.last, c.style);

  for (std::size_t j = 0; j < c.lines.size(); ++j) {
    EXPECT_EQ(trimmed(screen[top + j].substr(left, width)), c.lines[j]) << "line " << j;
  }
  // The row after the last line. In a box the bottom border must stand there, so the box is as
  // high as its text: 16 lines fill rows 2 to 17 and the border is on 18, while an empty range
  // puts it on 2.
  const std::size_t after = top + c.lines.size();
  if (box) {
    EXPECT_EQ(screen[1].substr(2, 24), BORDER);
    EXPECT_EQ(screen[after].substr(2, 24), BORDER) << "bottom border";
  } else {
    EXPECT_EQ(trimmed(screen[after]), "");
    EXPECT_EQ(screen[0].substr(0, 4), "LINE");  // no frame at the edge
  }
}

// Twenty records are asked for, and 16 are shown, or 14 plus the prompt when the style waits for
// Enter. Numbers that are not in the file do not count against the limit: 117 to 200 gives three
// lines and then FIRST, with 120 to 199 passed over. With first above last there are no records,
// but the box is still drawn.
INSTANTIATE_TEST_SUITE_P(
    Styles, HelpRange,
    ::testing::Values(
        range_case{"Timed20", HELP_TIMED, 100, 119, numbered_lines(100, 16)},
        range_case{"LeaveOpen20", HELP_LEAVE_OPEN, 100, 119, numbered_lines(100, 16)},
        range_case{"WaitEnter20", HELP_WAIT_ENTER, 100, 119, with_prompt(numbered_lines(100, 14))},
        range_case{"FullScreen20", HELP_FULL_SCREEN, 100, 119, numbered_lines(100, 16)},
        range_case{"GapsSkipped", HELP_LEAVE_OPEN, 117, 200, {"LINE 117", "LINE 118", "LINE 119", "FIRST"}},
        range_case{"TimedReversed", HELP_TIMED, 119, 100, {}},
        range_case{"WaitEnterReversed", HELP_WAIT_ENTER, 119, 100, with_prompt({})},
        range_case{"WaitEnterOne", HELP_WAIT_ENTER, 105, 105, with_prompt({"LINE 105"})}),
    named_case{});

struct width_case {
  const char* name;
  uint8_t style;
  std::size_t top;
  std::size_t left;
  std::size_t width;
};

class HelpLineWidth : public HelpDisplayStyleTest, public ::testing::WithParamInterface<width_case> {};

TEST_P(HelpLineWidth, CutsLongRecordsAndShowsABareNumberAsABlankLine) {
  const width_case& c = GetParam();
  const std::vector<std::string> screen = show(200, 203, c.style);
  const std::string long_text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij";

  EXPECT_EQ(trimmed(screen[c.top].substr(c.left, c.width)), "FIRST");
  // Record 201 exists but has no text, so it takes up a line; a number that is missing from the
  // file takes none.
  EXPECT_EQ(screen[c.top + 1].substr(c.left, c.width), std::string(c.width, ' '));
  EXPECT_EQ(trimmed(screen[c.top + 2].substr(c.left, c.width)), "THIRD");
  // The record is 46 characters long. A box keeps 22 of them, A to V, and the full screen 40, up
  // to the small d. The frame check below makes sure the text does not run into the border.
  EXPECT_EQ(screen[c.top + 3].substr(c.left, c.width), long_text.substr(0, c.width));
  if (c.style != HELP_FULL_SCREEN) {
    EXPECT_EQ(screen[c.top + 3][c.left + c.width], '|');
  }
  // Every line is emphasised.
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(host.at(static_cast<int>(c.top) + j, static_cast<int>(c.left)).attribute, 1)
        << "line " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, HelpLineWidth,
                         ::testing::Values(width_case{"Box", HELP_LEAVE_OPEN, 2, 3, 22},
                                           width_case{"FullScreen", HELP_FULL_SCREEN, 0, 0, 40}),
                         named_case{});

struct ending_case {
  const char* name;
  uint8_t style;
  int signals;
  bool box_left_open;
  int cursor_shape;
};

class HelpEnding : public HelpDisplayStyleTest, public ::testing::WithParamInterface<ending_case> {};

TEST_P(HelpEnding, SignalsAndLeavesTheScreenByStyle) {
  const ending_case& c = GetParam();
  // Two lines give a box on rows 1 to 4 from column 2, so this text lies beneath it and must come
  // back when the box closes. ELSEWHERE on row 22 is outside the box and is lost just to the full
  // screen style, which clears.
  WriteText("UNDER THE BOX", 13, 3, 4);
  WriteText("ELSEWHERE", 9, 22, 0);
  host.clear_calls();

  show(100, 101, c.style);

  EXPECT_EQ(signals(), c.signals);
  for (const auto& call : host.calls()) {
    if (call.number == ZOR_EMIT_SIGNAL) {
      EXPECT_EQ(call.arg[0], 0u);
      EXPECT_EQ(call.arg[1], 0u);
      EXPECT_EQ(call.arg[2], 2u);
    }
  }
  EXPECT_EQ(host.count(ZOR_SET_SIGNAL), c.signals);
  EXPECT_EQ(host.cursor_shape(), c.cursor_shape);
  if (c.style == HELP_FULL_SCREEN) {
    EXPECT_EQ(host.count(ZOR_CLEAR_SCREEN), 1);
    EXPECT_EQ(trimmed(row(22)), "");
    EXPECT_EQ(trimmed(row(0)), "LINE 100");
  } else if (c.box_left_open) {
    EXPECT_EQ(row(1).substr(2, 24), BORDER);
    EXPECT_EQ(trimmed(row(2).substr(3, 22)), "LINE 100");
  } else {
    EXPECT_EQ(trimmed(row(1)), "");
    EXPECT_EQ(row(3).substr(4, 13), "UNDER THE BOX");
  }
  if (c.style != HELP_FULL_SCREEN) {
    EXPECT_EQ(row(22).substr(0, 9), "ELSEWHERE");
  }
}

// The two styles that close their box signal twice and return with cursor shape 4. The open box
// signals once and, like the full screen, returns with shape 0, so the cursor shape is left to the
// caller.
INSTANTIATE_TEST_SUITE_P(
    Styles, HelpEnding,
    ::testing::Values(ending_case{"Timed", HELP_TIMED, 2, false, 4},
                      ending_case{"WaitEnter", HELP_WAIT_ENTER, 2, false, 4},
                      ending_case{"LeaveOpen", HELP_LEAVE_OPEN, 1, true, 0},
                      ending_case{"FullScreen", HELP_FULL_SCREEN, 0, false, 0}),
    named_case{});

TEST_F(HelpDisplayStyleTest, TimedBoxStaysForItsPauseThenCloses) {
  const uint64_t start = host.now_ms();
  std::string during;
  // At 800 ms the box must still be up, since the display lasts 1,160 ms in all.
  host.schedule(start + 800, [&](zor::host::Host& h) { during = h.row_text(2); });
  show_help(100, 100, HELP_TIMED);
  EXPECT_EQ(trimmed(during.substr(3, 22)), "LINE 100");
  // A signal pause of 8 steps and a pause of 50, 20 ms each.
  EXPECT_EQ(host.now_ms() - start, 58u * 20u);
}

// Style 1 waits for an Enter typed after the box appeared: keys typed ahead,
// an Enter among them, and other keys later do not close it.
TEST_F(HelpDisplayStyleTest, WaitEnterIgnoresTypedAheadEnterAndOtherKeys) {
  // These two keys are waiting before the call. If the Enter counted, the box would close at once
  // and the samples at 1, 2 and 3 seconds would find no border.
  host.push_text("A");
  host.push_key(ZOR_KEY_ENTER);
  const uint64_t start = host.now_ms();
  std::vector<std::string> box_top;
  for (uint64_t t : {1000u, 2000u, 3000u}) {
    host.schedule(start + t, [&box_top](zor::host::Host& h) {
      box_top.push_back(h.row_text(1).substr(2, 24));
      h.push_text("x");
      h.push_key(ZOR_KEY_CANCEL);
    });
  }
  host.schedule(start + 4000, [](zor::host::Host& h) { h.push_key(ZOR_KEY_ENTER); });

  show_help(100, 100, HELP_WAIT_ENTER);

  EXPECT_GE(host.now_ms() - start, 4000u);
  EXPECT_EQ(box_top, (std::vector<std::string>(3, BORDER)));
  EXPECT_EQ(trimmed(row(1)), "");
  EXPECT_FALSE(host.key_waiting());
}

TEST_F(HelpDisplayStyleTest, StopFromTheHostEndsTheEnterWait) {
  const uint64_t start = host.now_ms();
  host.schedule(start + 1500, [](zor::host::Host& h) { h.request_stop(); });
  show_help(100, 100, HELP_WAIT_ENTER);
  EXPECT_GE(host.now_ms() - start, 1500u);
  EXPECT_LT(host.now_ms() - start, 2000u);
  EXPECT_EQ(trimmed(row(1)), "");
  EXPECT_EQ(host.cursor_shape(), 4);
}

struct missing_prompt_case {
  const char* name;
  std::vector<std::string> file;  // empty: no help file at all
  std::vector<std::string> lines;
};

class HelpMissingPrompt : public HelpDisplayStyleTest,
                          public ::testing::WithParamInterface<missing_prompt_case> {};

// Without record 16 the operator is told the help file is incomplete, then
// the box still waits for Enter, saying so on its last line.
TEST_P(HelpMissingPrompt, ReportsY2ThenWaitsForEnter) {
  const missing_prompt_case& c = GetParam();
  std::filesystem::remove(data_folder() / "HELP.VAL");
  if (!c.file.empty()) write_file("HELP.VAL", c.file);
  const uint64_t start = host.now_ms();
  std::vector<std::string> during;
  host.schedule(start + 1000, [](zor::host::Host& h) { h.push_text("k"); });  // ends the report
  // Taken after the k at 1,000 and before the Enter at 3,000, when the box is waiting. Six rows
  // cover the largest case: the report on 0, the top border on 1, three lines and the bottom
  // border on 5.
  host.schedule(start + 2000, [&during](zor::host::Host& h) {
    for (int r = 0; r < 6; ++r) during.push_back(h.row_text(r));
  });
  host.schedule(start + 3000, [](zor::host::Host& h) { h.push_key(ZOR_KEY_ENTER); });

  show_help(100, 101, HELP_WAIT_ENTER);

  EXPECT_GE(host.now_ms() - start, 3000u);
  ASSERT_EQ(during.size(), 6u);
  // The same report appears whether the whole file or just record 16 is missing.
  EXPECT_EQ(trimmed(during[0]), "Bad CZOR(Y2):HELP.VAL NOT FOUND");
  for (std::size_t j = 0; j < c.lines.size(); ++j) {
    EXPECT_EQ(trimmed(during[2 + j].substr(3, 22)), c.lines[j]) << "line " << j;
  }
  EXPECT_EQ(during[2 + c.lines.size()].substr(2, 24), BORDER);
  // The box is gone again; the report's own rows stay as reports leave them.
  EXPECT_EQ(row(2).substr(2, 24), std::string(24, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Files, HelpMissingPrompt,
    ::testing::Values(missing_prompt_case{"NoRecord16", help_file_with_ranges(false),
                                          {"LINE 100", "LINE 101", "Press ENTER"}},
                      missing_prompt_case{"NoHelpFile", {}, {"Press ENTER"}}),
    named_case{});

}  // namespace
}  // namespace zor::test
