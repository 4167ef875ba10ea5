// Request dispatch: the request types and the command table of a deliverable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zor {

using command_handler = uint16_t (*)(const char* block);

struct command {
  char keyword[8];          // seven upper-case characters and a zero
  command_handler handler;
  bool shows_banner;        // SET_FIE: the sign-on banner comes first
};

// One table of the rows of `first`, then those of `second`, made when the
// module is built.
template <std::size_t A, std::size_t B>
constexpr std::array<command, A + B> joined(const command (&first)[A], const command (&second)[B]) {
  std::array<command, A + B> rows{};
  for (std::size_t i = 0; i < A; ++i) rows[i] = first[i];
  for (std::size_t i = 0; i < B; ++i) rows[A + i] = second[i];
  return rows;
}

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
