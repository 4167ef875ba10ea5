#include "panel/definition/field_table.h"

#include <cstring>

namespace zor {

field_table panel;

field& current_field() {
  // current_field is only ever set to 0..19; the mask keeps a stray value
  // inside the table rather than past it.
  int16_t index = panel.current_field;
  if (index < 0 || index >= FIELD_COUNT) index = 0;
  return panel.fields[index];
}

void load_field_table() {
  panel = field_table{};
  std::strcpy(panel.help_file, "HELP.VAL");
}

}  // namespace zor
