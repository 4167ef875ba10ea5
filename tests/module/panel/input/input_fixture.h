// The fixture of the field input tests: fields written straight into the
// field table, a help file whose message records name themselves, and a
// record of every help line shown at the top of the pop-up box.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "panel/definition/field_table.h"
#include "panel/input/field_editor.h"
#include "panel/input/help_display.h"
#include "panel/input/input_message.h"
#include "support/module_fixture.h"

namespace zor::test {

struct field_setup {
  uint8_t defined = 1;
  uint8_t type = INPUT_AIALPHA;
  int16_t length = 10;
  uint8_t row = 10;
  uint8_t col = 5;
  char mode = 'V';
  uint8_t is_signed = 0;
  int16_t precision = 0;
  uint8_t editable = 1;
  const char* data_id = "";
  uint8_t keep_data_id = 0;
  uint16_t data_id_mandatory = 0;
  int16_t help_start = 0;
  int16_t help_end = 0;
};

// The message records of the help file, by number; each text says what it is.
inline std::vector<std::string> message_records() {
  return {"0009 NOT FULL",      "0010 KEY REFUSED",   "0011 TIME IS UP",
          "0012 DATA TOO LONG", "0013 KEYBOARD ONLY", "0015 ID MISSING",
          "0016 PRESS ENTER NOW"};
}

class FieldInputTest : public ModuleTest {
 protected:
  FieldInputTest() {
    write_file("HELP.VAL", message_records());
    host.on_service = [this] {
      const zor::host::service_call& c = host.calls().back();
      // The first line of a pop-up box: WriteTextAttr at row 2, column 3.
      if (c.number == ZOR_WRITE_TEXT_ATTR && c.arg[2] == 2 && c.arg[3] == 3) {
        shown.push_back(trimmed(host.row_text(2).substr(3, 22)));
      }
    };
  }
  ~FieldInputTest() override { host.on_service = nullptr; }

  // Defines field `index` with `s` and makes it the current field.
  zor::field& define(int index, const field_setup& s) {
    zor::field& f = zor::panel.fields[index];
    f = zor::field{};
    f.defined = s.defined;
    f.input_type = s.type;
    f.length = s.length;
    f.row = s.row;
    f.col = s.col;
    f.mode = s.mode;
    f.is_signed = s.is_signed;
    f.precision = s.precision;
    f.editable = s.editable;
    std::strncpy(f.data_id, s.data_id, sizeof f.data_id - 1);
    f.keep_data_id = s.keep_data_id;
    f.data_id_mandatory = s.data_id_mandatory;
    f.help_start = s.help_start;
    f.help_end = s.help_end;
    f.required = 1;
    f.result_var = 1;
    zor::panel.current_field = static_cast<int16_t>(index);
    return f;
  }

  // `count` screen cells from (row, col).
  std::string cells(int r, int col, int count) const {
    return row(r).substr(static_cast<std::size_t>(col), static_cast<std::size_t>(count));
  }

  static std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  int signals() const { return host.count(ZOR_EMIT_SIGNAL); }

  // Input that arrives `ms` milliseconds from now, once the editor is waiting.
  void key_at(uint64_t ms, uint16_t key) {
    host.schedule(host.now_ms() + ms, [key](zor::host::Host& h) { h.push_key(key); });
  }
  void text_at(uint64_t ms, const std::string& text) {
    host.schedule(host.now_ms() + ms, [text](zor::host::Host& h) { h.push_text(text); });
  }
  void message_at(uint64_t ms, int8_t kind, const std::string& text) {
    host.schedule(host.now_ms() + ms,
                  [kind, text](zor::host::Host& h) { h.push_message(kind, text); });
  }
  void raw_message_at(uint64_t ms, const std::vector<uint8_t>& bytes) {
    host.schedule(host.now_ms() + ms, [bytes](zor::host::Host& h) { h.push_raw_message(bytes); });
  }

  // Acceptance signals: EmitSignal 0, 2, 3 directly followed by SetSignal 0, 60.
  int acceptance_signals() const {
    int n = 0;
    const auto& calls = host.calls();
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
      const auto& emit = calls[i];
      const auto& set = calls[i + 1];
      if (emit.number == ZOR_EMIT_SIGNAL && emit.arg[0] == 0 && emit.arg[1] == 2 &&
          emit.arg[2] == 3 && set.number == ZOR_SET_SIGNAL && set.arg[0] == 0 && set.arg[1] == 60) {
        ++n;
      }
    }
    return n;
  }

  // First lines of every pop-up box shown, in order.
  std::vector<std::string> shown;
};

}  // namespace zor::test
