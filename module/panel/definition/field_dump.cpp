/*
 * Paints the current field's attributes, with two panel-wide settings among them, on rows 1 to 19,
 * label at column 0 and value at column 16. Each helper writes the label first, then the value as
 * a number, character, 1/0 flag or text. The field table is only read.
 */
#include "panel/definition/field_dump.h"

#include <cstdio>
#include <cstring>

#include "frame/host_services.h"
#include "panel/definition/field_table.h"

namespace zor {

namespace {

inline constexpr uint8_t VALUE_COLUMN = 16;

void write_label(uint8_t row, const char* label) {
  WriteText(label, static_cast<uint16_t>(std::strlen(label)), row, 0);
}

void write_number(uint8_t row, const char* label, int value) {
  write_label(row, label);
  // The callers pass values of at most 16 bits, so the longest text is -32768, 6 characters and a
  // NUL. Only while the text fits is n also the count of characters stored.
  char digits[8];
  int n = std::snprintf(digits, sizeof digits, "%d", value);
  WriteText(digits, static_cast<uint16_t>(n), row, VALUE_COLUMN);
}

void write_character(uint8_t row, const char* label, char value) {
  write_label(row, label);
  WriteRepeated(row, VALUE_COLUMN, value, 1);
}

void write_flag(uint8_t row, const char* label, unsigned value) {
  write_character(row, label, value != 0 ? '1' : '0');
}

void write_text(uint8_t row, const char* label, const char* value) {
  // The label must go first: the one for the file name is 24 characters long, and the value
  // overwrites its end from column 16.
  write_label(row, label);
  WriteText(value, static_cast<uint16_t>(std::strlen(value)), row, VALUE_COLUMN);
}

}  // namespace

void dump_current_field() {
  const field& f = current_field();
  // This is the raw index, counted from 0; were it outside 0..19, the rows below would describe
  // field 0.
  write_number(1, "field index     ", panel.current_field);
  write_flag(2, "field defined   ", f.defined);
  write_number(3, "inputs allowd   ", f.input_type);
  write_character(4, "field mode      ", f.mode);
  write_number(5, "field length    ", f.length);
  write_flag(6, "field signed    ", f.is_signed);
  write_number(7, "field precisn   ", f.precision);
  write_number(8, "field col       ", f.col);
  write_text(9, "dp style        ", panel.decimal_style);
  write_flag(10, "prefilled ?     ", f.prefilled);
  write_flag(11, "Edit?           ", f.editable);
  write_text(12, "ver file name           ", f.verify_file);
  write_character(13, "ver type           ", f.verify_type);
  write_flag(14, "ver mandatory   ", f.verify_mandatory);
  write_flag(15, "val concate'd   ", panel.concat_verify);
  write_character(16, "Val result      ", f.validation_state);
  write_text(17, "Data ID            ", f.data_id);
  write_number(18, "Help start         ", f.help_start);
  write_number(19, "Help end           ", f.help_end);
}

}  // namespace zor
