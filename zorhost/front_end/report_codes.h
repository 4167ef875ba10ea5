// Every code a module's bad-request report ("Bad CZOR(cc):") can show, with
// its meaning and the usual mend, as the checker, the headless runner's
// words, the terminal's status line and the manual's chapter on report codes
// (docs/report-codes.md is this table as Markdown) read them: the modules'
// own table (zor/report_codes.def), with each code's command in words.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zor::zorhost {

struct report_code {
  const char* code;     // two characters, letter case significant (ZE and Ze differ)
  const char* command;  // the command or commands that report it
  const char* meaning;  // what was wrong, as a sentence fragment: "ROW= must be 1 to 20"
  const char* mend;     // what usually puts it right
};

std::span<const report_code> report_codes();

// nullptr for a code not in the table.
const report_code* find_report_code(std::string_view code);

// The report a module shows when a result does not fit its host variable
// ("ZOR append too long:"); it has no code of its own.
inline constexpr const char* APPEND_REPORT_MEANING =
    "a text appended to a host variable would pass its 129 characters; the variable was left "
    "as it was";

// The table as Markdown, as docs/report-codes.md quotes it.
std::string report_codes_markdown();

}  // namespace zor::zorhost
