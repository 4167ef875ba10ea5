// The help file's own rules: four-digit record numbers, the length a
// definition or run-settings record can have, and which records are field
// definitions (they hold FI=) and which are run settings (EXEC_PA keywords).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "check/findings.h"
#include "check/record_file.h"

namespace zor::zorhost::check {

struct help_record {
  int line;
  int number;
  std::string text;   // after the four digits and the separator
};

struct help_file {
  record_file file;
  std::map<int, help_record> by_number;   // the first record of each number on file
  std::vector<help_record> definitions;   // in file order
  std::vector<help_record> run_settings;  // in file order
  bool has(int number) const { return by_number.count(number) != 0; }
};

// The EXEC_PA keywords, in the order EXEC_PA reads them.
extern const std::vector<std::string> RUN_SETTING_KEYS;
// The SET_FIE keywords.
extern const std::vector<std::string> FIELD_KEYS;

// A record's number as the file writes it: four digits ("0016").
std::string record_name(int number);

// Reads the records and reports the file's own faults (order included).
help_file read_help_file(record_file file, findings& out);

// Keywords of `text` that the command ignores (a misspelt keyword is
// otherwise silently dropped), and keywords the module finds inside a
// longer keyword ("T=" inside "ERET=").
void check_keywords(const std::string& shown, int line, const std::string& what,
                    const std::string& text, const std::vector<std::string>& keys, findings& out);

}  // namespace zor::zorhost::check
