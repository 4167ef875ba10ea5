#include "panel/input/input_message.h"

#include <cstring>

#include "frame/host_services.h"
#include "panel/definition/field_table.h"
#include "panel/input/field_editor.h"
#include "panel/input/help_display.h"

namespace zor {

uint8_t message_buffer[MESSAGE_BUFFER_SIZE];

namespace {

constexpr int KIND_OFFSET = 0;
constexpr int LENGTH_OFFSET = 2;
constexpr int TEXT_OFFSET = ZOR_MESSAGE_HEADER;
constexpr int TEXT_ROOM = ZOR_MESSAGE_TEXT_MAX;

struct action_token {
  const char* text;
  uint16_t length;
  uint16_t key;
};

// Compared in this order with the start of the message text.
constexpr action_token TOKENS[] = {
    {"$OK$", 4, ZOR_KEY_OK},       {"$LT$", 4, ZOR_KEY_PREV_FIELD}, {"$RT$", 4, ZOR_KEY_NEXT_FIELD},
    {"$CAN$", 5, ZOR_KEY_CANCEL},  {"$CLR$", 5, ZOR_KEY_CLEAR},     {"$ENT$", 5, ZOR_KEY_ENTER},
};

const char* message_text() { return reinterpret_cast<const char*>(message_buffer + TEXT_OFFSET); }

int8_t message_kind() { return static_cast<int8_t>(message_buffer[KIND_OFFSET]); }

// The length byte as sent, but never more than the text room: a length byte
// that claims more than the buffer holds must not make anything read past it.
int message_length() {
  const int stated = static_cast<int8_t>(message_buffer[LENGTH_OFFSET]);
  return stated > TEXT_ROOM ? TEXT_ROOM : stated;
}

// Prefixes (tokens, data identifiers of at most 4 characters) are compared
// over their own length, whatever the length byte says; all of them lie
// inside the text room.
bool text_begins_with(const char* prefix, int prefix_length) {
  return std::strncmp(message_text(), prefix, static_cast<std::size_t>(prefix_length)) == 0;
}

uint16_t token_key() {
  for (const action_token& token : TOKENS) {
    if (text_begins_with(token.text, token.length)) return token.key;
  }
  return 0;
}

// Mode "F": exactly the field's length; otherwise at most it, with a
// negative length (a length byte shorter than the identifier) taken as a
// large unsigned number and so refused.
bool length_fits(const field& f, int data_length) {
  if (f.mode == 'F') return data_length == f.length;
  return static_cast<uint16_t>(data_length) <= static_cast<uint16_t>(f.length);
}

int data_id_length(const field& f) {
  int length = 0;
  while (length < static_cast<int>(sizeof f.data_id) && f.data_id[length] != '\0') ++length;
  return length;
}

// The prefix stripped from the text for field f: nothing when the field
// keeps its identifier, else the identifier.
int stripped_length(const field& f) { return f.keep_data_id == 1 ? 0 : data_id_length(f); }

// The edit buffer ends where the copy stopped: a length byte that claims more
// than the message carries must not leave the bytes of an earlier entry
// inside the field's data.
void take_data(const field& f, const char* data, int data_length, uint8_t flag) {
  int limit = data_length;
  if (limit > EDIT_BUFFER_SIZE - 1) limit = EDIT_BUFFER_SIZE - 1;
  const int room = static_cast<int>(message_text() + TEXT_ROOM - data);
  if (limit > room) limit = room;
  int copied = 0;
  while (copied < limit && data[copied] != '\0') {
    edit_buffer[copied] = data[copied];
    ++copied;
  }
  edit_buffer[copied] = '\0';

  WriteRepeated(f.row, f.col, '_', static_cast<uint16_t>(f.length));
  if (f.input_type == INPUT_PASSWORD) {
    WriteRepeated(f.row, f.col, '*', static_cast<uint16_t>(copied));
  } else {
    WriteText(edit_buffer, static_cast<uint16_t>(copied), f.row, f.col, flag);
  }
}

// Data carried under field f's identifier, when its length rule takes it.
bool take_identified(const field& f) {
  const int prefix = stripped_length(f);
  const int data_length = message_length() - prefix;
  if (!length_fits(f, data_length)) return false;
  take_data(f, message_text() + prefix, data_length, 0);
  return true;
}

bool identified_by(const field& f) {
  const int id_length = data_id_length(f);
  return id_length > 0 && text_begins_with(f.data_id, id_length);
}

}  // namespace

bool receive_message() {
  // Cleared first so that bytes beyond what this message carries are zero,
  // never the tail of an earlier message.
  std::memset(message_buffer, 0, sizeof message_buffer);
  return ReceiveMessage(message_buffer, MESSAGE_BUFFER_SIZE) == ZOR_OK;
}

bool message_carries_data() {
  const int8_t kind = message_kind();
  return kind != MESSAGE_KIND_NO_DATA_A && kind != MESSAGE_KIND_NO_DATA_B;
}

void sound_acceptance_signal() {
  EmitSignal(0, 2, 3);
  SetSignal(0, 60);
}

uint16_t message_action() {
  if (!message_carries_data()) return static_cast<uint16_t>(message_kind());
  sound_acceptance_signal();
  return token_key();
}

uint16_t accept_input_message() {
  const uint16_t key = token_key();
  if (key != 0) return key;

  field& current = current_field();
  if (identified_by(current)) {
    if (take_identified(current)) return EDIT_DATA;
    show_message(message::data_does_not_fit, HELP_TIMED);
    return MESSAGE_REJECTED;
  }

  for (int16_t i = 0; i < FIELD_COUNT; ++i) {
    const field& other = panel.fields[i];
    if (other.defined != 1 || !identified_by(other)) continue;
    if (take_identified(other)) {
      panel.current_field = i;
      return EDIT_DATA;
    }
  }

  if (current.input_type == INPUT_ALPHA || current.input_type == INPUT_NUM) {
    show_message(message::keyboard_only, HELP_TIMED);
    return MESSAGE_REJECTED;
  }
  if (data_id_length(current) > 0 && current.data_id_mandatory == 1) {
    show_message(message::data_id_missing, HELP_TIMED);
    return MESSAGE_REJECTED;
  }
  const int whole = message_length();
  if (length_fits(current, whole)) {
    // Data without an identifier came straight from a device. WriteText's
    // final 1 says so: our host keeps such cells as device input
    // (attribute 2) and its terminal draws them in a colour of their own.
    take_data(current, message_text(), whole, 1);
    return EDIT_DATA;
  }
  show_message(message::data_does_not_fit, HELP_TIMED);
  return MESSAGE_REJECTED;
}

void load_input_message() { std::memset(message_buffer, 0, sizeof message_buffer); }

}  // namespace zor
