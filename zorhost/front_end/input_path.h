// The one path every device message takes, whatever its source: the
// terminal's scanner line, the scanner FIFO, a keyboard wedge (terminal or
// browser), the browser's scan field, an events file's `scan`, zor.scan.
// Here, once for every source, a scan's text becomes the code page's
// bytes; a multi-element scan (a GS1 element string, a 15434 envelope) is
// split into one device message per element, the elements the script's
// list leaves out said in words; and the room of a device message is
// applied: a scan too long for it, or malformed, is refused whole with the
// signal and words for the operator, never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

  // One scan: true when something of it reached the module (or the
  // script's scan variable) or waits its turn to, false when it was refused
  // or every element was left out.
  bool scan(std::string_view text, scan_text written = scan_text::utf8, int8_t kind = 0);
  // A scan its source did not keep because it outgrew a device message
  // (a FIFO line, a wedge scan): refused as scan() refuses one.
  void refuse_too_long();

  // While the module waits for input (each WaitEvent): the next message
  // that waits its turn, once the one before has been taken. The module
  // drops the messages waiting when a field visit starts, so the elements
  // of one scan are handed over one at a time, each when the module waits
  // again after the last, in whatever field that left it.
  void hand_on_next();
  // Messages waiting their turn.
  std::size_t held() const { return held_.size(); }

 private:
  struct message {
    int8_t kind;
    std::string text;
  };
  void refuse(const std::string& words);
  void deliver(const message& m);

  session& s_;
  const charset& code_page_;
  std::deque<message> held_;
};

}  // namespace zor::zorhost
