// The diagnostic dump of the current field, one attribute per screen row.
#pragma once

namespace zor {

void dump_current_field();

}  // namespace zor
