#include "panel/execution/value_format.h"

#include <cstring>

#include "frame/host_services.h"
#include "frame/request_fields.h"
#include "panel/definition/field_table.h"

namespace zor {

namespace {

// Room for a formatted number: the field is at most 39 characters wide, and a
// whole text that reaches the width ends the formatting before anything else
// is added.
constexpr std::size_t FORMAT_ROOM = 48;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Appends `c` when there is room; the text stays terminated.
void append_char(char* text, std::size_t& length, char c) {
  if (length + 1 < FORMAT_ROOM) {
    text[length++] = c;
    text[length] = '\0';
  }
}

// The value's text carries a minus sign in front of its digits.
bool reads_negative(const char* value) {
  while (*value == ' ' || *value == '\t') ++value;
  return *value == '-';
}

// Writes the decimal digits of `magnitude` (no sign) into `digits`.
void write_digits(int64_t magnitude, char (&digits)[24]) {
  char reversed[24];
  std::size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0 && count < sizeof reversed - 1);
  for (std::size_t i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
  digits[count] = '\0';
}

// `text` holds `pattern` at `position`, within its own length.
bool holds(const char* text, std::size_t position, const char* pattern) {
  std::size_t length = std::strlen(text);
  std::size_t pattern_length = std::strlen(pattern);
  return length >= position + pattern_length &&
         std::memcmp(text + position, pattern, pattern_length) == 0;
}

// Two digits at `position` as a number, or -1 when either is no digit.
int two_digits(const char* text, std::size_t position) {
  if (!is_digit(text[position]) || !is_digit(text[position + 1])) return -1;
  return (text[position] - '0') * 10 + (text[position + 1] - '0');
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The four-digit year of a YYMMDD clock text: 19YY for a 9 in front, else 20YY.
int clock_year(const char (&yymmdd)[16]) {
  int yy = two_digits(yymmdd, 0);
  if (yy < 0) yy = 0;
  return (yymmdd[0] == '9' ? 1900 : 2000) + yy;
}

}  // namespace

void draw_field_value(const field& f) {
  uint16_t length = static_cast<uint16_t>(std::strlen(f.value));
  if (f.input_type == INPUT_PASSWORD) {
    WriteRepeated(f.row, f.col, '*', length);
  } else {
    WriteText(f.value, length, f.row, f.col);
  }
}

void format_numeric(int16_t field_index) {
  if (field_index < 0 || field_index >= FIELD_COUNT) return;
  field& f = panel.fields[field_index];
  if (f.precision <= 0) return;  // -1 (no decimal mark) and 0 leave the value alone
  if (f.length < 1 || f.length >= static_cast<int>(FORMAT_ROOM)) return;

  const char* value = f.value;
  const char* mark = std::strchr(value, '.');
  if (mark == nullptr) mark = std::strchr(value, ',');
  const char* fraction = mark != nullptr ? mark + 1 : "";

  int64_t number = parse_number(value);
  int64_t magnitude = number < 0 ? -number : number;
  char digits[24];
  write_digits(magnitude, digits);

  char text[FORMAT_ROOM] = {};
  std::size_t length = 0;
  if (std::strstr(value, digits) != nullptr) {
    // A value whose whole part is 0 but which was typed with a minus sign,
    // such as -0.5, keeps its sign: dropping it would turn a negative amount
    // into a positive one.
    if (number < 0 || (number == 0 && reads_negative(value))) append_char(text, length, '-');
    for (const char* d = digits; *d != '\0'; ++d) append_char(text, length, *d);
  } else {
    // The digits read do not stand in the value (for example ".5"): the
    // whole text is the value as typed up to its decimal mark.
    for (const char* v = value; *v != '\0' && *v != '.' && *v != ','; ++v) {
      append_char(text, length, *v);
    }
  }
  if (number > 0 && f.is_signed) {
    std::memmove(text + 1, text, length + 1);
    text[0] = ' ';
    ++length;
  }
  if (static_cast<int>(length) >= f.length) return;

  for (const char* d = panel.decimal_style; *d != '\0'; ++d) append_char(text, length, *d);
  for (int decimals = 0; static_cast<int>(length) < f.length && decimals < f.precision; ++decimals) {
    append_char(text, length, *fraction != '\0' ? *fraction++ : '0');
  }

  if (static_cast<int>(length) < f.length) {
    // Zeros go in front, or for a signed field behind the sign position.
    std::size_t at = f.is_signed && length > 0 ? 1 : 0;
    std::size_t fill = static_cast<std::size_t>(f.length) - length;
    std::memmove(text + at + fill, text + at, length - at + 1);
    std::memset(text + at, '0', fill);
    length += fill;
  }

  std::memcpy(f.value, text, length + 1);
  WriteRepeated(f.row, f.col, '_', static_cast<uint16_t>(f.length));
  draw_field_value(f);
}

void normalise_template() {
  field& f = current_field();
  bool is_date = f.input_type == INPUT_DATE_AMER || f.input_type == INPUT_DATE_EURO;
  std::size_t width = is_date ? 10 : 8;
  char separator = is_date ? '-' : ':';

  std::size_t length = std::strlen(f.value);
  for (std::size_t i = length; i < width; ++i) f.value[i] = '0';
  f.value[2] = separator;
  f.value[5] = separator;
  for (std::size_t i = 0; i < width; ++i) {
    char c = f.value[i];
    if (c != '-' && c != ':' && !is_digit(c)) f.value[i] = '0';
  }
  f.value[width] = '\0';
}

int complete_date() {
  field& f = current_field();
  std::size_t day_at = f.input_type == INPUT_DATE_AMER ? 3 : 0;
  std::size_t month_at = f.input_type == INPUT_DATE_AMER ? 0 : 3;

  char today[16] = {};
  GetDateText(3, today);  // YYMMDD
  if (holds(f.value, 6, "YYYY")) {
    f.value[6] = today[0] == '9' ? '1' : '2';
    f.value[7] = today[0] == '9' ? '9' : '0';
    f.value[8] = today[0];
    f.value[9] = today[1];
  }
  if (holds(f.value, day_at, "DD")) {
    f.value[day_at] = today[4];
    f.value[day_at + 1] = today[5];
  }
  if (holds(f.value, month_at, "MM")) {
    f.value[month_at] = today[2];
    f.value[month_at + 1] = today[3];
  }
  normalise_template();

  int century = two_digits(f.value, 6);
  int year_low = two_digits(f.value, 8);
  if (century < 0 || year_low < 0) return 0;
  int year = century * 100 + year_low;
  // Years from 1992 on are taken. The last year taken was once fixed at 2020,
  // which would refuse every date entered today; it now lies 22 years past
  // the clock's year (2020 when the clock says 1998) and never before 2020.
  int last_year = clock_year(today) + 22;
  if (last_year < 2020) last_year = 2020;
  if (year < 1992 || year > last_year) return 0;

  static constexpr int days_in_month[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = two_digits(f.value, month_at);
  int day = two_digits(f.value, day_at);
  if (month < 1 || month > 12) return 0;
  int days = days_in_month[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
  return day >= 1 && day <= days ? 1 : 0;
}

int complete_time() {
  field& f = current_field();
  char now[16] = {};
  GetTimeText(2, now);  // HHMMSS, 24-hour
  static constexpr const char* placeholders[3] = {"HH", "MM", "SS"};
  for (std::size_t part = 0; part < 3; ++part) {
    std::size_t at = part * 3;
    if (holds(f.value, at, placeholders[part])) {
      f.value[at] = now[part * 2];
      f.value[at + 1] = now[part * 2 + 1];
    }
  }
  normalise_template();

  int hours = two_digits(f.value, 0);
  int minutes = two_digits(f.value, 3);
  int seconds = two_digits(f.value, 6);
  return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 &&
                 seconds <= 59
             ? 1
             : 0;
}

}  // namespace zor
