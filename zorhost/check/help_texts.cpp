#include "check/help_texts.h"

#include <set>

#include "frame/popup_box.h"

namespace zor::zorhost::check {
namespace {

// The pop-up box's text lines: 22 characters from column 3 (the box spans
// columns 2 to 25 with its frame); the full-screen texts take the 40.
constexpr std::size_t BOX_WIDTH = 22;
constexpr std::size_t SCREEN_WIDTH = 40;
// A field's help box waits for Enter, so it holds one line less than the
// pop-up's most, and keeps its last line for the prompt record 16.
constexpr int HELP_LINES = POPUP_MAX_LINES - 2;
constexpr int MESSAGE_RECORDS = 18;

}  // namespace

void check_help_texts(const help_file& help, const panel_definition& panel, findings& out) {
  std::set<int> told;
  auto too_wide = [&](const help_record& r, std::size_t width, const char* where) {
    if (r.text.size() <= width || !told.insert(r.number).second) return;
    out.warning(help.file.shown, r.line,
                "record " + record_name(r.number) + " has " + std::to_string(r.text.size()) +
                    " characters; " + where + " shows " + std::to_string(width) + ", the rest is cut");
  };
  for (int n = 1; n <= MESSAGE_RECORDS; ++n) {
    if (auto it = help.by_number.find(n); it != help.by_number.end()) too_wide(it->second, BOX_WIDTH, "a message box");
  }
  for (const defined_field& d : panel.fields) {
    int lines = 0;
    if (d.f.help_start != 0) {
      for (auto it = help.by_number.lower_bound(d.f.help_start);
           it != help.by_number.end() && it->first <= d.f.help_end; ++it) {
        if (++lines <= HELP_LINES) too_wide(it->second, BOX_WIDTH, "a help box line");
      }
    }
    if (lines > HELP_LINES) {
      out.warning(help.file.shown, d.line,
                  "field " + std::to_string(d.number) + ": HELP=" + std::to_string(d.f.help_start) + "," +
                      std::to_string(d.f.help_end) + " holds " + std::to_string(lines) +
                      " records; its help box shows the first " + std::to_string(HELP_LINES));
    }
    if (d.f.screen_start != 0) {
      for (auto it = help.by_number.lower_bound(d.f.screen_start);
           it != help.by_number.end() && it->first <= d.f.screen_end; ++it) {
        too_wide(it->second, SCREEN_WIDTH, "the screen");
      }
    }
  }
}

}  // namespace zor::zorhost::check
