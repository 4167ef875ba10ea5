/*
 * Works out which operator messages the panel can show and reports those the help file has no
 * record for. FIELD_NEEDS pairs a message with a test on a field's settings; the first field in
 * file order that passes the test is named as the reason, and its definition gives the line.
 * Messages 2 and 11 depend on the run settings instead and are looked at afterwards. Both paths
 * report through one helper, which keeps a missing record from being told twice.
 */
#include "check/operator_messages.h"

#include <functional>

namespace zor::zorhost::check {
namespace {

bool is_file_rule(char type) { return type == 'I' || type == 'i' || type == 'E' || type == 'e'; }
// The rule letter alone is not enough: without a file name there is nothing to look up, so
// messages 3 and 7 are not asked for.
bool takes_files(const zor::field& f) { return f.verify_file[0] != '\0' && is_file_rule(f.verify_type); }
// Without a data_id such a field asks for message 13 but not 12; with one it asks for both.
bool typed_only(const zor::field& f) { return f.input_type == INPUT_ALPHA || f.input_type == INPUT_NUM; }

// A message and the fields that make the panel show it.
struct field_need {
  int record;
  const char* shown_when;
  std::function<bool(const zor::field&)> needs;
};

const field_need FIELD_NEEDS[] = {
    {1, "while the panel is checked", [](const zor::field&) { return true; }},
    {3, "for a value not on its verification file", takes_files},
    {4, "for a value outside its range or list", [](const zor::field& f) { return f.verify_type == 'R' || f.verify_type == 'S'; }},
    {5, "for a wrong check digit (VERT=B)", [](const zor::field& f) { return f.verify_type == 'B'; }},
    {6, "for a wrong prefix or check digit (VERT=T)", [](const zor::field& f) { return f.verify_type == 'T'; }},
    {7, "when its verification file cannot be read", [](const zor::field& f) { return takes_files(f) && f.verify_mandatory == 1; }},
    {8, "when it is left empty (REQ=Y, the default)", [](const zor::field& f) { return f.required == 1; }},
    {9, "when it is not filled (MODE=F)", [](const zor::field& f) { return f.mode == 'F'; }},
    {10, "for a key it does not take", [](const zor::field& f) { return f.input_type != INPUT_AI; }},
    {12, "for a scan that does not fit it", [](const zor::field& f) { return f.data_id[0] != '\0' || !typed_only(f); }},
    {13, "for a scan into a field that is only typed", typed_only},
    {15, "for a scan without its prefix (MANDI=Y)", [](const zor::field& f) { return f.data_id[0] != '\0' && f.data_id_mandatory == 1; }},
    // F1 opens the help box on every field, with or without HELP=.
    {16, "as the prompt line of the help box F1 opens on it", [](const zor::field&) { return true; }},
    {17, "for a date or time that is not valid",
     [](const zor::field& f) {
       return f.input_type == INPUT_DATE_AMER || f.input_type == INPUT_DATE_EURO || f.input_type == INPUT_TIME_STD;
     }},
    {18, "for a value that does not match its format (VERT=F)", [](const zor::field& f) { return f.verify_type == 'F'; }},
};

}  // namespace

void check_operator_messages(const help_file& help, const panel_definition& panel, findings& out) {
  // Indexed by the record number itself, 1 to 18, so index 0 stays unused. A higher message number
  // needs a larger array.
  bool told[19] = {};
  auto missing = [&](int record, int line, const std::string& why) {
    if (help.has(record) || told[record]) return;
    told[record] = true;
    out.error(help.file.shown, line, "record " + record_name(record) + " is missing: " + why);
  };
  // The first definition, in file order, that needs the message names it.
  std::vector<const defined_field*> in_file_order;
  // panel.fields is in field number order, so it is sorted again by line. The pointers stay valid
  // because the panel does not change during the call.
  for (const defined_field& d : panel.fields) in_file_order.push_back(&d);
  std::sort(in_file_order.begin(), in_file_order.end(),
            [](const defined_field* a, const defined_field* b) { return a->line < b->line; });
  for (const field_need& n : FIELD_NEEDS) {
    for (const defined_field* d : in_file_order) {
      if (!n.needs(d->f)) continue;
      missing(n.record, d->line, "field " + std::to_string(d->number) + " shows it " + n.shown_when);
      break;
    }
  }
  // There is no break here as there is above: several settings records may need the same message,
  // and the first one without it takes the report.
  for (const run_settings_record& s : panel.settings) {
    if (s.timeout_seconds > 0) missing(11, s.line, "these run settings show it when T= runs out");
    if (s.groups) missing(2, s.line, "these run settings (CON=Y) show it for a group too long to verify");
  }
}

}  // namespace zor::zorhost::check
