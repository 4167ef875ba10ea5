// The texts the operator reads: help-box lines and operator messages wider
// than the pop-up box, help ranges longer than it, screen texts wider than
// the screen. The module cuts them without a word; the checker says so.
#pragma once

#include "check/findings.h"
#include "check/help_file.h"
#include "check/panel_definition.h"

namespace zor::zorhost::check {

void check_help_texts(const help_file& help, const panel_definition& panel, findings& out);

}  // namespace zor::zorhost::check
