#include "panel/execution/panel_run.h"

#include <cstdio>
#include <cstring>

#include "frame/host_services.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "frame/work_buffer.h"
#include "panel/definition/field_definition.h"
#include "panel/definition/field_table.h"
#include "panel/definition/keyword_list.h"
#include "panel/definition/lookup.h"
#include "panel/execution/validation.h"
#include "panel/execution/value_format.h"
#include "panel/input/field_editor.h"
#include "panel/input/help_display.h"
#include "panel/input/input_message.h"

namespace zor {

namespace {

// The codes EXEC_PA shows.
using run_code = report::code<report::EXEC_PA>;

// The settings of one run, read from its parameter text; every run starts
// from the defaults.
struct run_settings {
  char timeout_action;    // T: a time-out accepts like OK; A, N, S: like a cancel
  char exit_scheme;       // N, A, S
  uint8_t multi_screen;   // each visit shows the field's screen text first
  uint8_t option_l;
  uint8_t clear_unfilled; // values not taken from a host variable start empty
  int16_t timeout_seconds;
  int16_t start_field;    // index
  uint16_t reason_var;    // 0: none
};

run_settings settings;

// State of the run in progress.
bool clear_on_entry;
uint8_t saved_cursor_row;
uint8_t saved_cursor_col;

constexpr run_settings default_settings() {
  return run_settings{'N', 'N', 0, 0, 1, 0, 0, 0};
}

uint16_t accepted_result() { return settings.exit_scheme == 'N' ? 1 : 0; }

uint16_t abandoned_result() {
  switch (settings.exit_scheme) {
    case 'A':
      return 2;
    case 'S':
      return 1;
    default:
      return 0;
  }
}

// The run settings are read from the parameter text in the work buffer.
keyword_read read_setting(const char* key, std::size_t window_size, token_text& token) {
  value_window window;
  return first_token(work_buffer, key, window_size, window, token);
}

// A one-letter setting: only the token's first character counts, compared
// exactly. Returns false after the report.
bool read_letter(const char* block, const char* key, const char* allowed, run_code no_token_code,
                 run_code bad_code, char& out) {
  token_text token;
  keyword_read found = read_setting(key, WINDOW_SHORT, token);
  if (found == keyword_read::absent) return true;
  if (found == keyword_read::no_token) {
    report_bad_request<report::EXEC_PA>(block, no_token_code);
    return false;
  }
  if (std::strchr(allowed, token[0]) == nullptr) {
    report_bad_request<report::EXEC_PA>(block, bad_code);
    return false;
  }
  out = token[0];
  return true;
}

bool read_flag(const char* block, const char* key, run_code no_token_code, run_code bad_code,
               uint8_t& out) {
  char letter = out ? 'Y' : 'N';
  if (!read_letter(block, key, "YN", no_token_code, bad_code, letter)) return false;
  out = letter == 'Y' ? 1 : 0;
  return true;
}

// A number setting; `present` tells whether it stood in the text.
bool read_number(const char* block, const char* key, run_code no_token_code, int16_t& out,
                 bool& present) {
  token_text token;
  keyword_read found = read_setting(key, WINDOW_LONG, token);
  present = found == keyword_read::token;
  if (found == keyword_read::no_token) {
    report_bad_request<report::EXEC_PA>(block, no_token_code);
    return false;
  }
  if (present) out = token_number(token);
  return true;
}

// Puts the parameter text into the work buffer; false after the report.
bool load_parameter_text(const char* block) {
  copy_request_to_work_buffer(block);
  token_text token;
  keyword_read variable = read_setting("VAR=", WINDOW_SHORT, token);
  if (variable != keyword_read::absent) {
    if (variable == keyword_read::no_token ||
        GetVariable(static_cast<uint16_t>(token_number(token)), work_buffer) == ZOR_NOT_AVAILABLE) {
      report_bad_request<report::EXEC_PA>(block, report::X2);
      return false;
    }
    return true;
  }
  keyword_read record = read_setting("HELP=", WINDOW_SHORT, token);
  if (record == keyword_read::absent) {
    report_bad_request<report::EXEC_PA>(block, report::X1);
    return false;
  }
  int16_t number = record == keyword_read::token ? token_number(token) : 0;
  if (!is_record_number(number)) {
    report_bad_request<report::EXEC_PA>(block, report::X2);
    return false;
  }
  const char* text = find_numbered_record(panel.help_file, number, 4);
  if (text == nullptr) {
    char shown[24];
    std::snprintf(shown, sizeof shown, "REC=%s", token);
    report_bad_request<report::EXEC_PA>(shown, report::XN);
    return false;
  }
  std::snprintf(work_buffer, sizeof work_buffer, "%s", text[4] == '\0' ? "" : text + 5);
  return true;
}

bool read_settings(const char* block) {
  settings = default_settings();
  failure_help_var = 0;
  panel.concat_verify = 0;
  if (!read_letter(block, "TOE=", "ANST", report::X3, report::X4, settings.timeout_action)) return false;
  if (!read_letter(block, "ERET=", "ANS", report::X5, report::X6, settings.exit_scheme)) return false;
  if (!read_flag(block, "CON=", report::X7, report::X8, panel.concat_verify)) return false;
  if (!read_flag(block, "MULT=", report::XV, report::XW, settings.multi_screen)) return false;
  if (!read_flag(block, "L=", report::X9, report::XA, settings.option_l)) return false;
  if (!read_flag(block, "CNP=", report::XB, report::XC, settings.clear_unfilled)) return false;

  bool present = false;
  if (!read_number(block, "T=", report::XD, settings.timeout_seconds, present)) return false;

  int16_t help_var = 0;
  if (!read_number(block, "HVR=", report::XO, help_var, present)) return false;
  if (present) {
    if (help_var < 10 || help_var > 19) {
      report_bad_request<report::EXEC_PA>(block, report::XP);
      return false;
    }
    failure_help_var = help_var;
  }

  int16_t start = 0;
  if (!read_number(block, "SF=", report::XF, start, present)) return false;
  if (present) {
    if (start < 1 || start > FIELD_COUNT || !panel.fields[start - 1].defined) {
      report_bad_request<report::EXEC_PA>(block, report::XG);
      return false;
    }
    settings.start_field = static_cast<int16_t>(start - 1);
  }

  int16_t reason = 0;
  if (!read_number(block, "REASON=", report::XX, reason, present)) return false;
  if (present) {
    if (static_cast<uint16_t>(reason) > 19) {
      report_bad_request<report::EXEC_PA>(block, report::XY);
      return false;
    }
    settings.reason_var = static_cast<uint16_t>(reason);
  }
  return true;
}

void write_reason(const char* text) {
  if (settings.reason_var == 0) return;
  ClearVariable(settings.reason_var);
  AppendVariable(settings.reason_var, text);
}

// Draws the defined fields and sets every one to "still to be validated".
// Every value the run keeps is shown, not only those taken from a host
// variable: with CNP=N the values of the last run stay, and a value the
// operator cannot see would still be validated and delivered. A password,
// taken from a host variable or left by the last operator, shows as
// asterisks, as the editor shows it.
void prepare_fields() {
  for (field& f : panel.fields) {
    if (!f.defined) continue;
    if (!f.prefilled && settings.clear_unfilled) f.value[0] = '\0';
    if (!settings.multi_screen) {
      WriteRepeated(f.row, f.col, '_', static_cast<uint16_t>(f.length));
      if (f.value[0] != '\0') draw_field_value(f);
    }
    f.validation_state = validation::to_validate;
  }
}

// Copies a changed entry from the edit buffer into the current field.
void take_entry(bool format) {
  field& f = current_field();
  if (std::strcmp(edit_buffer, f.value) == 0) return;
  copy_field(edit_buffer, 0, sizeof f.value - 1, f.value, sizeof f.value);
  mark_field_changed();
  if (format) format_numeric(panel.current_field);
}

void drain_keys() {
  uint16_t key = 0;
  // A stop request from the host also ends the drain, so that a host that
  // keeps delivering keys cannot hold the panel here.
  while (ReadKey(&key) != ZOR_NO_KEY) {
    if (YieldToHost(0) != 0) break;
  }
}

// Validates and drains the keys typed meanwhile; true when the panel is valid.
bool validate_and_drain() {
  uint16_t result = validate_panel();
  drain_keys();
  return result == PANEL_VALID;
}

// OK: dates and times left empty get their placeholder, an empty required
// field puts the operator on it; then the whole panel is validated.
bool accept_attempt() {
  for (int16_t i = 0; i < FIELD_COUNT; ++i) {
    field& f = panel.fields[i];
    if (!f.defined || !f.required || f.value[0] != '\0') continue;
    if (f.input_type == INPUT_DATE_AMER) std::strcpy(f.value, "MM-DD-YYYY");
    if (f.input_type == INPUT_DATE_EURO) std::strcpy(f.value, "DD-MM-YYYY");
    if (f.input_type == INPUT_TIME_STD) std::strcpy(f.value, "HH:MM:SS");
    if (f.value[0] == '\0') {
      panel.current_field = i;
      show_message(message::required_empty, HELP_TIMED);
      drain_keys();
      return false;
    }
  }
  return validate_and_drain();
}

bool panel_complete() {
  for (const field& f : panel.fields) {
    if (f.defined && f.required && (f.value[0] == '\0' || f.data_id[0] == '\0')) return false;
  }
  return true;
}

void deliver_results(const char* block) {
  SetCursorShape(0);
  SetCursor(saved_cursor_row, saved_cursor_col);
  for (const field& f : panel.fields) {
    if (!f.defined) continue;
    // A date or time placeholder can make the value longer than its field;
    // it is written whole, since a cut date would be a wrong date.
    char text[48];
    std::snprintf(text, sizeof text, "%-*s", static_cast<int>(f.length), f.value);
    uint16_t answer = AppendVariable(static_cast<uint16_t>(f.result_var), text);
    if (answer == ZOR_NOT_AVAILABLE) {
      report_bad_request<report::EXEC_PA>(block, report::XJ);
    } else if (answer == ZOR_TOO_LONG) {
      char shown[16];
      std::snprintf(shown, sizeof shown, "VAR=%d", f.result_var);
      report_bad_request<report::EXEC_PA>(shown, report::XI);
    }
  }
  write_reason("OK");
}

}  // namespace

void move_to_field(int step, bool seek_empty) {
  auto advance = [step](int16_t index) -> int16_t {
    index = static_cast<int16_t>(index + step);
    if (index >= FIELD_COUNT) index = 0;
    if (index < 0) index = FIELD_COUNT - 1;
    return index;
  };
  int16_t start = panel.current_field;
  int count = 0;
  do {
    panel.current_field = advance(panel.current_field);
    ++count;
  } while (!panel.fields[panel.current_field].defined && count < FIELD_COUNT);
  if (!seek_empty) return;

  int16_t fallback = panel.current_field;
  panel.current_field = start;
  count = 0;
  do {
    panel.current_field = advance(panel.current_field);
    ++count;
  } while (!(panel.fields[panel.current_field].defined &&
             panel.fields[panel.current_field].value[0] == '\0') &&
           count < FIELD_COUNT);
  if (count == FIELD_COUNT) panel.current_field = fallback;
}

uint16_t exec_panel(const char* block) {
  if (!load_parameter_text(block) || !read_settings(block)) return 0;

  prepare_fields();
  panel.current_field = settings.start_field;
  for (int tries = 0; !current_field().defined; ++tries) {
    if (tries == FIELD_COUNT) {
      report_bad_request<report::EXEC_PA>(block, report::XH);
      return 0;
    }
    panel.current_field = static_cast<int16_t>((panel.current_field + 1) % FIELD_COUNT);
  }
  SetCursorShape(4);
  GetCursor(&saved_cursor_row, &saved_cursor_col);
  clear_on_entry = false;

  static const char empty_text[1] = {'\0'};
  for (;;) {
    const char* initial = clear_on_entry ? empty_text : current_field().value;
    if (settings.multi_screen) {
      show_help(current_field().screen_start, current_field().screen_end, HELP_FULL_SCREEN);
    }
    uint16_t result = edit_field(initial, settings.timeout_seconds);
    if (result != ZOR_KEY_CLEAR && result != MESSAGE_KIND_NO_DATA_A &&
        result != MESSAGE_KIND_NO_DATA_B) {
      clear_on_entry = false;
    }

    bool accept = false;
    switch (result) {
      case ZOR_KEY_CANCEL:
        write_reason("CANCEL");
        return abandoned_result();
      case EDIT_TIMEOUT:
        write_reason("TIMEOUT");
        if (settings.timeout_action != 'T') return abandoned_result();
        take_entry(true);
        accept = accept_attempt();
        break;
      case EDIT_DATA:
        take_entry(false);
        if (panel_complete()) {
          accept = validate_and_drain();
        } else {
          move_to_field(+1, true);
        }
        break;
      case ZOR_KEY_PREV_FIELD:
        take_entry(true);
        move_to_field(-1, false);
        break;
      case ZOR_KEY_NEXT_FIELD:
      case ZOR_KEY_ENTER:
        take_entry(true);
        move_to_field(+1, false);
        break;
      case ZOR_KEY_OK:
        take_entry(true);
        accept = accept_attempt();
        break;
      case ZOR_KEY_CLEAR:
        clear_on_entry = !clear_on_entry;
        break;
      default:
        break;  // MESSAGE_KIND_NO_DATA_A, _B: the same field again, from its stored value
    }
    if (accept) {
      deliver_results(block);
      return accepted_result();
    }
  }
}

void load_panel_execution() {
  settings = default_settings();
  clear_on_entry = false;
  saved_cursor_row = 0;
  saved_cursor_col = 0;
}

}  // namespace zor
