// Helpers for the utility command tests: request texts laid out by block
// position, and what a bad-request report left on the screen.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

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
