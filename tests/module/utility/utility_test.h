// Helpers for the utility command tests: request texts laid out by block
// position, what a bad-request report left on the screen, and a table of
// requests each command must refuse.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/module_fixture.h"

namespace zor::test {

// A command text that starts with `name` and holds each field at its block
// position (the two length digits are positions 0 and 1), blanks between.
// With `length` the text is padded with blanks or cut to that request length.
inline std::string fields(const std::string& name,
                          std::initializer_list<std::pair<int, std::string>> at,
                          int length = -1) {
  std::string text = name;
  for (const auto& [position, value] : at) {
    const auto offset = static_cast<std::size_t>(position - 2);
    if (text.size() < offset + value.size()) text.resize(offset + value.size(), ' ');
    text.replace(offset, value.size(), value);
  }
  if (length >= 0) text.resize(static_cast<std::size_t>(length), ' ');
  return text;
}

// A request a command must refuse with a bad-request report of `code`.
struct bad_request {
  const char* what;
  std::string text;                      // the command text
  const char* code;
  const char* length_digits = nullptr;  // instead of the text's own length
};

class UtilityTest : public ModuleTest {
 protected:
  // A request that waited for a key nobody sent ends only by the watchdog.
  void TearDown() override { EXPECT_FALSE(host.watchdog_fired()); }

  // The two code characters of a bad-request report on row 0, or "" when
  // row 0 shows no report.
  std::string reported_code() const {
    const std::string top = row(0);
    if (top.rfind("Bad CZOR(", 0) != 0) return "";
    return top.substr(9, 2);
  }

  // A request expected to be reported: a key is queued for the report's wait.
  // A bad-request report must show the request block itself, its first 18
  // characters from column 13.
  uint16_t command_reported(const std::string& text) {
    host.push_key('x');
    const uint16_t result = command(text);
    if (!reported_code().empty()) {
      const std::string shown = block_for(text).substr(0, 18);
      EXPECT_EQ(row(0).substr(13, shown.size()), shown) << "the report shows the request";
    }
    return result;
  }

  // Each request in turn is refused: result 0, the report's code, the request
  // block shown, the report's key taken. `before` runs ahead of every request;
  // `unchanged` holds the command's checks that a refused request changed
  // nothing.
  void expect_refused(const std::vector<bad_request>& cases,
                      const std::function<void()>& before = [] {},
                      const std::function<void()>& unchanged = [] {}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      before();
      const std::string block =
          c.length_digits != nullptr ? c.length_digits + c.text : block_for(c.text);
      host.push_key('x');
      EXPECT_EQ(raw(block), 0);
      EXPECT_EQ(reported_code(), c.code);
      const std::string shown = block.substr(0, 18);
      EXPECT_EQ(row(0).substr(13, shown.size()), shown) << "the report shows the request";
      EXPECT_FALSE(host.key_waiting()) << "the report waits for the key";
      unchanged();
    }
  }

  // Calls of one service whose first argument was `arg0`.
  int calls_with(uint16_t number, uint32_t arg0) const {
    int n = 0;
    for (const auto& call : host.calls()) {
      if (call.number == number && call.arg[0] == arg0) ++n;
    }
    return n;
  }
};

}  // namespace zor::test
