// Help-file images of any shape (unsorted, without a final NUL inside the
// size, empty) behind LoadFile, and SET_FIE parameter texts of any content.
// The input after the scenario byte:
//   two bytes     the image size n, low byte first (cut to what follows)
//   n bytes       the image, exactly as LoadFile hands it out
//   lines         V<text>  host variable 1 gets the text, then SET_FIE VAR=1
//                 H<text>  SET_FIE HELP=<text>
//                 F<text>  SET_HEL FILE=<text>
//                 L<text>  the lookups, with <text> as record number and value
//                 C        CLEAR_P
// Every lookup must stay inside the image and give a record equal to its
// key; every field that a definition completes must keep the table's limits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "session.h"
#include "zor/module.h"

#if ZOR_PANELMOD
#include "frame/request_fields.h"
#include "panel/definition/field_table.h"
#include "panel/definition/lookup.h"

namespace zor::fuzz {

namespace {

constexpr int MAX_REQUESTS = 32;

ZOR_FUZZ_CHECK bool ended_within(const char* text, std::size_t capacity) {
  return std::memchr(text, '\0', capacity) != nullptr;
}

ZOR_FUZZ_CHECK void check_table() {
  const field_table& t = panel;
  if (t.current_field < 0 || t.current_field >= FIELD_COUNT) fail("current_field", t.current_field);
  if (!ended_within(t.help_file, sizeof t.help_file)) fail("help_file is not ended");
  if (!ended_within(t.decimal_style, sizeof t.decimal_style)) fail("decimal_style is not ended");
  for (int i = 0; i < FIELD_COUNT; ++i) {
    const field& f = t.fields[i];
    if (!ended_within(f.value, sizeof f.value) || !ended_within(f.verify_file, sizeof f.verify_file) ||
        !ended_within(f.verify_prefix, sizeof f.verify_prefix) ||
        !ended_within(f.data_id, sizeof f.data_id)) {
      fail("a field text is not ended", i);
    }
    if (f.defined != 1) continue;
    if (f.input_type > INPUT_PASSWORD) fail("input_type", i, f.input_type);
    if (f.length < 1 || f.length > 39) fail("length", i, f.length);
    if (f.row > 19 || f.col > 38) fail("position", f.row, f.col);
    if (f.mode != 'F' && f.mode != 'V') fail("mode", i, f.mode);
    if (f.result_var < 1 || f.result_var > 19) fail("result_var", i, f.result_var);
    for (int16_t r : {f.help_start, f.help_end}) {
      if (r < 0 || r > 9999) fail("help range", i, r);
    }
  }
}

// A record handed out by a lookup: a NUL-ended text equal to the key over
// `width` characters (0: whole).
ZOR_FUZZ_CHECK void check_record(const char* record, const char* key, int width) {
  if (record == nullptr) return;
  int order = width > 0 ? std::strncmp(record, key, static_cast<std::size_t>(width))
                        : std::strcmp(record, key);
  if (order != 0) fail("a lookup gave a record that is not its key", width);
}

ZOR_FUZZ_CHECK void check_search(const image_files& h, const std::string& key, int width) {
  const char* found = search_records(h.image(), h.size(), key.c_str(), width);
  if (found == nullptr) return;
  if (found < h.image() || found >= h.image() + h.size()) fail("a record outside the image");
  if (found != h.image() && found[-1] != '\0') fail("a record that does not start a record");
}

void lookups(image_files& h, const std::string& text) {
  const auto number = static_cast<int16_t>(parse_number(text.c_str()));
  char key[8];
  std::snprintf(key, sizeof key, "%04d", number);
  check_record(find_numbered_record("HELP.VAL", number, 4), key, 4);
  uint16_t status = 99;
  check_record(find_value_record("B_X.VAL", text.c_str(), &status), text.c_str(), 0);
  if (status > 1) fail("find_value_record status", status);
  if (check_value_list("NONE.VAL", '3', text.c_str()) != 4) fail("an unloadable list file");
  if (check_value_list("B_X.VAL", '2', text.c_str()) > 1) fail("check_value_list");
  check_search(h, text, 0);
  check_search(h, text, 4);
}

void run_help_file(session& run, const uint8_t* data, std::size_t size) {
  if (size < 2) return;
  std::size_t n = data[0] | (std::size_t{data[1]} << 8);
  data += 2;
  size -= 2;
  if (n > size) n = size;
  image_files h(run, std::string_view(reinterpret_cast<const char*>(data), n));
  // The first SET_FIE shows the banner, whose delay takes keys: Cancel cuts
  // it short, so that the key the session queues is left for a report.
  run.host.push_key(ZOR_KEY_CANCEL);

  std::string_view input(reinterpret_cast<const char*>(data + n), size - n);
  for (int requests = 0; !input.empty() && requests < MAX_REQUESTS; ++requests) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    const std::string text(line.empty() ? line : line.substr(1));
    switch (line.empty() ? '\0' : line[0]) {
      case 'V':
        run.host.set_variable(1, text);
        run.request(ZOR_REQUEST_COMMAND, "13SET_FIE VAR=1");
        break;
      case 'H':
        run.request(ZOR_REQUEST_COMMAND, "99SET_FIE HELP=" + text);
        break;
      case 'F':
        run.request(ZOR_REQUEST_COMMAND, "99SET_HEL FILE=" + text);
        break;
      case 'C':
        run.request(ZOR_REQUEST_COMMAND, "07CLEAR_P");
        break;
      case 'L':
        lookups(h, text);
        break;
      default:
        break;
    }
    check_table();
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
}

const scenario_registration help_file{'H', "help file", run_help_file};

}  // namespace

}  // namespace zor::fuzz
#endif
