// The keyword reader shared by SET_FIE, SET_HEL and EXEC_PA.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/definition/keyword_list.h"

namespace zor {
namespace {

// The tokens of a keyword's window; {"<absent>"} when the keyword is missing.
std::vector<std::string> tokens(const char* text, const char* key, std::size_t window) {
  value_window w{};
  if (!read_keyword(text, key, window, w)) return {"<absent>"};
  std::vector<std::string> out;
  token_text token;
  for (int i = 0; window_token(w, i, token); ++i) out.emplace_back(token);
  return out;
}

TEST(KeywordList, FirstOccurrenceWindowAndTokens) {
  struct keyword_case {
    const char* text;
    const char* key;
    std::size_t window;
    std::vector<std::string> expected;
  };
  const keyword_case cases[] = {
      {"FI=3,INPUT=NUM", "FI=", 10, {"3", "INPUT", "NU"}},
      {"FI=3 FI=4", "FI=", 10, {"3", "FI", "4"}},
      // No delimiter is needed in front: DI= is met at the end of KEEPDI=.
      {"KEEPDI=Y,DI=AB", "DI=", 10, {"Y", "DI", "AB"}},
      {"DI=AB,KEEPDI=Y", "DI=", 10, {"AB", "KEEPDI"}},
      {"fi=3", "FI=", 10, {"<absent>"}},
      {"HELP=101,104", "HELP=", 15, {"101", "104"}},
      // The window ends the value: 10 characters cut the second part.
      {"HELP=10000,20000,30000", "HELP=", 10, {"10000", "2000"}},
      {"HELP=10000,20000,30000", "HELP=", 15, {"10000", "20000", "300"}},
      {"VERT=R,5,9", "VERT=", 15, {"R", "5", "9"}},
      {"VERT=T,37", "VERT=", 15, {"T", "37"}},
      {"LEN=, ,= ", "LEN=", 10, {}},
      {"LEN=", "LEN=", 10, {}},
      {"ERET=A,T=30", "T=", 15, {"A", "T", "30"}},
      {"X=,,,,abc", "X=", 10, {"abc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.key);
    EXPECT_EQ(tokens(c.text, c.key, c.window), c.expected);
  }
}

TEST(KeywordList, NumbersByLeadingDigitsHeldAtTheSixteenBitLimits) {
  struct number_case {
    const char* token;
    int16_t expected;
  };
  const number_case cases[] = {
      {"12", 12},       {"-8.2", -8},       {"+7", 7},          {"5A", 5},
      {"A5", 0},        {"", 0},            {"32767", 32767},   {"32768", 32767},
      {"65544", 32767}, {"-32768", -32768}, {"-70000", -32768}, {"99999999999999", 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(token_number(c.token), c.expected);
  }
}

}  // namespace
}  // namespace zor
