#include "panel/input/field_editor.h"

#include "frame/clock.h"
#include "frame/dispatch.h"
#include "frame/host_services.h"
#include "panel/definition/field_dump.h"
#include "panel/definition/field_table.h"
#include "panel/input/help_display.h"
#include "panel/input/input_message.h"

namespace zor {

char edit_buffer[EDIT_BUFFER_SIZE];
int16_t edit_cursor;

namespace {

// The text is kept below the end of the buffer even if a field's length were
// larger than documented: the "0" before a first separator and a template's
// separator step may each add one position past the cursor.
constexpr int16_t CURSOR_LIMIT = EDIT_BUFFER_SIZE - 3;

// State of one visit of a field.
struct field_visit {
  const field* f;
  uint8_t type;        // the field's input type, AINUM edited as NUM
  uint16_t lower;      // exclusive bounds of the accepted characters
  uint16_t upper;
  int16_t text_length;
  bool has_separator;  // the numeric text holds "." or ","
  int16_t timeout;
  uint32_t start_time;
  int32_t elapsed;
};

field_visit visit;

bool numeric() { return visit.type == INPUT_NUM; }

bool template_field() {
  return visit.type == INPUT_DATE_AMER || visit.type == INPUT_DATE_EURO ||
         visit.type == INPUT_TIME_STD;
}

// Past the end of the text the buffer still holds the rest of the text this
// visit started from (start() zeroes what lies beyond it), so a field that
// EDIT=N cleared steps over the separators of its template while it is typed
// again.
bool separator_at(int16_t position) {
  return edit_buffer[position] == '-' || edit_buffer[position] == ':';
}

bool decimal_at(int16_t position) {
  return position < visit.text_length &&
         (edit_buffer[position] == '.' || edit_buffer[position] == ',');
}

int16_t lowest_cursor() { return numeric() ? 1 : 0; }

bool exit_key(uint16_t key) {
  return key == ZOR_KEY_ENTER || key == ZOR_KEY_PREV_FIELD || key == ZOR_KEY_OK || key == ZOR_KEY_NEXT_FIELD;
}

bool accepted_character(uint16_t key) {
  if (key <= visit.lower || key >= visit.upper) return false;
  return !(numeric() && key == '/');
}

uint16_t upper_case(uint16_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<uint16_t>(key - 32) : key;
}

void place_cursor() {
  SetCursor(visit.f->row, static_cast<uint8_t>(visit.f->col + edit_cursor));
}

void restart_clock() { visit.start_time = clock_seconds(); }

// The text from the field start; a PASSWORD field shows one "*" a character.
void draw_text() {
  edit_buffer[visit.text_length] = '\0';
  if (visit.type == INPUT_PASSWORD) {
    WriteRepeated(visit.f->row, visit.f->col, '*', static_cast<uint16_t>(visit.text_length));
  } else {
    WriteText(edit_buffer, static_cast<uint16_t>(visit.text_length), visit.f->row, visit.f->col);
  }
}

void fill_field() {
  WriteRepeated(visit.f->row, visit.f->col, '_', static_cast<uint16_t>(visit.f->length));
}

// Waits for the rest of the time-out (or once with 0 when none is set), then
// tells whether the entry has been idle longer than the time-out, showing
// record 11 when it has. A negative time-out (T= takes any number) waits 0,
// never a negative product turned into weeks of milliseconds, and ends the
// entry at the first check. The longest time-out, 32767 s, fits the 32-bit
// millisecond count.
bool timed_out() {
  if (visit.timeout == 0) {
    WaitEvent(0);
    return false;
  }
  int32_t remaining = visit.timeout - visit.elapsed;
  if (remaining < 0) remaining = 0;
  WaitEvent(static_cast<uint32_t>(remaining) * 1000u);
  // A clock set back counts as no time passed.
  const int32_t since = static_cast<int32_t>(clock_seconds() - visit.start_time);
  visit.elapsed = since < 0 ? 0 : since;
  if (visit.elapsed <= visit.timeout) return false;
  show_message(message::entry_timed_out, HELP_TIMED);
  return true;
}

void show_field_help() {
  show_help(visit.f->help_start, visit.f->help_end, HELP_WAIT_ENTER);
  restart_clock();
}

// Character entry in overwrite mode; the caller has checked that the key is
// an accepted character.
void enter_character(uint16_t key) {
  int16_t limit = visit.f->length < CURSOR_LIMIT ? visit.f->length : CURSOR_LIMIT;
  if (edit_cursor >= limit) return;
  const char c = static_cast<char>(upper_case(key));
  bool stored = false;
  if (numeric() && c == '-') {
    if (visit.f->is_signed == 1) edit_buffer[0] = edit_buffer[0] == '-' ? ' ' : '-';
  } else if (numeric() && (c == '.' || c == ',')) {
    if (!visit.has_separator && visit.f->precision != -1) {
      if (edit_cursor == 1) edit_buffer[edit_cursor++] = '0';
      edit_buffer[edit_cursor++] = c;
      visit.has_separator = true;
      stored = true;
    }
  } else if (numeric()) {
    if (decimal_at(edit_cursor)) visit.has_separator = false;
    edit_buffer[edit_cursor++] = c;
    stored = true;
  } else {
    edit_buffer[edit_cursor++] = c;
    if (template_field() && separator_at(edit_cursor)) ++edit_cursor;
    stored = true;
  }
  if (stored) {
    place_cursor();
    if (edit_cursor > visit.text_length) visit.text_length = edit_cursor;
  }
  draw_text();
}

void delete_before_cursor() {
  if (edit_cursor <= lowest_cursor()) return;
  if (decimal_at(edit_cursor - 1)) visit.has_separator = false;
  if (edit_cursor >= visit.text_length) {
    --edit_cursor;
    visit.text_length = edit_cursor;
  } else {
    for (int16_t i = edit_cursor; i <= visit.text_length; ++i) edit_buffer[i - 1] = edit_buffer[i];
    --edit_cursor;
    --visit.text_length;
  }
  fill_field();
  draw_text();
  place_cursor();
}

void move_left() {
  if (edit_cursor <= lowest_cursor()) return;
  --edit_cursor;
  if (template_field() && edit_cursor > lowest_cursor() && separator_at(edit_cursor)) {
    --edit_cursor;
  }
  place_cursor();
}

void move_right(bool step_over_separators) {
  if (edit_cursor >= visit.f->length || edit_cursor >= visit.text_length) return;
  ++edit_cursor;
  if (step_over_separators && template_field() && separator_at(edit_cursor)) ++edit_cursor;
  place_cursor();
}

// Drawing the field and taking the starting text.
void start(const char* text) {
  visit.has_separator = false;
  visit.type = visit.f->input_type == INPUT_AINUM ? uint8_t{INPUT_NUM} : visit.f->input_type;
  if (field_dump_switch == 1) dump_current_field();
  if (visit.type != INPUT_AI) {
    SetCursorShape(4);
    SetCursor(visit.f->row, visit.f->col);
  }
  const bool narrow = numeric() || template_field();
  visit.lower = narrow ? 43 : 31;
  visit.upper = narrow ? 58 : 123;

  // Messages that arrived before this visit are not for it.
  for (;;) {
    const bool pending = MessagePending();
    YieldToHost(0);
    if (!pending || !receive_message()) break;
  }
  restart_clock();
  visit.elapsed = 0;

  for (int16_t i = 0; i < visit.f->length; ++i) {
    WriteText("_", 1, visit.f->row, static_cast<uint8_t>(visit.f->col + i));
  }
  if (text[0] == '\0' && template_field()) {
    text = visit.type == INPUT_DATE_AMER   ? "MM-DD-YYYY"
           : visit.type == INPUT_DATE_EURO ? "DD-MM-YYYY"
                                          : "HH:MM:SS";
  }
  // A forward copy, so a text that is the edit buffer itself stays as it is.
  int16_t length = 0;
  while (length < EDIT_BUFFER_SIZE - 1 && text[length] != '\0') {
    edit_buffer[length] = text[length];
    ++length;
  }
  visit.text_length = length;
  // Nothing of an earlier visit's text stays behind the starting text.
  for (int16_t i = length; i < EDIT_BUFFER_SIZE; ++i) edit_buffer[i] = '\0';
  draw_text();
  edit_cursor = numeric() && length > 0 ? 1 : 0;
  place_cursor();
}

// The first key that edits ends the first-key phase: it clears a field that
// is not editable, gives a numeric field its sign position, then takes effect.
void end_first_key_phase(uint16_t key) {
  if (visit.f->editable != 1) {
    fill_field();
    edit_cursor = 0;
    visit.text_length = 0;
    place_cursor();
    if (numeric()) {
      edit_buffer[0] = ' ';
      edit_cursor = 1;
      visit.text_length = 1;
      place_cursor();
    }
  } else {
    if (numeric()) {
      if (visit.text_length > 0) {
        for (int16_t i = 0; i < visit.text_length; ++i) {
          if (decimal_at(i)) visit.has_separator = true;
        }
      } else {
        edit_buffer[0] = ' ';
        edit_cursor = 1;
        visit.text_length = 1;
      }
    }
    place_cursor();
  }
  if (accepted_character(key)) {
    enter_character(key);
  } else if (key == ZOR_KEY_RIGHT) {
    move_right(false);
  }
  draw_text();
}

enum class first_key_end { returned, editing };

// Keys until one starts editing; returns through `result` when the entry
// ends before that.
first_key_end first_key_phase(uint16_t& result) {
  for (;;) {
    uint16_t key = 0;
    if (ReadKey(&key) == ZOR_OK) {
      if (key == ZOR_KEY_HELP) {
        show_field_help();
      } else {
        restart_clock();
        visit.elapsed = 0;
        if (exit_key(key) || key == ZOR_KEY_CANCEL || key == ZOR_KEY_CLEAR) {
          result = key;
          return first_key_end::returned;
        }
        if (visit.type != INPUT_AI) {
          if (accepted_character(key) || key == ZOR_KEY_BACKSPACE || key == ZOR_KEY_LEFT ||
              key == ZOR_KEY_RIGHT) {
            end_first_key_phase(key);
            return first_key_end::editing;
          }
          show_message(message::key_not_accepted, HELP_TIMED);
          restart_clock();
        }
      }
    }

    if (MessagePending()) {
      restart_clock();
      if (receive_message() && message_carries_data()) {
        const uint16_t answer = accept_input_message();
        if (answer == EDIT_DATA) {
          sound_acceptance_signal();
          result = EDIT_DATA;
          return first_key_end::returned;
        }
        if (answer != MESSAGE_REJECTED) {
          result = answer;
          return first_key_end::returned;
        }
      }
    }

    if (YieldToHost(0) != 0) {
      result = ZOR_KEY_CANCEL;
      return first_key_end::returned;
    }
    if (timed_out()) {
      result = EDIT_TIMEOUT;
      return first_key_end::returned;
    }
  }
}

uint16_t editing_phase() {
  for (;;) {
    visit.elapsed = 0;
    uint16_t key = 0;
    for (;;) {
      if (receive_message()) {
        const uint16_t action = message_action();
        if (action != 0) return action;
      }
      if (YieldToHost(0) != 0) return ZOR_KEY_CANCEL;
      if (timed_out()) return EDIT_TIMEOUT;
      if (ReadKey(&key) == ZOR_OK) break;
    }
    restart_clock();
    visit.elapsed = 0;

    if (key == ZOR_KEY_CANCEL) return ZOR_KEY_CANCEL;
    if (exit_key(key) && visit.f->mode == 'F' && visit.text_length != visit.f->length) {
      show_message(message::fixed_length_not_full, HELP_WAIT_ENTER);
      restart_clock();
      continue;
    }
    if (key == ZOR_KEY_CLEAR) return ZOR_KEY_CLEAR;
    if (key == ZOR_KEY_HELP) {
      show_field_help();
      continue;
    }
    if (accepted_character(key)) {
      enter_character(key);
      continue;
    }
    if (key == ZOR_KEY_BACKSPACE && template_field()) key = ZOR_KEY_LEFT;
    if (key == ZOR_KEY_BACKSPACE) delete_before_cursor();
    if (key == ZOR_KEY_LEFT) move_left();
    if (key == ZOR_KEY_RIGHT) move_right(true);
    if (exit_key(key)) return key;
  }
}

}  // namespace

uint16_t edit_field(const char* text, int16_t timeout) {
  visit = field_visit{};
  visit.f = &current_field();
  visit.timeout = timeout;
  start(text != nullptr ? text : "");
  uint16_t result = 0;
  if (first_key_phase(result) == first_key_end::returned) return result;
  return editing_phase();
}

void load_panel_input() {
  for (char& c : edit_buffer) c = '\0';
  edit_cursor = 0;
  visit = field_visit{};
  load_input_message();
}

}  // namespace zor
