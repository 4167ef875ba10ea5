/*
 * Joins the modules' code table with command texts built at run time and serves it as a span, a
 * lookup and Markdown. All three go through rows(), whose first call builds the table; the
 * pointers and the span handed out stay valid until static destruction at exit.
 */
#include "report_codes.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "zor/report_codes.h"

namespace zor::zorhost {
namespace {

// The command column from a code's places, as the table's names join them.
std::string command_text(report::places where) {
  std::string text;
  for (std::size_t bit = 0; bit < std::size(report::PLACE_NAMES); ++bit) {
    // Bit n stands for PLACE_NAMES[n]: a `where` of 5 joins names 0 and 2.
    if ((where & (report::places{1} << bit)) == 0) continue;
    if (!text.empty()) text += ", ";
    text += report::PLACE_NAMES[bit];
  }
  return text;
}

// zor/report_codes.def's rows, with their command texts made once.
struct table {
  // The rows' command pointers point into these strings, so a copied table would still point into
  // the one it came from.
  std::array<std::string, report::CODE_COUNT> commands;
  std::array<report_code, report::CODE_COUNT> rows;

  table() {
    for (std::size_t i = 0; i < report::CODE_COUNT; ++i) {
      const report::row& r = report::TABLE[i];
      commands[i] = command_text(r.where);
      rows[i] = report_code{r.code, commands[i].c_str(), r.meaning, r.mend};
    }
  }
};

const std::array<report_code, report::CODE_COUNT>& rows() {
  static const table t;
  return t.rows;
}

}  // namespace

std::span<const report_code> report_codes() { return rows(); }

const report_code* find_report_code(std::string_view code) {
  auto it = std::find_if(rows().begin(), rows().end(),
                         [code](const report_code& r) { return code == r.code; });
  return it == rows().end() ? nullptr : &*it;
}

std::string report_codes_markdown() {
  std::string out = "| Code | Command | Meaning | Usual mend |\n|---|---|---|---|\n";
  for (const report_code& r : rows()) {
    out += std::string("| ") + r.code + " | " + r.command + " | " + r.meaning + " | " + r.mend + " |\n";
  }
  return out;
}

}  // namespace zor::zorhost
