// The operator message records 1 to 18 of the help file that the panel's
// fields and run settings will show, and which of them the file lacks.
#pragma once

#include "check/findings.h"
#include "check/help_file.h"
#include "check/panel_definition.h"

namespace zor::zorhost::check {

void check_operator_messages(const help_file& help, const panel_definition& panel, findings& out);

}  // namespace zor::zorhost::check
