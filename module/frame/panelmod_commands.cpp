// What PANELMOD: every command, request type 4 and the sign-on banner before SET_FIE.
#include "frame/dispatch.h"

namespace zor {

namespace {

// Tried in this order. The last entry only closes the table: it has no
// handler, so it matches no name. Commands go above it.
const command commands[] = {
    {"", nullptr, false},
};

// Every subsystem's data back to its load state.
void load() {
  load_frame();
}

}  // namespace

const module_profile profile = {commands, sizeof commands / sizeof commands[0], true, load};

}  // namespace zor
