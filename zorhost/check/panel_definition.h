// The panel as the help file defines it: every field definition record run
// through SET_FIE, the fields it leaves in the module's field table, the run
// settings run through EXEC_PA, and what the definitions name.
#pragma once

#include <vector>

#include "check/findings.h"
#include "check/help_file.h"
#include "check/sandbox.h"
#include "panel/definition/field_table.h"

namespace zor::zorhost::check {

struct defined_field {
  int number;      // 1..20, as FI= writes it
  int line;        // of its definition in the help file
  zor::field f;    // as SET_FIE left it in the field table
};

struct run_settings_record {
  int line;
  int timeout_seconds;  // T= as EXEC_PA reads it
  bool groups;          // CON=Y
  bool screens;         // MULT=Y: each field on a screen of its own
};

struct panel_definition {
  std::vector<defined_field> fields;          // the last definition of each field number
  std::vector<run_settings_record> settings;
};

// Field definitions through SET_FIE, then the run settings through EXEC_PA.
panel_definition check_definitions(const help_file& help, sandbox& sb, findings& out);

// Two fields on one cell (unless every run shows each field on a screen of
// its own), and fields past the screen's right edge.
void check_layout(const help_file& help, const panel_definition& panel, findings& out);

// Help ranges, screen ranges and format, range and list records that a
// definition names but the help file lacks.
void check_named_records(const help_file& help, const panel_definition& panel, findings& out);

}  // namespace zor::zorhost::check
