// Request dispatch: the request types and the command table of a deliverable.
#pragma once

#include <cstdint>

namespace zor {

using command_handler = uint16_t (*)(const char* block);

struct command {
  char keyword[8];          // seven upper-case characters and a zero
  command_handler handler;
  bool shows_banner;        // SET_FIE: the sign-on banner comes first
};

// What one deliverable offers; defined once per deliverable.
struct module_profile {
  const command* commands;
  unsigned command_count;
  bool has_field_dump_switch;  // request type 4
  void (*load)();              // every subsystem's data back to its load state
};

extern const module_profile profile;

// The request length of the command in progress (signed 16-bit).
extern int16_t request_length;

// Request type 4 toggles it; the field editor shows the field dump while it is 1.
extern uint8_t field_dump_switch;

// Dispatch for a given offer.
uint16_t dispatch(const module_profile& offer, uint16_t type, const char* block);

// The same for this deliverable's profile; inline, as every request comes this way.
inline uint16_t dispatch(uint16_t type, const char* block) { return dispatch(profile, type, block); }

// Frame data (banner flag, switch, request length, work buffer, pop-up box) as at load.
void load_frame();

}  // namespace zor
