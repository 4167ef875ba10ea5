// What PANELMOD: every command, request type 4 and the sign-on banner before SET_FIE.
#include "frame/dispatch.h"
#include "panel/definition/field_definition.h"

namespace zor {

namespace {

// Tried in this order. The last entry only closes the table: it has no
// handler, so it matches no name. Commands go above it.
const command commands[] = {
    {"CLEAR_P", clear_panel, false},
    {"SET_FIE", set_field, true},
    {"SET_HEL", set_help, false},
    {"", nullptr, false},
};

// Every subsystem's data back to its load state.
void load() {
  load_frame();
  load_panel_definition();
}

}  // namespace

const module_profile profile = {commands, sizeof commands / sizeof commands[0], true, load};

}  // namespace zor
