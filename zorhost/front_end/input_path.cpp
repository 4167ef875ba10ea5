#include "input_path.h"

#include <algorithm>
#include <vector>

#include "front_end.h"
#include "scan_elements.h"

namespace zor::zorhost {
namespace {

std::string too_long_words(std::size_t length) {
  return "scan refused: " + std::to_string(length) + " characters, a device message holds " +
         std::to_string(ZOR_MESSAGE_TEXT_MAX);
}

}  // namespace

bool input_path::scan(std::string_view text, scan_text written, int8_t kind) {
  const std::string bytes =
      written == scan_text::utf8 ? code_page_.from_utf8(text) : std::string(text);
  const SplitScan split = split_scan(bytes, s_.scan_format);
  if (!split.error.empty()) {
    refuse("scan refused: " + split.error);
    return false;
  }
  std::vector<std::string> taken;
  std::vector<ScanElement> left_out;
  if (!split.multi) {
    taken.push_back(bytes);
  } else {
    for (const ScanElement& e : split.elements) {
      const bool named = !s_.scan_elements ||
                         std::find(s_.scan_elements->begin(), s_.scan_elements->end(),
                                   e.identifier) != s_.scan_elements->end();
      if (named) {
        taken.push_back(e.message());
      } else {
        left_out.push_back(e);
      }
    }
  }
  // Whole or not at all: no element goes when one of them cannot.
  for (const std::string& m : taken) {
    if (m.size() > ZOR_MESSAGE_TEXT_MAX) {
      refuse(too_long_words(m.size()));
      return false;
    }
  }
  if (!left_out.empty() && s_.front) s_.front->status_words(left_out_words(left_out));
  // A single scan goes at once, as it always did, unless messages wait
  // their turn before it or one the module has not taken yet (a second
  // one would be dropped by the field visit the first leads to). The
  // elements of a split scan each wait for the module to wait for input,
  // the first too: one queued before a request would be dropped by its
  // first field visit.
  const bool one_waits = !s_.scan_variable && s_.host.message_waiting();
  for (std::string& each : taken) {
    message m{kind, std::move(each)};
    if (!split.multi && held_.empty() && !one_waits) {
      deliver(m);
    } else {
      held_.push_back(std::move(m));
    }
  }
  return !taken.empty();
}

void input_path::hand_on_next() {
  if (held_.empty()) return;
  // Into a variable nothing is dropped: one each wait keeps the order.
  if (!s_.scan_variable && s_.host.message_waiting()) return;
  deliver(held_.front());
  held_.pop_front();
}

void input_path::refuse_too_long() {
  refuse("scan refused: longer than the " + std::to_string(ZOR_MESSAGE_TEXT_MAX) +
         " characters a device message holds");
}

void input_path::deliver(const message& m) {
  if (s_.scan_variable) {
    s_.host.set_variable(*s_.scan_variable, s_.host.variable(*s_.scan_variable) + m.text);
  } else {
    s_.host.push_message(m.kind, m.text);
  }
}

void input_path::refuse(const std::string& words) {
  if (!s_.front) return;
  s_.front->signal();
  s_.front->status_words(words);
}

}  // namespace zor::zorhost
