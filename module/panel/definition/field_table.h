// The field table: the 20 fields of the panel and the panel-wide settings.
// One module-static instance; every panel command, the editor and the help
// display read and write it directly. Fields are 0..19 inside the module.
#pragma once

#include <cstdint>

namespace zor {

inline constexpr int FIELD_COUNT = 20;
inline constexpr uint8_t INPUT_TYPE_UNKNOWN = 255;  // while INPUT= is being parsed

enum input_type : uint8_t {
  INPUT_AI = 0,
  INPUT_AIALPHA = 1,
  INPUT_ALPHA = 2,
  INPUT_NUM = 3,
  INPUT_AINUM = 4,
  INPUT_DATE_AMER = 5,
  INPUT_DATE_EURO = 6,
  INPUT_TIME_STD = 7,
  INPUT_PASSWORD = 8,
};

// The words of INPUT=, by input type.
inline constexpr const char* INPUT_TYPE_WORDS[] = {"AI",        "AIALPHA",   "ALPHA",    "NUM",     "AINUM",
                                                   "DATE_AMER", "DATE_EURO", "TIME_STD", "PASSWORD"};

struct field {
  uint8_t defined;
  uint8_t input_type;
  int16_t length;             // 1..39
  uint8_t is_signed;
  int16_t precision;          // -1: no decimal mark
  uint8_t row;                // 0..19
  uint8_t col;                // 0..38
  char mode;                  // 'F' fixed, 'V' variable
  uint8_t required;
  uint8_t keep_data_id;
  uint16_t data_id_mandatory;
  uint8_t editable;
  int16_t result_var;         // 1..19
  uint8_t prefilled;
  char value[41];             // 40 characters
  char verify_file[9];        // 8 characters
  char verify_type;           // N 0 E e I i F R S T B
  uint8_t verify_mandatory;
  int16_t verify_from;
  int16_t verify_to;
  char verify_prefix[3];      // 2 characters
  char data_id[5];            // 4 characters
  int16_t help_start;
  int16_t help_end;
  int16_t screen_start;
  int16_t screen_end;
  char validation_state;      // one of the letters below
};

// validation_state, as a panel run records it (the field dump shows it):
//   ' '  still to be validated: at the start of a run, after the value changed,
//        after its own rule failed
//   'p'  passed its own rule
//   'A'  member of the verification group being verified now
//   'P'  verified as a group member: valid
//   'F'  verified as a group member: not valid
//   'E'  verification file not available, verification not mandatory
//   'e'  group member whose file was not available, its verification mandatory
//   'T'  verification unanswered (ZOR_VERIFY_UNANSWERED), not mandatory
//   't'  group member left unanswered, the group's verification mandatory
namespace validation {
inline constexpr char to_validate = ' ';
inline constexpr char passed = 'p';
inline constexpr char in_group = 'A';
inline constexpr char group_valid = 'P';
inline constexpr char group_not_valid = 'F';
inline constexpr char no_file = 'E';
inline constexpr char no_file_mandatory = 'e';
inline constexpr char unanswered = 'T';
inline constexpr char unanswered_mandatory = 't';
}  // namespace validation

struct field_table {
  field fields[FIELD_COUNT];
  int16_t current_field;
  char decimal_style[2];      // empty or "."
  char help_file[14];         // 13 characters
  uint8_t concat_verify;
};

extern field_table panel;

// The field that current_field names.
field& current_field();

// Load state: all zero, help file "HELP.VAL".
void load_field_table();

}  // namespace zor
