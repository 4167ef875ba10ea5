// The one path every device message takes, whatever its source: the
// terminal's scanner line, the scanner FIFO, a keyboard wedge (terminal or
// browser), the browser's scan field, an events file's `scan`, zor.scan.
// Here a scan's text becomes the code page's bytes, once, and the room of
// a device message is applied, once: a scan too long for it is refused
// whole with the signal and words for the operator, never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "charset.h"
#include "session.h"
#include "zor/module.h"

namespace zor::zorhost {

// How a source writes the characters of a scan beyond ASCII.
enum class scan_text {
  utf8,       // as terminals, browsers, text files and Lua sources do
  code_page,  // already the code page's bytes (the browser's wedge turns each key into one)
};

class input_path {
 public:
  input_path(session& s, const charset& code_page) : s_(s), code_page_(code_page) {}

  // One scan: true when it reached the module (or the script's scan
  // variable), false when it was refused.
  bool scan(std::string_view text, scan_text written = scan_text::utf8, int8_t kind = 0);
  // A scan its source did not keep because it outgrew a device message
  // (a FIFO line, a wedge scan): refused as scan() refuses one.
  void refuse_too_long();

 private:
  void refuse(const std::string& words);

  session& s_;
  const charset& code_page_;
};

}  // namespace zor::zorhost
