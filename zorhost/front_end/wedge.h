// Keyboard-wedge scanners: a scan arrives as typed characters, framed by a
// prefix and, when the scanner is set up with one, a suffix. Fed the keys
// with their arrival times, a wedge yields the keys as typed or one device
// message. A sequence whose characters come further apart than the gap is
// a person typing, and reaches the panel key by key.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zor/module.h"

namespace zor::zorhost {

struct wedge_rule {
  std::string prefix;  // at least one character
  std::string suffix;  // empty: a scan ends when the gap passes without a character
  std::chrono::milliseconds gap{200};  // the most time between two characters of a scan
  std::size_t max_length = ZOR_MESSAGE_TEXT_MAX;
};

// One character by name: ^B (caret notation), an ASCII control name (STX,
// ETX, GS, CR, ...), or Enter, Tab, Esc, Space. Any letter case.
std::optional<char> character_named(std::string_view name);

// "PREFIX[,SUFFIX]": each part one character name, or characters written
// one by one as printable characters and ^X. Throws std::invalid_argument
// with the reason.
wedge_rule parse_wedge(std::string_view text);

class wedge {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // What a wedge hands on, in order.
  struct event {
    enum kind_t { typed, scan, too_long } kind;
    int key = 0;       // typed: the key as it was fed
    std::string text;  // scan: the characters between prefix and suffix
  };

  explicit wedge(wedge_rule rule) : rule_(std::move(rule)) {}

  // A key as it arrived: 0 to 255 are characters; any other value is a key
  // no scanner sends, which ends a sequence as the gap would.
  std::vector<event> feed(int key, time_point at);
  // Time passing without a key: ends a sequence whose gap has passed.
  std::vector<event> tick(time_point now);
  // When tick next has something to do; time_point::max() when idle.
  time_point deadline() const;

 private:
  enum class state { idle, prefix, body, discarding };
  void step(int key, time_point at, std::vector<event>& out);
  void expire(time_point now, std::vector<event>& out);
  void end_sequence(std::vector<event>& out);
  void pass_on_held(std::vector<event>& out);

  wedge_rule rule_;
  state state_ = state::idle;
  std::deque<int> held_;  // the sequence's keys, handed on as typed if it is no scan
  std::string body_;      // the characters after the prefix
  time_point last_{};
};

}  // namespace zor::zorhost
