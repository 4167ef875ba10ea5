// PANELMOD offers every command, request type 4 and the sign-on banner before SET_FIE.
#include "frame/dispatch.h"
#include "panel/definition/field_definition.h"
#include "panel/execution/panel_run.h"
#include "panel/execution/validation.h"
#include "panel/input/field_editor.h"
#include "utility/utility_commands.h"

namespace zor {

namespace {

constexpr command PANEL_COMMANDS[] = {
    {"CLEAR_P", clear_panel, false},
    {"SET_FIE", set_field, true},
    {"EXEC_PA", exec_panel, false},
    {"SET_HEL", set_help, false},
};

// Tried in this order: the utility commands first.
constexpr auto commands = joined(UTILITY_COMMANDS, PANEL_COMMANDS);

// Every subsystem's data back to its load state.
void load() {
  load_frame();
  load_utility();
  load_panel_definition();
  load_panel_input();
  load_panel_execution();
  load_validation();
}

}  // namespace

const module_profile profile = {commands.data(), commands.size(), true, load};

}  // namespace zor
