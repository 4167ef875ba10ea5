#include "check/help_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "frame/work_buffer.h"

namespace zor::zorhost::check {

const std::vector<std::string> RUN_SETTING_KEYS = {"TOE=", "ERET=", "CON=", "MULT=", "L=", "CNP=",
                                                   "T=", "HVR=", "SF=", "REASON="};
const std::vector<std::string> FIELD_KEYS = {
    "FI=",  "INPUT=", "LEN=", "ROW=", "COL=",  "VERT=", "MODE=", "REQ=", "KEEPDI=",
    "MANDI=", "EDIT=", "RUV=", "PUV=", "VERF=", "HELP=", "SCRN=", "DI="};

std::string record_name(int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return digits;
}

namespace {

bool four_digits(const std::string& r) {
  return r.size() >= 4 && std::all_of(r.begin(), r.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
}

// The keyword names of a text: the capital letters right before each "=".
std::vector<std::pair<std::string, size_t>> keywords_of(const std::string& text) {
  std::vector<std::pair<std::string, size_t>> out;
  for (size_t at = text.find('='); at != std::string::npos; at = text.find('=', at + 1)) {
    size_t start = at;
    while (start > 0 && std::isupper(static_cast<unsigned char>(text[start - 1]))) --start;
    if (start < at) out.emplace_back(text.substr(start, at - start + 1), start);
  }
  return out;
}

// A record with a run-settings keyword of its own (not the end of a longer
// one) is run settings; its other keywords are then checked as misspelt.
bool is_run_settings(const std::string& text) {
  auto found = keywords_of(text);
  return std::any_of(found.begin(), found.end(), [](const auto& k) {
    return std::find(RUN_SETTING_KEYS.begin(), RUN_SETTING_KEYS.end(), k.first) !=
           RUN_SETTING_KEYS.end();
  });
}

}  // namespace

void check_keywords(const std::string& shown, int line, const std::string& what,
                    const std::string& text, const std::vector<std::string>& keys, findings& out) {
  for (const auto& [name, at] : keywords_of(text)) {
    if (std::find(keys.begin(), keys.end(), name) == keys.end()) {
      out.warning(shown, line, what + ": " + name + " is no keyword here; it is ignored");
    }
  }
  // The module takes a keyword's first occurrence, also at the end of a
  // longer keyword: "ERET=N,T=30" reads T= from ERET=, as T=N.
  for (const std::string& key : keys) {
    size_t at = text.find(key);
    if (at == std::string::npos || at == 0 || !std::isupper(static_cast<unsigned char>(text[at - 1]))) {
      continue;
    }
    size_t start = at;
    while (start > 0 && std::isupper(static_cast<unsigned char>(text[start - 1]))) --start;
    const std::string outer = text.substr(start, at - start + key.size());
    const size_t value_end = text.find_first_of(", ", at + key.size());
    const std::string value = text.substr(at + key.size(), value_end == std::string::npos
                                                                ? std::string::npos
                                                                : value_end - at - key.size());
    const bool own = text.find(key, at + 1) != std::string::npos;
    out.warning(shown, line,
                what + ": " + key + " is read from inside " + outer + ", as " + key + value +
                    (own ? "; its own " + key + " further on is never read" : "") + ": put " +
                    key + " before " + outer);
  }
}

help_file read_help_file(record_file file, findings& out) {
  help_file h{std::move(file), {}, {}, {}};
  const std::string& shown = h.file.shown;
  std::set<int> reported;
  for (size_t i = 0; i < h.file.records.size(); ++i) {
    const std::string& r = h.file.records[i];
    const int line = static_cast<int>(i) + 1;
    if (r.empty()) {
      out.warning(shown, line, "an empty line is a record without a number; leave it out");
      reported.insert(line);
      continue;
    }
    if (!four_digits(r)) {
      out.error(shown, line, "the record number '" + r.substr(0, std::min<size_t>(r.size(), 5)) +
                                 "' is not four digits and a blank: the module reads records by their first four characters");
      reported.insert(line);
      continue;
    }
    // The module takes any character after the number as the separator, so
    // the record stands; but a fifth digit or a missing blank is mostly a slip.
    if (r.size() > 4 && r[4] != ' ') {
      out.warning(shown, line, "record " + r.substr(0, 4) + ": the character after the number is '" +
                                   r.substr(4, 1) + "', not a blank; it is taken as the separator, and the text begins after it");
    }
    help_record rec{line, std::stoi(r.substr(0, 4)), r.size() > 5 ? r.substr(5) : ""};
    if (rec.number == 0) {
      out.error(shown, line, "record 0000: records are numbered 0001 to 9999");
      reported.insert(line);
      continue;
    }
    h.by_number.emplace(rec.number, rec);
    const bool definition = rec.text.find("FI=") != std::string::npos;
    if (!definition && !is_run_settings(rec.text)) continue;
    // SET_FIE takes the record from its separator on, EXEC_PA after it; both
    // into the work buffer.
    const size_t carried = r.size() - (definition ? 4 : 5);
    if (carried > sizeof zor::work_buffer - 1) {
      out.error(shown, line,
                "record " + r.substr(0, 4) + " has " + std::to_string(carried) +
                    " characters after its number; a " + (definition ? "definition" : "run-settings record") +
                    " can carry " + std::to_string(sizeof zor::work_buffer - 1),
                definition ? "Zs" : "");
      continue;
    }
    (definition ? h.definitions : h.run_settings).push_back(rec);
  }
  if (h.file.records.empty()) out.warning(shown, 1, "the help file holds no record");
  check_order(h.file, 4, lookup::bisection, out, reported);
  return h;
}

}  // namespace zor::zorhost::check
