/*
 * Draws the key map as text rows framed by a border: a title, a row for each binding, the status,
 * and a closing hint. The bindings come from key_bindings(), so a new row in that table shows up
 * here by itself.
 */
#include "key_map_box.h"

#include <cstdio>

#include "key_bindings.h"
#include "screen.h"

namespace zor::zorhost {
namespace {

constexpr std::size_t INSIDE = host::SCREEN_COLS - 4;  // "| " and " |"
constexpr int STATUS_LINES = 2;

std::string boxed(std::string_view text) {
  // The text is cut to the inside width, then padded to one column short of the screen, so the
  // closing bar lands in the last column for short and long text alike.
  std::string line = "| " + std::string(text.substr(0, INSIDE));
  line.resize(host::SCREEN_COLS - 1, ' ');
  return line + "|";
}

}  // namespace

std::vector<std::string> key_map_box(std::string_view status) {
  const std::string border = "+" + std::string(host::SCREEN_COLS - 2, '-') + "+";
  std::vector<std::string> rows{border, boxed("Keys"), boxed("")};
  for (const auto& b : key_bindings()) {
    std::string keys;
    for (term_key k : b.keys) {
      if (k == term_key::none) continue;
      if (!keys.empty()) keys += ", ";
      keys += key_label(k);
    }
    char line[64];
    std::snprintf(line, sizeof line, "%-14s %s", keys.c_str(), b.meaning);
    rows.push_back(boxed(line));
  }
  rows.push_back(boxed("Characters     typed as they are"));
  rows.push_back(boxed(""));
  // The status wrapped at the box's edge; its first blank is the status
  // line's margin, which the box has of its own.
  if (!status.empty() && status.front() == ' ') status.remove_prefix(1);
  // Both rows are added even when the status is short or empty. The min keeps remove_prefix within
  // the view, and what is left after the second row is dropped.
  for (int i = 0; i < STATUS_LINES; ++i) {
    rows.push_back(boxed(status.substr(0, std::min(status.size(), INSIDE))));
    status.remove_prefix(std::min(status.size(), INSIDE));
  }
  while (rows.size() < static_cast<std::size_t>(host::SCREEN_ROWS) - 2) rows.push_back(boxed(""));
  // The filler stops two rows short to leave room for this hint and the border. It can only add
  // rows: the box takes nine besides the bindings, so their number has to stay within SCREEN_ROWS
  // minus nine.
  rows.push_back(boxed("Any key: back to the panel"));
  rows.push_back(border);
  return rows;
}

}  // namespace zor::zorhost
