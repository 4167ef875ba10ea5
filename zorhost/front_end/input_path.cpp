#include "input_path.h"

#include "front_end.h"

namespace zor::zorhost {

bool input_path::scan(std::string_view text, scan_text written, int8_t kind) {
  const std::string bytes =
      written == scan_text::utf8 ? code_page_.from_utf8(text) : std::string(text);
  if (bytes.size() > ZOR_MESSAGE_TEXT_MAX) {
    refuse("scan refused: " + std::to_string(bytes.size()) + " characters, a device message holds " +
           std::to_string(ZOR_MESSAGE_TEXT_MAX));
    return false;
  }
  if (s_.scan_variable) {
    s_.host.set_variable(*s_.scan_variable, s_.host.variable(*s_.scan_variable) + bytes);
  } else {
    s_.host.push_message(kind, bytes);
  }
  return true;
}

void input_path::refuse_too_long() {
  refuse("scan refused: longer than the " + std::to_string(ZOR_MESSAGE_TEXT_MAX) +
         " characters a device message holds");
}

void input_path::refuse(const std::string& words) {
  if (!s_.front) return;
  s_.front->signal();
  s_.front->status_words(words);
}

}  // namespace zor::zorhost
