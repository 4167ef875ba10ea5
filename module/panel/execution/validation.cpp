#include "panel/execution/validation.h"

#include <cstdio>
#include <cstring>

#include "frame/host_services.h"
#include "frame/popup_box.h"
#include "frame/reports.h"
#include "frame/work_buffer.h"
#include "panel/definition/check_digit.h"
#include "panel/definition/field_table.h"
#include "panel/definition/keyword_list.h"
#include "panel/definition/lookup.h"
#include "panel/execution/value_format.h"
#include "panel/input/help_display.h"

namespace zor {

int16_t failure_help_var;

namespace {

// The codes EXEC_PA shows.
using run_code = report::code<report::EXEC_PA>;

constexpr std::size_t JOINED_KEY_MAX = 115;

// Fields whose mandatory verification could not be made during this
// validation. A pending verification survives the file verifications of
// later fields: a panel whose mandatory file was not reached is refused,
// whatever the fields after it did, and the operator is put on the first
// such field. The flags stay until the next validation starts, which verifies
// the groups among them again.
bool pending[FIELD_COUNT];

// The working message of the validation in progress is on the screen. Removing
// a box that is no longer open would put back rows saved long before.
bool message_box_open;

void set_pending(int16_t index) { pending[index] = true; }

int16_t first_pending() {
  for (int16_t i = 0; i < FIELD_COUNT; ++i) {
    if (pending[i]) return i;
  }
  return -1;
}

bool is_file_rule(char type) { return type == 'I' || type == 'i' || type == 'E' || type == 'e'; }

// "3": the value must be present; "2": it must be absent.
char kind_byte(char type) { return type == 'I' || type == 'i' ? '3' : '2'; }

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// verify_file with ".VAL", except that a one-character name goes as it is.
void verification_file_name(const field& f, char (&name)[16]) {
  if (std::strlen(f.verify_file) == 1) {
    std::snprintf(name, sizeof name, "%s", f.verify_file);
  } else {
    std::snprintf(name, sizeof name, "%s.VAL", f.verify_file);
  }
}

// The text of a help-file record (after its four digits and separator).
const char* record_text(const char* record) { return record[4] == '\0' ? "" : record + 5; }

// Token `index` of the one-time help text as a record number 1..9999; false
// after the report of a missing token or a number out of range.
bool help_range_number(const value_window& window, int index, run_code no_token_code,
                       run_code bad_code, int16_t& number) {
  token_text token;
  if (!window_token(window, index, token)) {
    report_bad_request<report::EXEC_PA>(" ", no_token_code);
    return false;
  }
  number = token_number(token);
  if (!is_record_number(number)) {
    report_bad_request<report::EXEC_PA>(" ", bad_code);
    return false;
  }
  return true;
}

// After a file verification answered "not valid": the one-time help range
// when there is one, else the message that says so.
void show_failure_help() {
  int16_t first = 0;
  int16_t last = 0;
  if (take_failure_help(&first, &last) == 0) {
    show_help(first, last, HELP_TIMED);
  } else {
    show_message(message::not_valid_in_file, HELP_TIMED);
  }
}

// A rule failed on the current field: back to "still to be validated", the
// working message removed, the reason shown.
uint16_t fail(field& f, message reason) {
  f.validation_state = validation::to_validate;
  close_message_box();
  if (reason == message::not_valid_in_file) {
    show_failure_help();
  } else {
    show_message(reason, HELP_TIMED);
  }
  return PANEL_NOT_VALID;
}

// A help-file record that a rule needs is missing: a definition error. The
// working message box is removed first so that the report and the field the
// operator returns to are not left under it.
uint16_t report_missing_record(int16_t number, run_code code) {
  close_message_box();
  char text[8];
  std::snprintf(text, sizeof text, "%d", number);
  report_bad_request<report::EXEC_PA>(text, code);
  return PANEL_NOT_VALID;
}

// Rule "F": pattern characters "*" (the rest is free), "?" (any), "a" (a
// letter), "n" (a digit), anything else itself.
bool matches_format(const char* value, const char* pattern) {
  for (const char* v = value; *v != '\0'; ++v) {
    char p = *pattern;
    if (p == '\0' || p == '*') return true;
    unsigned char c = static_cast<unsigned char>(*v);
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    bool digit = c >= '0' && c <= '9';
    if (p == 'a' && !letter) return false;
    if (p == 'n' && !digit) return false;
    if (p != '?' && p != 'a' && p != 'n' && p != *v) return false;
    ++pattern;
  }
  return true;
}

// Rule "S": one of the records verify_from..verify_to; a record text that
// begins with "b" stands for as many blanks as the text is long.
bool in_list(const field& f) {
  for (int32_t k = f.verify_from; k <= f.verify_to; ++k) {
    const char* record = find_numbered_record(panel.help_file, static_cast<int16_t>(k), 4);
    if (record == nullptr) continue;
    const char* text = record_text(record);
    if (text[0] == 'b') {
      std::size_t blanks = std::strspn(f.value, " ");
      if (blanks == std::strlen(text) && f.value[blanks] == '\0') return true;
    } else if (std::strcmp(f.value, text) == 0) {
      return true;
    }
  }
  return false;
}

// A decimal number of a range record or a value: whole part and fraction
// digits, "." or "," as the decimal mark, blanks as separators. A number
// typed without its whole part (.5) is 0.5: read token by token it would
// count as 5.
struct decimal {
  bool present;      // a whole part or a fraction was found
  bool negative;
  int64_t whole;     // saturates at the 32-bit range
  char fraction[16];
};

bool is_separator(char c) { return c == '.' || c == ',' || c == ' '; }

decimal read_decimal(const char* source) {
  char text[16];
  std::snprintf(text, sizeof text, "%s", source);  // at most 15 characters take part
  decimal d{};
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  // The sign belongs to the number even when its whole part is 0 (-0.5) or
  // absent (-.5): -5.3 lies below -5.1.
  if (*p == '+' || *p == '-') d.negative = *p++ == '-';
  for (; *p >= '0' && *p <= '9'; ++p) {
    d.present = true;
    if (d.whole < INT32_MAX) d.whole = d.whole * 10 + (*p - '0');
  }
  if (d.whole > INT32_MAX) d.whole = INT32_MAX;
  while (*p != '\0' && !is_separator(*p)) ++p;  // the rest of the whole token
  while (is_separator(*p)) ++p;
  std::size_t n = 0;
  while (*p != '\0' && !is_separator(*p) && n + 1 < sizeof d.fraction) d.fraction[n++] = *p++;
  d.fraction[n] = '\0';
  if (n > 0) d.present = true;
  return d;
}

bool is_zero(const decimal& d) {
  if (d.whole != 0) return false;
  for (const char* c = d.fraction; *c != '\0'; ++c) {
    if (*c != '0') return false;
  }
  return true;
}

// -1, 0, 1 as a is below, equal to or above b. Fractions compare as digit
// texts padded with "0" on the right; below zero the order turns, so -5.3
// lies below -5.1 (compared as unsigned texts it would lie inside).
int compare_decimal(const decimal& a, const decimal& b) {
  bool a_negative = a.negative && !is_zero(a);
  bool b_negative = b.negative && !is_zero(b);
  if (a_negative != b_negative) return a_negative ? -1 : 1;
  int magnitude = 0;
  if (a.whole != b.whole) {
    magnitude = a.whole < b.whole ? -1 : 1;
  } else {
    std::size_t la = std::strlen(a.fraction);
    std::size_t lb = std::strlen(b.fraction);
    for (std::size_t i = 0; magnitude == 0 && (i < la || i < lb); ++i) {
      char ca = i < la ? a.fraction[i] : '0';
      char cb = i < lb ? b.fraction[i] : '0';
      if (ca != cb) magnitude = ca < cb ? -1 : 1;
    }
  }
  return a_negative ? -magnitude : magnitude;
}

// Rule "R". A bound record without any digit is a definition error like a
// missing record; a value without any digit (empty, separators only, or
// letters, which would otherwise read as 0) lies outside every range.
uint16_t check_range(field& f) {
  const char* lower_record = find_numbered_record(panel.help_file, f.verify_from, 4);
  if (lower_record == nullptr) return report_missing_record(f.verify_from, report::XL);
  decimal lower = read_decimal(record_text(lower_record));
  if (!lower.present) return report_missing_record(f.verify_from, report::XL);
  const char* upper_record = find_numbered_record(panel.help_file, f.verify_to, 4);
  if (upper_record == nullptr) return report_missing_record(f.verify_to, report::XM);
  decimal upper = read_decimal(record_text(upper_record));
  if (!upper.present) return report_missing_record(f.verify_to, report::XM);

  decimal value = read_decimal(f.value);
  bool inside = value.present && compare_decimal(value, lower) >= 0 &&
                compare_decimal(value, upper) <= 0;
  if (!inside) return fail(f, message::out_of_range);
  f.validation_state = validation::passed;
  return PANEL_VALID;
}

// One verification of `key` against the file of field `f`.
uint16_t verify(const field& f, const char* key, bool ask_host_after_module) {
  char name[16];
  verification_file_name(f, name);
  char kind = kind_byte(f.verify_type);
  if (starts_with(f.verify_file, "B_")) {
    uint16_t status = check_value_list(name, kind, key);
    if (status != ZOR_VERIFY_NO_FILE || !ask_host_after_module) return status;
  }
  return VerifyValue(name, kind, key);
}

// A group is the first field of a file (state still to be validated) and
// every later defined field that names the same file.
bool same_file(const field& a, const field& b) {
  return std::strcmp(a.verify_file, b.verify_file) == 0;
}

void set_group_state(int16_t first, char from, char to) {
  for (int16_t j = first; j < FIELD_COUNT; ++j) {
    field& member = panel.fields[j];
    if (member.defined && same_file(member, panel.fields[first]) && member.validation_state == from) {
      member.validation_state = to;
    }
  }
}

// A group whose verification was pending at the last validation (its first
// field's file mandatory, answered 4 or 16, the members left "e" or "t") is
// verified again, as a single field's pending verification is: otherwise a
// second accept would pass it unverified. A group that only has a later
// mandatory member was never pending and is not asked again.
void reopen_unverified_groups() {
  for (int16_t i = 0; i < FIELD_COUNT; ++i) {
    field& f = panel.fields[i];
    const bool left_unverified = f.validation_state == validation::no_file_mandatory ||
                                 f.validation_state == validation::unanswered_mandatory;
    if (!pending[i] || !f.defined || !left_unverified) {
      continue;
    }
    for (int16_t j = 0; j < FIELD_COUNT; ++j) {
      if (panel.fields[j].defined && same_file(panel.fields[j], f)) {
        panel.fields[j].validation_state = validation::to_validate;
      }
    }
  }
}

// PANEL_VALID when the pass went through, PANEL_NOT_VALID when a group was refused.
uint16_t group_pass() {
  for (int16_t c = 0; c < FIELD_COUNT; ++c) {
    panel.current_field = c;
    field& first = panel.fields[c];
    if (!first.defined || first.verify_file[0] == '\0' || starts_with(first.verify_file, "S_") ||
        !is_file_rule(first.verify_type)) {
      continue;
    }
    if (first.validation_state == validation::group_not_valid) {
      // A group the file refused, none of its values changed since: the host
      // is not asked again, but the panel is not accepted with values the
      // file refused either.
      close_message_box();
      show_failure_help();
      return PANEL_NOT_VALID;
    }
    if (first.validation_state != validation::to_validate) continue;

    char key[JOINED_KEY_MAX + 1];
    std::snprintf(key, sizeof key, "%s", first.value);
    std::size_t key_length = std::strlen(key);
    first.validation_state = validation::in_group;
    for (int16_t j = c + 1; j < FIELD_COUNT; ++j) {
      field& member = panel.fields[j];
      if (!member.defined || !same_file(member, first)) continue;
      member.validation_state = validation::in_group;
      std::size_t value_length = std::strlen(member.value);
      if (key_length + 1 + value_length <= JOINED_KEY_MAX) {
        key[key_length++] = ';';
        std::memcpy(key + key_length, member.value, value_length + 1);
        key_length += value_length;
      } else {
        close_message_box();
        show_message(message::joined_key_too_long, HELP_WAIT_ENTER);
      }
    }

    uint16_t status = verify(first, key, true);
    switch (status) {
      case ZOR_VERIFY_VALID:
        set_group_state(c, validation::in_group, validation::group_valid);
        break;
      case ZOR_VERIFY_NOT_VALID:
        set_group_state(c, validation::in_group, validation::group_not_valid);
        close_message_box();
        show_failure_help();
        panel.current_field = c;
        return PANEL_NOT_VALID;
      case ZOR_VERIFY_NO_FILE:
        for (int16_t j = c; j < FIELD_COUNT; ++j) {
          field& member = panel.fields[j];
          if (member.defined && same_file(member, first) &&
              member.validation_state == validation::in_group) {
            member.validation_state = member.verify_mandatory ? validation::no_file_mandatory
                                                                 : validation::no_file;
          }
        }
        if (first.verify_mandatory == 1) set_pending(c);
        break;
      case ZOR_VERIFY_UNANSWERED:
        set_group_state(c, validation::in_group,
                        first.verify_mandatory ? validation::unanswered_mandatory
                                               : validation::unanswered);
        if (first.verify_mandatory == 1) set_pending(c);
        break;
      default:
        break;
    }
  }
  return PANEL_VALID;
}

// Rules 1 to 6 for one field still to be validated.
uint16_t check_field_rule(int16_t c) {
  field& f = panel.fields[c];
  if (is_file_rule(f.verify_type) && f.verify_file[0] != '\0') {
    // A B_ file is searched by the module alone here.
    uint16_t status = verify(f, f.value, false);
    if (status == ZOR_VERIFY_VALID) f.validation_state = validation::passed;
    if (status == ZOR_VERIFY_NOT_VALID) return fail(f, message::not_valid_in_file);
    if (status == ZOR_VERIFY_NO_FILE || status == ZOR_VERIFY_UNANSWERED) {
      if (f.verify_mandatory == 1) {
        set_pending(c);
      } else {
        f.validation_state = status == ZOR_VERIFY_NO_FILE ? validation::no_file
                                                          : validation::unanswered;
      }
    }
    return PANEL_VALID;
  }
  switch (f.verify_type) {
    case 'F': {
      const char* record = find_numbered_record(panel.help_file, f.verify_from, 4);
      if (record == nullptr) return report_missing_record(f.verify_from, report::XU);
      if (!matches_format(f.value, record_text(record))) return fail(f, message::format_mismatch);
      break;
    }
    case 'S':
      if (!in_list(f)) return fail(f, message::out_of_range);
      break;
    case 'R':
      return check_range(f);
    case 'B':
      if (check_rule_b() == 0) return fail(f, message::check_digit_wrong);
      break;
    case 'T':
      if (check_rule_t() == 0) return fail(f, message::prefix_or_check_digit);
      break;
    default:
      return PANEL_VALID;  // "N", "0": no rule
  }
  f.validation_state = validation::passed;
  return PANEL_VALID;
}

uint16_t field_pass() {
  for (int16_t c = 0; c < FIELD_COUNT; ++c) {
    panel.current_field = c;
    field& f = panel.fields[c];
    if (!f.defined) continue;
    if (f.validation_state == validation::to_validate && check_field_rule(c) != PANEL_VALID) {
      return PANEL_NOT_VALID;
    }

    bool is_date = f.input_type == INPUT_DATE_AMER || f.input_type == INPUT_DATE_EURO;
    if (is_date || f.input_type == INPUT_TIME_STD) {
      f.validation_state = validation::to_validate;
      int valid = is_date ? complete_date() : complete_time();
      if (valid == 0) return fail(f, message::bad_date_or_time);
      // A field whose mandatory verification is pending stays to be validated.
      if (!pending[c]) f.validation_state = validation::passed;
    }
  }
  return PANEL_VALID;
}

}  // namespace

uint16_t validate_panel() {
  show_message(message::verifying, HELP_LEAVE_OPEN);
  message_box_open = true;
  if (panel.concat_verify == 1) reopen_unverified_groups();
  std::memset(pending, 0, sizeof pending);
  if (panel.concat_verify == 1 && group_pass() != PANEL_VALID) return PANEL_NOT_VALID;
  if (field_pass() != PANEL_VALID) return PANEL_NOT_VALID;
  close_message_box();
  int16_t refused = first_pending();
  if (refused >= 0) {
    show_message(message::mandatory_file_missing, HELP_TIMED);
    panel.current_field = refused;
    return PANEL_NOT_VALID;
  }
  return PANEL_VALID;
}

void mark_field_changed() {
  field& changed = current_field();
  if (panel.concat_verify != 1) {
    changed.validation_state = validation::to_validate;
    return;
  }
  for (field& f : panel.fields) {
    if (f.defined && same_file(f, changed)) f.validation_state = validation::to_validate;
  }
  changed.validation_state = validation::to_validate;
}

void close_message_box() {
  if (!message_box_open) return;
  message_box_open = false;
  popup_box(POPUP_REMOVE, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

uint16_t take_failure_help(int16_t* first, int16_t* last) {
  if (failure_help_var == 0) return 1;
  GetVariable(static_cast<uint16_t>(failure_help_var), work_buffer);  // unreadable: left empty
  if (std::strstr(work_buffer, "USED") != nullptr) return 1;
  value_window window;
  if (!read_keyword(work_buffer, "HELP=", WINDOW_LONG, window)) return 1;
  int16_t from = 0;
  int16_t to = 0;
  if (!help_range_number(window, 0, report::XQ, report::XR, from) ||
      !help_range_number(window, 1, report::XS, report::XT, to)) {
    return 1;
  }
  AppendVariable(static_cast<uint16_t>(failure_help_var), "USED");
  *first = from;
  *last = to;
  return 0;
}

void load_validation() {
  failure_help_var = 0;
  message_box_open = false;
  std::memset(pending, 0, sizeof pending);
}

}  // namespace zor
