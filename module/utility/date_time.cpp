// TM_DATE: appends the date and the time, as display texts, to two host
// variables.
#include "frame/dispatch.h"
#include "frame/host_services.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "utility/utility_commands.h"

namespace zor {

namespace {

constexpr int16_t MIN_LENGTH = 52;
constexpr uint8_t DATE_MMDDYY = 1;
constexpr uint8_t TIME_24_HOUR = 2;
constexpr uint8_t TIME_12_HOUR = 1;

bool is_variable(int32_t number) { return number >= 1 && number <= LAST_VARIABLE; }

// The date style of 4 characters from position 35, any letter case, so that
// AMERICAN counts as AMER.
bool style_is(const char* block, const char* style) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (upper_ascii(char_at(block, 35 + i)) != style[i]) return false;
  }
  return true;
}

struct request {
  uint16_t time_variable;
  uint16_t date_variable;
  int32_t hours;
  bool american;
};

report::code<report::TM_DATE> check(const char* block, request& out) {
  if (request_length < MIN_LENGTH) return report::E1;
  const int32_t time_variable = field_number(block, 30, 2);
  if (!is_variable(time_variable)) return report::E2;
  const int32_t date_variable = field_number(block, 52, 2);
  if (!is_variable(date_variable)) return report::E3;
  const int32_t hours = field_number(block, 10, 2);
  YieldToHost(0);
  if (hours != 12 && hours != 24) return report::E4;
  const bool american = style_is(block, "AMER");
  if (!american && !style_is(block, "EURO")) return report::E5;
  out = {static_cast<uint16_t>(time_variable), static_cast<uint16_t>(date_variable), hours,
         american};
  return {};
}

// Pairs of digits joined by `separator`: "aabbcc" becomes "aa:bb:cc". The
// digit text is zero-filled, so a short answer from the host ends the text
// early instead of reading past it.
void join_pairs(const char (&digits)[16], const int (&order)[3], char separator, char* out) {
  for (int pair = 0; pair < 3; ++pair) {
    out[pair * 3] = digits[order[pair] * 2];
    out[pair * 3 + 1] = digits[order[pair] * 2 + 1];
    out[pair * 3 + 2] = pair < 2 ? separator : 0;
  }
}

void append_or_report(uint16_t variable, const char* text, const char* block) {
  if (AppendVariable(variable, text) == ZOR_TOO_LONG) report_append_too_long(block);
}

}  // namespace

uint16_t run_tm_date(const char* block) {
  request req{};
  if (auto code = check(block, req)) {
    report_bad_request<report::TM_DATE>(block, code);
    return 0;
  }

  char date_digits[16] = {};
  GetDateText(DATE_MMDDYY, date_digits);
  constexpr int AMERICAN[3] = {0, 1, 2};  // MM/DD/YY
  constexpr int EUROPEAN[3] = {1, 0, 2};  // DD.MM.YY
  char date[9];
  join_pairs(date_digits, req.american ? AMERICAN : EUROPEAN, req.american ? '/' : '.', date);
  YieldToHost(0);
  append_or_report(req.date_variable, date, block);

  char clock[12] = {};
  const bool twelve = req.hours == 12;
  char time_digits[16] = {};
  GetTimeText(twelve ? TIME_12_HOUR : TIME_24_HOUR, time_digits);
  constexpr int IN_ORDER[3] = {0, 1, 2};
  join_pairs(time_digits, IN_ORDER, ':', clock);
  if (twelve) {
    // A blank and the host's two further characters (AM or PM).
    clock[8] = ' ';
    clock[9] = time_digits[6];
    clock[10] = time_digits[7];
    clock[11] = 0;
  }
  append_or_report(req.time_variable, clock, block);
  return 0;
}

}  // namespace zor
