// UTILMOD offers the utility commands only: no request type 4, no banner.
#include "frame/dispatch.h"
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
    {"WAIT_UV", run_wait_uv, false},
};

// Every subsystem's data back to its load state.
void load() {
  load_frame();
  load_utility();
}

}  // namespace

const module_profile profile = {commands, sizeof commands / sizeof commands[0], false, load};

}  // namespace zor
