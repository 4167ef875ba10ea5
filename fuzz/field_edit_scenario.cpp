// Field visits of PANELMOD's field editor: a field with fuzzed attributes
// inside their documented ranges, a second field that input messages may be
// routed to, and a timed stream of keys, input messages (also with length
// bytes that do not match their text) and stop requests. The input is bytes:
//   type, length, row, col, flags, precision, timeout, help range,
//   data id (count byte and characters), second field (type/length byte,
//   data id), starting text (count byte and characters),
//   then events: an opcode byte and its operands until the input ends.
// After every visit the editor's result, buffer, cursor and the screen must
// keep their properties.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "session.h"

#if ZOR_PANELMOD
#include "frame/dispatch.h"
#include "panel/definition/field_table.h"
#include "panel/input/field_editor.h"
#include "panel/input/input_message.h"

namespace zor::fuzz {

namespace {

constexpr int MAX_VISITS = 8;
constexpr int MAX_EVENTS = 64;
constexpr int TEMPLATE_LENGTH = 10;  // "MM-DD-YYYY"

// Reads the input byte by byte; past its end every byte is 0.
class reader {
 public:
  reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string text(std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += static_cast<char>(byte());
    return s;
  }
  // Printable characters only, as a field's value holds.
  std::string printable(std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += static_cast<char>(' ' + byte() % 95);
    return s;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A help file with the message records and a few help lines, as LoadFile
// hands it out: each record ended by a NUL.
std::string help_image() {
  std::string image;
  for (const char* line : {"0001 LINE ONE", "0002", "0003 A LINE THAT IS LONGER THAN THE BOX IS WIDE",
                           "0009 NOT FULL", "0010 KEY REFUSED", "0011 TIME IS UP",
                           "0012 TOO LONG", "0013 KEYBOARD ONLY", "0015 ID MISSING",
                           "0016 PRESS ENTER"}) {
    image += line;
    image += '\0';
  }
  return image;
}

const uint16_t KEYS[] = {ZOR_KEY_ENTER, ZOR_KEY_CANCEL, ZOR_KEY_PREV_FIELD, ZOR_KEY_OK,    ZOR_KEY_CLEAR,
                         ZOR_KEY_BACKSPACE, ZOR_KEY_NEXT_FIELD, ZOR_KEY_LEFT, ZOR_KEY_RIGHT, ZOR_KEY_HELP,
                         '.', ',', '-', '/', '0', 'a'};

void fill_field(zor::field& f, uint8_t type, int16_t length) {
  f = zor::field{};
  f.defined = 1;
  f.input_type = static_cast<uint8_t>(type % 9);
  f.length = length;
  f.mode = 'V';
  f.editable = 1;
  f.required = 1;
  f.result_var = 1;
}

void read_data_id(zor::field& f, reader& in) {
  const std::string id = in.printable(in.byte() % 5);
  std::memcpy(f.data_id, id.data(), id.size());
}

bool known_result(uint16_t result) {
  for (int r : {1, 2, 13, 21, 23, 256, 512, 768, 1024, 1536}) {
    if (result == r) return true;
  }
  return false;
}

// Events are due 10 ms apart, plus the gaps the input asks for. Returns the
// time of the last one.
uint64_t schedule_events(session& run, reader& in) {
  zor::host::Host& host = run.host;
  uint64_t at = host.now_ms() + 10;
  for (int n = 0; n < MAX_EVENTS && !in.done(); ++n, at += 10) {
    switch (in.byte() % 6) {
      case 0: {
        const uint8_t pick = in.byte();
        const uint16_t key = pick < sizeof KEYS / sizeof KEYS[0] ? KEYS[pick] : ' ' + pick % 95;
        host.schedule(at, [key](zor::host::Host& h) { h.push_key(key); });
        break;
      }
      case 1: {
        const auto kind = static_cast<int8_t>(in.byte());
        const std::string text = in.text(in.byte() % 98);
        host.schedule(at, [kind, text](zor::host::Host& h) { h.push_message(kind, text); });
        break;
      }
      case 2: {
        // As sent: the length byte says what it likes (or is missing), and
        // the whole may be longer than the message buffer. A message holds
        // at least its kind.
        const std::string raw = in.text(1 + in.byte() % 131);
        const std::vector<uint8_t> bytes(raw.begin(), raw.end());
        host.schedule(at, [bytes](zor::host::Host& h) { h.push_raw_message(bytes); });
        break;
      }
      case 3:
        at += in.byte() * 50u;
        break;
      case 4:
        host.schedule(at, [](zor::host::Host& h) { h.request_stop(); });
        break;
      default: {
        const uint16_t key = static_cast<uint16_t>(in.byte() << 8 | in.byte());
        host.schedule(at, [key](zor::host::Host& h) { h.push_key(key); });
        break;
      }
    }
  }
  // Whatever is still open at the end (a help box waiting for Enter, an
  // entry) is closed by the operator.
  uint64_t last = at;
  for (int i = 0; i < 3; ++i, at += 200) {
    host.schedule(at, [](zor::host::Host& h) { h.push_key(ZOR_KEY_ENTER); });
    last = at + 100;
    host.schedule(last, [](zor::host::Host& h) { h.push_key(ZOR_KEY_CANCEL); });
  }
  return last;
}

ZOR_FUZZ_CHECK void check_visit(uint16_t result, int16_t edited, std::size_t start_length,
                 const char (&values)[zor::FIELD_COUNT][41], const zor::host::Host& host) {
  if (!known_result(result)) fail("edit_field gave an unknown result", result);
  const std::size_t length = strnlen(zor::edit_buffer, zor::EDIT_BUFFER_SIZE);
  if (length >= static_cast<std::size_t>(zor::EDIT_BUFFER_SIZE)) fail("the edit buffer has no end");
  if (zor::edit_cursor < 0 || zor::edit_cursor >= zor::EDIT_BUFFER_SIZE) {
    fail("the edit cursor left the buffer", zor::edit_cursor);
  }
  const int16_t now = zor::panel.current_field;
  if (now < 0 || now >= zor::FIELD_COUNT) fail("current_field left the table", now);
  if (result != EDIT_DATA && now != edited) fail("current_field moved without data", edited, now);
  const zor::field& f = zor::panel.fields[now];
  std::size_t most = static_cast<std::size_t>(f.length);
  if (result != EDIT_DATA) {
    most = std::max({most + 1, static_cast<std::size_t>(TEMPLATE_LENGTH), start_length});
  }
  if (length > most) fail("the entry is longer than its field allows", long(length), long(most));
  for (int i = 0; i < zor::FIELD_COUNT; ++i) {
    if (std::strcmp(values[i], zor::panel.fields[i].value) != 0) fail("the editor wrote a value", i);
  }
  if (host.cursor_shape() != 0 && host.cursor_shape() != 4) fail("unknown cursor shape", host.cursor_shape());
  check_host(host);
}

void run_field_edit(session& run, const uint8_t* data, std::size_t size) {
  reader in(data, size);
  static const std::string help = help_image();
  const image_files files(run, help);

  zor::field& f = zor::panel.fields[0];
  const uint8_t type = in.byte();
  const auto length = static_cast<int16_t>(1 + in.byte() % 39);
  fill_field(f, type, length);
  f.row = static_cast<uint8_t>(in.byte() % 20);
  f.col = static_cast<uint8_t>(in.byte() % 39);
  const uint8_t flags = in.byte();
  f.mode = flags & 1 ? 'F' : 'V';
  f.is_signed = flags >> 1 & 1;
  f.editable = flags >> 2 & 1;
  f.keep_data_id = flags >> 3 & 1;
  f.data_id_mandatory = flags >> 4 & 1;
  zor::field_dump_switch = flags >> 5 & 1;
  f.precision = static_cast<int16_t>(in.byte() % 4 - 1);
  const auto timeout = static_cast<int16_t>(static_cast<int8_t>(in.byte()));
  f.help_start = static_cast<int16_t>(in.byte() % 20);
  f.help_end = static_cast<int16_t>(in.byte() % 20);
  read_data_id(f, in);

  const uint8_t second = in.byte();
  fill_field(zor::panel.fields[5], second, static_cast<int16_t>(1 + second % 39));
  read_data_id(zor::panel.fields[5], in);
  zor::panel.fields[5].row = 21;
  zor::panel.fields[5].mode = second & 0x80 ? 'F' : 'V';

  std::string start = in.printable(in.byte() % 41);
  char values[zor::FIELD_COUNT][41];
  for (int i = 0; i < zor::FIELD_COUNT; ++i) std::memcpy(values[i], zor::panel.fields[i].value, 41);

  const uint64_t last = schedule_events(run, in);
  for (int visit = 0; visit < MAX_VISITS && run.host.now_ms() < last; ++visit) {
    const int16_t edited = zor::panel.current_field;
    const uint16_t result = zor::edit_field(start.c_str(), timeout);
    check_visit(result, edited, start.size(), values, run.host);
    // The next visit starts from what was entered, as the panel run does.
    start = zor::edit_buffer;
    zor::panel.current_field = 0;
  }
}

const scenario_registration field_edit{'E', "field_edit", run_field_edit};

}  // namespace

}  // namespace zor::fuzz
#endif
