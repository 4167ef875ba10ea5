// A field's check against what the field can hold: a check digit on a
// number (whose first character is its sign position), range bounds and
// list values longer than the field takes, a format longer than the field or
// shorter than a fixed-length one. Each such rule is accepted by SET_FIE and
// fails only when the operator meets it, with a message that blames him.
#pragma once

#include "check/findings.h"
#include "check/help_file.h"
#include "check/panel_definition.h"

namespace zor::zorhost::check {

void check_field_rules(const help_file& help, const panel_definition& panel, findings& out);

}  // namespace zor::zorhost::check
