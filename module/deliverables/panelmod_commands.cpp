// PANELMOD offers every command, request type 4 and the sign-on banner before SET_FIE.
#include "frame/dispatch.h"
#include "panel/definition/field_definition.h"
#include "panel/execution/panel_run.h"
#include "panel/execution/validation.h"
#include "panel/input/field_editor.h"
#include "utility/utility_commands.h"

namespace zor {

namespace {

// Tried in this order.
const command commands[] = {
    {"DICOUNT", run_dicount, false},
    {"POPUPWN", run_popupwn, false},
    {"COMPARE", run_compare, false},
    {"CMP_INT", run_cmp_int, false},
    {"INTMATH", run_intmath, false},
    {"CHKUNIQ", run_chkuniq, false},
    {"TM_DATE", run_tm_date, false},
    {"TRANMSG", run_tranmsg, false},
    {"V_DELAY", run_v_delay, false},
    {"CLEAR_P", clear_panel, false},
    {"SET_FIE", set_field, true},
    {"EXEC_PA", exec_panel, false},
    {"SET_HEL", set_help, false},
    {"WAIT_UV", run_wait_uv, false},
};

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

const module_profile profile = {commands, sizeof commands / sizeof commands[0], true, load};

}  // namespace zor
