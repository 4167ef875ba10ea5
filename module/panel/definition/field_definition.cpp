#include "panel/definition/field_definition.h"

#include <cstdio>
#include <cstring>

#include "frame/dispatch.h"
#include "frame/host_services.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "frame/work_buffer.h"
#include "panel/definition/field_table.h"
#include "panel/definition/keyword_list.h"
#include "panel/definition/lookup.h"

namespace zor {

namespace {

// The characters behind one keyword's "=", cut into tokens.
value_window window;
// A PUV= variable is read here first: the work buffer still holds the
// parameter text that the later keywords are read from.
variable_text prefill_text;
// "FI=n" or "REC=token" for a report.
char report_text[24];

// The codes SET_FIE shows.
using field_code = report::code<report::SET_FIE>;

// The first token of `key` in the parameter text into `token`. False when
// the keyword gives no token: `code` is then `absent` (no code for an
// optional keyword) or `no_token`, the report to make.
template <report::places Where>
bool keyword_token(const char* key, std::size_t window_size, report::code<Where> absent,
                   report::code<Where> no_token, token_text& token, report::code<Where>& code) {
  switch (first_token(work_buffer, key, window_size, window, token)) {
    case keyword_read::absent:
      code = absent;
      return false;
    case keyword_read::no_token:
      code = no_token;
      return false;
    case keyword_read::token:
      break;
  }
  return true;
}

bool in_range(int16_t n, int lo, int hi) { return n >= lo && n <= hi; }

// A yes/no value: only the first character counts ("YES" is yes; "y" is not).
template <typename T>
field_code read_yes_no(const char* key, field_code no_token, field_code bad, T& target) {
  token_text token;
  field_code code;
  if (!keyword_token(key, WINDOW_SHORT, {}, no_token, token, code)) return code;
  if (token[0] == 'Y') {
    target = 1;
  } else if (token[0] == 'N') {
    target = 0;
  } else {
    return bad;
  }
  return {};
}

// Token `index` of the window as a record number 1..9999, stored in `target`
// before its check.
field_code read_record_number(int index, field_code no_token, field_code bad, int16_t& target) {
  token_text token;
  if (!window_token(window, index, token)) return no_token;
  target = token_number(token);
  return is_record_number(target) ? field_code{} : bad;
}

// HELP= and SCRN=: two record numbers in one 15-character window.
field_code read_record_pair(const char* key, const field_code codes[4], int16_t& first, int16_t& second) {
  if (!read_keyword(work_buffer, key, WINDOW_LONG, window)) return {};
  if (auto code = read_record_number(0, codes[0], codes[1], first)) return code;
  return read_record_number(1, codes[2], codes[3], second);
}

field_code read_input_type(field& f) {
  token_text token;
  field_code code;
  if (!keyword_token("INPUT=", WINDOW_SHORT, report::Z6, report::Z7, token, code)) return code;
  f.input_type = INPUT_TYPE_UNKNOWN;
  for (uint8_t type = 0; type < sizeof INPUT_TYPE_WORDS / sizeof INPUT_TYPE_WORDS[0]; ++type) {
    const char* w = INPUT_TYPE_WORDS[type];
    std::size_t i = 0;
    while (w[i] != '\0' && upper_ascii(token[i]) == w[i]) ++i;
    if (w[i] == '\0' && token[i] == '\0') {
      f.input_type = type;
      return {};
    }
  }
  return report::Z8;
}

field_code read_length(field& f) {
  token_text token;
  field_code code;
  if (!keyword_token("LEN=", WINDOW_SHORT, report::Z9, report::ZA, token, code)) return code;
  int32_t n = token_number(token);
  f.is_signed = static_cast<uint8_t>(n < 0);
  int32_t length = n < 0 ? -n : n;
  f.length = static_cast<int16_t>(length > INT16_MAX ? INT16_MAX : length);
  // Every definition that gets this far selects the decimal point; a comma
  // would end the token, so "." is the only mark a definition can name.
  if (panel.decimal_style[0] == '\0') std::strcpy(panel.decimal_style, ".");
  const char* point = std::strchr(token, '.');
  f.precision = static_cast<int16_t>(point != nullptr ? token_number(point + 1) : -1);
  return length >= 1 && length <= 39 ? field_code{} : report::ZB;
}

// ROW= and COL=: a number 1..max stored 0-based.
field_code read_position(const char* key, const field_code codes[3], int max, uint8_t& target) {
  token_text token;
  field_code code;
  if (!keyword_token(key, WINDOW_SHORT, codes[0], codes[1], token, code)) return code;
  int16_t n = token_number(token);
  if (!in_range(n, 1, max)) return codes[2];
  target = static_cast<uint8_t>(n - 1);
  return {};
}

field_code read_verification(field& f) {
  token_text token;
  field_code code;
  if (!keyword_token("VERT=", WINDOW_LONG, {}, report::ZI, token, code)) return code;
  f.verify_type = token[0];
  switch (token[0]) {
    case '0':
    case 'B':
    case 'e':
    case 'i':
      f.verify_mandatory = 0;
      return {};
    case 'E':
    case 'I':
      f.verify_mandatory = 1;
      return {};
    case 'F':
      return read_record_number(1, report::ZK, report::ZL, f.verify_from);
    case 'R':
    case 'S':
      if (auto from_code = read_record_number(1, report::ZK, report::ZL, f.verify_from)) return from_code;
      return read_record_number(2, report::ZM, report::ZN, f.verify_to);
    case 'T':
      // The prefix is written joined to the letter: "T37".
      if (std::strlen(token + 1) > sizeof f.verify_prefix - 1) return report::ZJ;
      std::strcpy(f.verify_prefix, token + 1);
      return {};
    default:
      return report::ZO;
  }
}

field_code read_mode(field& f) {
  token_text token;
  field_code code;
  if (!keyword_token("MODE=", WINDOW_SHORT, {}, report::ZP, token, code)) return code;
  f.mode = token[0];
  return f.mode == 'F' || f.mode == 'V' ? field_code{} : report::ZQ;
}

field_code read_result_variable(field& f) {
  token_text token;
  field_code code;
  if (!keyword_token("RUV=", WINDOW_SHORT, {}, report::ZX, token, code)) return code;
  f.result_var = token_number(token);
  return in_range(f.result_var, 1, 19) ? field_code{} : report::ZY;
}

field_code read_prefill(field& f) {
  token_text token;
  field_code code;
  if (!keyword_token("PUV=", WINDOW_SHORT, {}, report::ZZ, token, code)) return code;
  if (GetVariable(static_cast<uint16_t>(token_number(token)), prefill_text) == ZOR_NOT_AVAILABLE) {
    return report::Za;
  }
  // A variable longer than the 40 characters of the value is refused like an
  // unavailable one: a cut value would be entered into the panel unseen.
  prefill_text[sizeof prefill_text - 1] = '\0';
  if (std::strlen(prefill_text) > sizeof f.value - 1) return report::Za;
  std::strcpy(f.value, prefill_text);
  f.prefilled = 1;
  return {};
}

// VERF= and DI=: a text of at most capacity - 1 characters.
field_code read_name(const char* key, std::size_t window_size, field_code no_token, field_code bad,
                     char* target, std::size_t capacity) {
  token_text token;
  field_code code;
  if (!keyword_token(key, window_size, {}, no_token, token, code)) return code;
  if (std::strlen(token) > capacity - 1) return bad;
  std::strcpy(target, token);
  return {};
}

field_code read_verify_file(field& f) {
  if (auto code = read_name("VERF=", WINDOW_LONG, report::Zb, report::Zc, f.verify_file,
                                   sizeof f.verify_file)) {
    return code;
  }
  // A file without a rule of its own means: the value must be in the file.
  if (f.verify_file[0] != '\0' && f.verify_type == 'N') f.verify_type = 'I';
  return {};
}

// An absent ROW= or COL= is reported with the request, every other failure
// with the field; the code's text tells which.
bool shows_request(field_code code) { return code == report::ZC || code == report::ZF; }

constexpr field_code row_codes[] = {report::ZC, report::ZD, report::ZE};
constexpr field_code col_codes[] = {report::ZF, report::ZG, report::ZH};
constexpr field_code help_codes[] = {report::Zd, report::Ze, report::Zf, report::Zg};
constexpr field_code screen_codes[] = {report::Zm, report::Zn, report::Zo, report::Zp};

// The field keywords in their processing order; the first failure ends the
// definition with its code.
field_code (*const field_keywords[])(field&) = {
    read_input_type,
    read_length,
    [](field& f) { return read_position("ROW=", row_codes, 20, f.row); },
    [](field& f) { return read_position("COL=", col_codes, 39, f.col); },
    read_verification,
    read_mode,
    [](field& f) { return read_yes_no("REQ=", report::ZR, report::ZS, f.required); },
    [](field& f) { return read_yes_no("KEEPDI=", report::ZT, report::ZU, f.keep_data_id); },
    [](field& f) { return read_yes_no("MANDI=", report::Zq, report::Zr, f.data_id_mandatory); },
    [](field& f) { return read_yes_no("EDIT=", report::ZV, report::ZW, f.editable); },
    read_result_variable,
    read_prefill,
    read_verify_file,
    [](field& f) { return read_record_pair("HELP=", help_codes, f.help_start, f.help_end); },
    [](field& f) { return read_record_pair("SCRN=", screen_codes, f.screen_start, f.screen_end); },
    [](field& f) {
      return read_name("DI=", WINDOW_SHORT, report::Zh, report::Zi, f.data_id, sizeof f.data_id);
    },
};

void start_definition(field& f) {
  f.defined = 0;
  f.required = 1;
  f.mode = 'V';
  f.result_var = 1;
  f.editable = 1;
  f.verify_file[0] = '\0';
  f.verify_type = 'N';
  f.verify_mandatory = 1;
  f.help_start = 0;
  f.help_end = 0;
  f.data_id[0] = '\0';
  f.data_id_mandatory = 0;
  f.keep_data_id = 0;
  f.prefilled = 0;
  f.value[0] = '\0';
}

// The parameter text into the work buffer, or the code of its failure; a
// failure of the record lookup shows "REC=" and the token instead of the
// request.
field_code read_parameter_source(const char* block, const char*& shown) {
  shown = block;
  token_text token;
  keyword_read found = first_token(work_buffer, "VAR=", WINDOW_SHORT, window, token);
  if (found != keyword_read::absent) {
    if (found == keyword_read::no_token) return report::Z2;
    if (GetVariable(static_cast<uint16_t>(token_number(token)), work_buffer) == ZOR_NOT_AVAILABLE) {
      return report::Z2;
    }
    work_buffer[sizeof work_buffer - 1] = '\0';
    return {};
  }
  field_code code;
  if (!keyword_token("HELP=", WINDOW_SHORT, report::Z1, report::Z2, token, code)) return code;
  int16_t number = token_number(token);
  if (!is_record_number(number)) return report::Z2;
  std::snprintf(report_text, sizeof report_text, "REC=%s", token);
  shown = report_text;
  const char* record = find_numbered_record(panel.help_file, number, 4);
  if (record == nullptr) return report::Zj;
  // Everything after the four key digits, the separator included. A text
  // longer than the 129 characters of the work buffer is refused with a code
  // of its own, Zs, showing the record like Zj: a cut text would silently
  // lose the keywords at its end.
  const char* text = record + 4;
  std::size_t length = std::strlen(text);
  if (length > sizeof work_buffer - 1) return report::Zs;
  std::memcpy(work_buffer, text, length + 1);
  return {};
}

void report_field(field_code code) {
  std::snprintf(report_text, sizeof report_text, "FI=%d", panel.current_field + 1);
  report_bad_request<report::SET_FIE>(report_text, code);
}

}  // namespace

void copy_request_to_work_buffer(const char* block) {
  std::size_t count = request_length > 0 ? static_cast<std::size_t>(request_length) : 0;
  copy_field(block, 2, count, work_buffer, sizeof work_buffer);
}

uint16_t set_field(const char* block) {
  copy_request_to_work_buffer(block);
  const char* shown = block;
  field_code code = read_parameter_source(block, shown);
  if (code) {
    report_bad_request<report::SET_FIE>(shown, code);
    return 0;
  }

  token_text token;
  if (!keyword_token("FI=", WINDOW_SHORT, report::Z3, report::Z4, token, code)) {
    report_bad_request<report::SET_FIE>(block, code);
    return 0;
  }
  int16_t number = token_number(token);
  if (!in_range(number, 1, FIELD_COUNT)) {
    std::snprintf(report_text, sizeof report_text, "FI=%d", number);
    report_bad_request<report::SET_FIE>(report_text, report::Z5);
    return 0;
  }
  panel.current_field = static_cast<int16_t>(number - 1);
  field& f = current_field();
  start_definition(f);

  for (auto read : field_keywords) {
    code = read(f);
    if (!code) continue;
    if (shows_request(code)) {
      report_bad_request<report::SET_FIE>(block, code);
    } else {
      report_field(code);
    }
    return 0;
  }
  f.defined = 1;
  return 0;
}

uint16_t clear_panel(const char*) {
  for (field& f : panel.fields) {
    f.defined = 0;
    f.value[0] = '\0';
  }
  panel.decimal_style[0] = '\0';
  return 0;
}

uint16_t set_help(const char* block) {
  copy_request_to_work_buffer(block);
  token_text token;
  report::code<report::SET_HEL> code = report::Zk;
  // A name of 14 or 15 characters does not fit the 13 of the help file name;
  // it is refused like a missing name, because a cut name would quietly read
  // another file (or none) at every later lookup.
  if (!keyword_token("FILE=", WINDOW_LONG, report::Zl, report::Zk, token, code) ||
      std::strlen(token) > sizeof panel.help_file - 1) {
    report_bad_request<report::SET_HEL>(block, code);
    return 0;
  }
  std::strcpy(panel.help_file, token);
  return 0;
}

void load_panel_definition() {
  load_field_table();
  load_lookup();
  window = value_window{};
  prefill_text[0] = '\0';
}

}  // namespace zor
