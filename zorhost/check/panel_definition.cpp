/*
 * Runs the help file's definitions and run settings through the module's own commands in a sandbox
 * and turns the report codes into findings. check_definitions comes first: it builds the
 * panel_definition, with fields in number order and settings in file order, that check_layout and
 * check_named_records then read. Those two run no command; they compare positions and look up
 * records. The commands leave their result in the global panel, so the order of the runs matters:
 * definitions go in file order, and run settings follow once the fields stand.
 */
#include "check/panel_definition.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "panel/definition/keyword_list.h"
#include "report_codes.h"

namespace zor::zorhost::check {
namespace {

std::string in_words(const std::string& code) {
  // A code that is not in the table is still shown, as "report" and the code, so no refusal goes
  // without words.
  const report_code* c = find_report_code(code);
  return (c != nullptr ? std::string(c->meaning) : "report " + code) + " (" + code + ")";
}

// The first token of `key` as the module reads it, or "" when it has none.
std::string token_of(const std::string& text, const char* key, std::size_t window_size) {
  // A keyword that is absent and one whose value gives no token both come back as "", so callers
  // cannot tell them apart.
  value_window window;
  char token[16];
  return first_token(text.c_str(), key, window_size, window, token) == keyword_read::token ? token : "";
}

}  // namespace

panel_definition check_definitions(const help_file& help, sandbox& sb, findings& out) {
  const std::string& shown = help.file.shown;
  std::map<int, defined_field> fields;
  std::map<int, int> refused;  // field number: the line of its refused definition
  for (const help_record& r : help.definitions) {
    check_keywords(shown, r.line, "record " + record_name(r.number), r.text, FIELD_KEYS, out);
    // An empty code means the command accepted the record. Its result is read from the global
    // panel straight after, before the next record can change it.
    const std::string code = sb.run("SET_FIE", r.text);
    // Before the field number is read the report names no field.
    const bool has_field = code != "Z1" && code != "Z2" && code != "Z3" && code != "Z4" && code != "Z5";
    const std::string what =
        has_field ? "field " + std::to_string(::zor::panel.current_field + 1) : "record " + record_name(r.number);
    // current_field counts from 0, field numbers from 1. After one of the five early codes this
    // number belongs to no field of the record and must not be used.
    const int number = ::zor::panel.current_field + 1;
    if (!code.empty()) {
      out.error(shown, r.line, what + ": " + in_words(code), code);
      // A refused definition leaves the field undefined, an earlier one too.
      if (has_field) {
        fields.erase(number);
        refused[number] = r.line;
      }
      continue;
    }
    // A later good definition makes up for a refused one, so a run settings error no longer points
    // at the refused line.
    refused.erase(number);
    if (auto earlier = fields.find(number); earlier != fields.end()) {
      out.warning(shown, r.line,
                  what + " is defined again (line " + std::to_string(earlier->second.line) +
                      " defined it first); this definition replaces it");
    }
    // Copied out of the global panel, so that later runs cannot alter what the other checks see.
    fields[number] = defined_field{number, r.line, ::zor::panel.fields[number - 1]};
  }

  panel_definition p;
  for (auto& [number, f] : fields) p.fields.push_back(f);
  for (const help_record& r : help.run_settings) {
    check_keywords(shown, r.line, "run settings", r.text, RUN_SETTING_KEYS, out);
    // A run needs the fields; settings in a file without definitions serve
    // fields the script defines some other way, which the checker cannot see.
    if (!p.fields.empty()) {
      // Runs against the fields the definitions above have left in the panel, so this loop cannot
      // move ahead of them.
      const std::string code = sb.run("EXEC_PA", r.text);
      if (!code.empty()) {
        // A start field whose definition was refused is that finding's knock-on.
        std::string cause;
        const std::string sf = token_of(r.text, "SF=", WINDOW_SHORT);
        if (auto it = refused.find(sf.empty() ? 0 : token_number(sf.c_str())); code == "XG" && it != refused.end()) {
          cause = "; field " + std::to_string(it->first) + " is not defined: see line " + std::to_string(it->second);
        }
        out.error(shown, r.line, "run settings: " + in_words(code) + cause, code);
      }
    }
    // Kept even when EXEC_PA refused the record or was not run, because the layout and message
    // checks read these settings too. A missing T= counts as 0, no timeout.
    const std::string t = token_of(r.text, "T=", WINDOW_LONG);
    p.settings.push_back({r.line, t.empty() ? 0 : token_number(t.c_str()),
                          token_of(r.text, "CON=", WINDOW_SHORT).starts_with("Y"),
                          token_of(r.text, "MULT=", WINDOW_SHORT).starts_with("Y")});
  }
  return p;
}

void check_layout(const help_file& help, const panel_definition& panel, findings& out) {
  const std::vector<defined_field>& all = panel.fields;
  // With MULT=Y each visit clears the screen for its field, so fields may
  // share cells; settings the script gives otherwise are not seen here.
  const bool own_screens = !panel.settings.empty() &&
                           std::all_of(panel.settings.begin(), panel.settings.end(),
                                       [](const run_settings_record& s) { return s.screens; });
  for (size_t i = 0; i < all.size(); ++i) {
    const zor::field& a = all[i].f;
    // Being one past the end in 0-based columns, this is also the last column counted from 1:
    // COL=36 with LEN=6 gives 35 + 6 = 41, one too many.
    const int a_end = a.col + a.length;  // one past the last column, 0-based
    if (a_end > 40) {
      out.error(help.file.shown, all[i].line,
                "field " + std::to_string(all[i].number) + " runs past the right edge: COL=" +
                    std::to_string(a.col + 1) + " and LEN=" + std::to_string(a.length) +
                    " end at column " + std::to_string(a_end) + " of 40");
    }
    // Going only up to i meets each pair once. The list is in field number order, so which of the
    // two comes later in the file is decided by line.
    for (size_t j = 0; j < i; ++j) {
      const zor::field& b = all[j].f;
      // The shared columns, 0-based and inclusive. Fields at 4 to 8 and 8 to 11 give 8 and 8,
      // reported as column 9; if the second began at 9, first would be 9 and last 8, no overlap.
      const int first = std::max<int>(a.col, b.col);
      const int last = std::min<int>(a_end, b.col + b.length) - 1;
      if (own_screens || a.row != b.row || first > last) continue;
      // Reported at the definition that comes later in the file.
      const defined_field& later = all[i].line > all[j].line ? all[i] : all[j];
      const defined_field& other = all[i].line > all[j].line ? all[j] : all[i];
      out.error(help.file.shown, later.line,
                "field " + std::to_string(later.number) + " overlaps field " +
                    std::to_string(other.number) + " on row " + std::to_string(a.row + 1) +
                    ", columns " + std::to_string(first + 1) + " to " + std::to_string(last + 1));
    }
  }
}

void check_named_records(const help_file& help, const panel_definition& panel, findings& out) {
  // One record anywhere in the range is enough. A range that ends below its start finds none.
  auto any_in = [&help](int from, int to) {
    auto it = help.by_number.lower_bound(from);
    return it != help.by_number.end() && it->first <= to;
  };
  // A single digit anywhere in the text will do; the value itself is not parsed.
  auto holds_number = [&help](int n) {
    auto it = help.by_number.find(n);
    return it != help.by_number.end() &&
           std::any_of(it->second.text.begin(), it->second.text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  for (const defined_field& d : panel.fields) {
    const zor::field& f = d.f;
    const std::string field = "field " + std::to_string(d.number) + ": ";
    auto range = [&](const char* key, int from, int to, const char* shows) {
      // A start of 0 means the field does not use the keyword, so there is nothing to look up.
      if (from == 0 || any_in(from, to)) return;
      out.error(help.file.shown, d.line,
                field + key + std::to_string(from) + "," + std::to_string(to) +
                    " names no record of the help file: " + shows);
    };
    range("HELP=", f.help_start, f.help_end, "F1 shows an empty box");
    range("SCRN=", f.screen_start, f.screen_end, "the screen text is empty");
    auto record = [&](int n, const char* what, const char* code) {
      // A bound of a range must hold a number too.
      const bool bound = std::string_view(code) == "XL" || std::string_view(code) == "XM";
      // A missing record and a bound without a digit share one error, since the panel gives the
      // same code for both.
      if (help.has(n) && (!bound || holds_number(n))) return;
      out.error(help.file.shown, d.line,
                field + what + " record " + record_name(n) + (help.has(n) ? " holds no number" : " is missing") +
                    ": the panel reports " + code + " when it checks the field",
                code);
    };
    switch (f.verify_type) {
      case 'F':
        record(f.verify_from, "VERT=F: the format", "XU");
        break;
      case 'R':
        record(f.verify_from, "VERT=R: the lower bound", "XL");
        record(f.verify_to, "VERT=R: the upper bound", "XM");
        break;
      case 'S':
        // Only a list with no record at all is an error; gaps between its numbers are accepted.
        if (!any_in(f.verify_from, f.verify_to)) {
          out.error(help.file.shown, d.line,
                    field + "VERT=S," + std::to_string(f.verify_from) + "," + std::to_string(f.verify_to) +
                        " names no record of the help file: no value is on the list");
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace zor::zorhost::check
