#include "panel/input/help_display.h"

#include "frame/delay.h"
#include "frame/host_services.h"
#include "frame/popup_box.h"
#include "frame/reports.h"
#include "panel/definition/field_table.h"
#include "panel/definition/lookup.h"

namespace zor {

namespace {

constexpr int16_t PROMPT_RECORD = static_cast<int16_t>(message::prompt);
constexpr int MAX_LINES = POPUP_MAX_LINES;
constexpr int RECORD_TEXT_OFFSET = 5;  // four digits and one separator

// When the help file has no prompt record the operator still has to know
// that the box waits for Enter, so the prompt line says so itself.
constexpr char BUILT_IN_PROMPT[] = "Press ENTER";

struct help_geometry {
  uint8_t top;
  uint8_t left;
  uint16_t width;
};

help_geometry geometry_of(uint8_t style) {
  if (style == HELP_FULL_SCREEN) return {0, 0, 40};
  return {2, 3, 22};
}

// At most the line width of `text`, emphasised, at the left column of `row`.
void write_line(const char* text, const help_geometry& g, uint8_t row) {
  uint16_t length = 0;
  while (length < g.width && text[length] != '\0') ++length;
  WriteTextAttr(text, length, row, g.left, 1);
}

// The record's text after its number and separator; a record of its number
// alone shows as one blank.
const char* record_text(const char* record) {
  for (int i = 0; i < RECORD_TEXT_OFFSET; ++i) {
    if (record[i] == '\0') return " ";
  }
  const char* text = record + RECORD_TEXT_OFFSET;
  return text[0] == '\0' ? " " : text;
}

void signal_pair() {
  SetSignal(0, 5);
  EmitSignal(0, 0, 2);
}

void close_box() {
  uint16_t lines = 0, width = 0;
  uint8_t row = 0, col = 0;
  popup_box(POPUP_REMOVE, 0, 0, &lines, &width, &row, &col);
  SetCursorShape(4);
}

// Style 1: keys typed before the box appeared do not close it; then only
// Enter (or a stop from the host) does.
void wait_for_enter() {
  uint16_t key = 0;
  while (ReadKey(&key) == ZOR_OK) {
    if (key == ZOR_KEY_ENTER) break;
    if (YieldToHost(0) != 0) break;
  }
  if (YieldToHost(0) != 0) return;
  for (;;) {
    WaitEvent(0);
    if (ReadKey(&key) == ZOR_OK && key == ZOR_KEY_ENTER) return;
    if (YieldToHost(0) != 0) return;
  }
}

}  // namespace

void show_help(int16_t first, int16_t last, uint8_t style) {
  SetCursorShape(0);
  const help_geometry g = geometry_of(style);
  const bool wait_enter = style == HELP_WAIT_ENTER;

  // Record numbers run 1..9999; numbers outside that range have no record,
  // and the loop counter is wider than the arguments so last = 32767 ends.
  // The count is capped at 16 below, so the search stops at the 16th found.
  int16_t kept[MAX_LINES];
  int found = 0;
  const int from = first < FIRST_RECORD ? FIRST_RECORD : first;
  const int to = last > LAST_RECORD ? LAST_RECORD : last;
  for (int n = from; n <= to && found < MAX_LINES; ++n) {
    if (find_numbered_record(panel.help_file, static_cast<int16_t>(n)) != nullptr) {
      kept[found++] = static_cast<int16_t>(n);
    }
  }

  int count = found;
  int limit = MAX_LINES;
  if (wait_enter) {
    ++count;
    limit = MAX_LINES - 1;
  }
  if (count > limit) count = limit;

  if (style == HELP_FULL_SCREEN) {
    ClearScreen();
  } else {
    uint16_t lines = 0, width = 0;
    uint8_t row = 0, col = 0;
    popup_box(POPUP_OPEN, 1, static_cast<uint16_t>(count), &lines, &width, &row, &col);
  }

  const int record_lines = wait_enter ? count - 1 : count;
  for (int j = 0; j < record_lines; ++j) {
    const char* record = find_numbered_record(panel.help_file, kept[j]);
    if (record != nullptr) write_line(record_text(record), g, static_cast<uint8_t>(g.top + j));
  }

  if (wait_enter) {
    const uint8_t prompt_row = static_cast<uint8_t>(g.top + record_lines);
    const char* prompt = find_numbered_record(panel.help_file, PROMPT_RECORD);
    if (prompt != nullptr) {
      write_line(record_text(prompt), g, prompt_row);
    } else {
      report_bad_request<report::HELP_TEXTS>("HELP.VAL NOT FOUND", report::Y2);
      write_line(BUILT_IN_PROMPT, g, prompt_row);
    }
  }

  if (style != HELP_FULL_SCREEN) {
    signal_pair();
    if (style != HELP_LEAVE_OPEN) {
      delay_with_cancel(25);
      signal_pair();
    }
  }

  switch (style) {
    case HELP_LEAVE_OPEN:
    case HELP_FULL_SCREEN:
      return;
    case HELP_WAIT_ENTER:
      wait_for_enter();
      break;
    default:
      // HELP_TIMED; a style no caller uses behaves like it, so the box
      // never stays on the screen unasked.
      delay_with_cancel(150);
      break;
  }
  close_box();
}

void show_message(message record, uint8_t style) {
  const auto number = static_cast<int16_t>(record);
  show_help(number, number, style);
}

}  // namespace zor
