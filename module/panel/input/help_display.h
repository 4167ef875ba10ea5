// Help texts and operator messages: ranges of numbered help-file records shown
// in the pop-up box or on the full screen.
#pragma once

#include <cstdint>

namespace zor {

enum help_style : uint8_t {
  HELP_TIMED = 0,        // box, signal twice, pause, close
  HELP_WAIT_ENTER = 1,   // box with the prompt record 16, waits for Enter
  HELP_LEAVE_OPEN = 2,   // box, signal once, stays open
  HELP_FULL_SCREEN = 3,  // whole screen, no frame, no signal
};

// The operator messages: help-file records of fixed numbers, each named for
// when the module shows it. Record 14 is not used.
enum class message : int16_t {
  verifying = 1,                // verification of a confirmed panel starts
  joined_key_too_long = 2,      // a group's values exceed the room of one key
  not_valid_in_file = 3,        // a value fails its verification-file rule
  out_of_range = 4,             // a value fails its range or list rule
  check_digit_wrong = 5,        // rule "B"
  prefix_or_check_digit = 6,    // rule "T"
  mandatory_file_missing = 7,   // a mandatory verification could not be made
  required_empty = 8,           // a required field is empty when the panel is confirmed
  fixed_length_not_full = 9,    // a fixed-length field left before it is full
  key_not_accepted = 10,        // a key the field does not take
  entry_timed_out = 11,         // the time for an entry ran out
  data_does_not_fit = 12,       // input-message data does not fit the field
  keyboard_only = 13,           // input-message data for a keyboard-only field
  data_id_missing = 15,         // input-message data without the mandatory identifier
  prompt = 16,                  // the last line of every box that waits for Enter
  bad_date_or_time = 17,        // an invalid date or time
  format_mismatch = 18,         // a value does not match its format record
};

void show_help(int16_t first, int16_t last, uint8_t style);

// One operator message record in the given style.
void show_message(message record, uint8_t style);

}  // namespace zor
