/*
 * Finds the parameters and statement ends of an SQL text. One scanner walks the text once and
 * passes the marks to a callback; the three functions below count, rewrite or test from those
 * positions.
 */
#include "placeholders.h"

#include <cstddef>

namespace zor::host {
namespace {

// Calls `on_mark(position)` for each `?` and `;` outside '...', "...", --
// and /* */ (a doubled quote inside quotes stays inside them).
template <typename F>
void each_mark(std::string_view sql, F on_mark) {
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      for (++i; i < n; ++i) {
        if (sql[i] != c) continue;
        if (i + 1 < n && sql[i + 1] == c) {
          ++i;  // a doubled quote
          continue;
        }
        break;
      }
      ++i;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      std::size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else {
      if (c == '?' || c == ';') on_mark(i);
      ++i;
    }
  }
}

}  // namespace

int parameter_count(std::string_view sql) {
  int count = 0;
  each_mark(sql, [&](std::size_t at) { count += sql[at] == '?' ? 1 : 0; });
  return count;
}

std::string numbered_parameters(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  std::size_t copied = 0;
  int number = 0;
  // "a = ? AND b = '?'" becomes "a = $1 AND b = '?'": the text between marks is copied as it
  // stands.
  each_mark(sql, [&](std::size_t at) {
    if (sql[at] != '?') return;
    out.append(sql.substr(copied, at - copied));
    out += '$';
    out += std::to_string(++number);
    copied = at + 1;
  });
  out.append(sql.substr(copied));
  return out;
}

bool several_statements(std::string_view sql) {
  bool several = false;
  each_mark(sql, [&](std::size_t at) {
    if (sql[at] != ';') return;
    // A closing ; alone is not another statement: "SELECT 1; " gives false, "SELECT 1; SELECT 2"
    // true.
    std::size_t next = sql.find_first_not_of(" \t\r\n;", at);
    if (next != std::string_view::npos) several = true;
  });
  return several;
}

}  // namespace zor::host
