// The utility commands both deliverables offer, and their rows of the
// command table, written once: each deliverable's table begins with them.
// Each handler takes the request block (the dispatcher has stored its
// request length), reports a malformed request on screen and then returns 0.
#pragma once

#include <cstdint>

#include "frame/dispatch.h"

namespace zor {

// DICOUNT's S and TM_DATE append to host variables 1 to this.
inline constexpr int32_t LAST_VARIABLE = 19;

uint16_t run_dicount(const char* block);  // counters: 0
uint16_t run_popupwn(const char* block);  // pop-up box: 0
uint16_t run_compare(const char* block);  // text comparison: 0 or 1
uint16_t run_cmp_int(const char* block);  // integer comparison: 0, 1 or 2
uint16_t run_intmath(const char* block);  // integer arithmetic into variable 1: 0
uint16_t run_chkuniq(const char* block);  // uniqueness lists: 0 or 1
uint16_t run_tm_date(const char* block);  // date and time texts: 0
uint16_t run_tranmsg(const char* block);  // message mode: 0
uint16_t run_v_delay(const char* block);  // delay: 0
uint16_t run_wait_uv(const char* block);  // wait for a variable: 0, 1 or 2

// Tried in this order.
inline constexpr command UTILITY_COMMANDS[] = {
    {"DICOUNT", run_dicount, false}, {"POPUPWN", run_popupwn, false}, {"COMPARE", run_compare, false},
    {"CMP_INT", run_cmp_int, false}, {"INTMATH", run_intmath, false}, {"CHKUNIQ", run_chkuniq, false},
    {"TM_DATE", run_tm_date, false}, {"TRANMSG", run_tranmsg, false}, {"V_DELAY", run_v_delay, false},
    {"WAIT_UV", run_wait_uv, false},
};

// Counters and uniqueness lists as at load; nothing else of the utility
// commands keeps data between requests.
void load_utility();

}  // namespace zor
