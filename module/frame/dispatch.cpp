#include "frame/dispatch.h"

#include <cstring>

#include "frame/delay.h"
#include "frame/diagnostic_screen.h"
#include "frame/host_services.h"
#include "frame/popup_box.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "frame/work_buffer.h"

namespace zor {

int16_t request_length;
uint8_t field_dump_switch;

namespace {

constexpr std::size_t NAME_LENGTH = 7;

uint8_t banner_shown;

// Equal over all seven characters, A to Z matched regardless of case; a
// shorter name ends in its zero and so equals no keyword. Keywords are kept
// in upper case (see command), so only the name's side is folded.
bool name_matches(const char* name, const char* keyword) {
  for (std::size_t i = 0; i < NAME_LENGTH; ++i) {
    if (name[i] == 0 || upper_ascii(name[i]) != keyword[i]) return false;
  }
  return true;
}

const command* find_command(const module_profile& offer, const char* name) {
  for (unsigned i = 0; i < offer.command_count; ++i) {
    const command& candidate = offer.commands[i];
    // A command without a handler in this build is a name that matches nothing.
    if (candidate.handler != nullptr && name_matches(name, candidate.keyword)) return &candidate;
  }
  return nullptr;
}

void show_banner() {
  uint16_t lines = 0;
  uint16_t width = 0;
  uint8_t row = 0;
  uint8_t col = 0;
  popup_box(POPUP_OPEN, 0, 3, &lines, &width, &row, &col);
  write_literal("ZOR Panel Driver " ZOR_VERSION, row, col);
  delay_with_cancel(50);
  popup_box(POPUP_REMOVE, 0, 0, &lines, &width, &row, &col);
}

uint16_t run_command(const module_profile& offer, const char* block) {
  // Both are read in place, not copied out first: every request pays for
  // this, and the reads stop at the block's zero just as a copy would.
  request_length = static_cast<int16_t>(field_number(block, 0, 2));
  const command* selected = find_command(offer, field_start(block, 2));
  if (selected == nullptr) {
    report_bad_request<report::ANY>(block, report::M1);
    return 0;
  }
  if (selected->shows_banner && banner_shown == 0) {
    banner_shown = 1;
    show_banner();
  }
  return selected->handler(block);
}

void reset() {
  popup_box(POPUP_FORGET, 0, 0, nullptr, nullptr, nullptr, nullptr);
  banner_shown = 0;
}

}  // namespace

uint16_t dispatch(const module_profile& offer, uint16_t type, const char* block) {
  switch (type) {
    case ZOR_REQUEST_RESET:
    case ZOR_REQUEST_RESET_ALT:
      reset();
      return 0;
    case ZOR_REQUEST_COMMAND:
      return run_command(offer, block);
    case ZOR_REQUEST_FIELD_DUMP:
      if (offer.has_field_dump_switch) field_dump_switch = field_dump_switch == 1 ? 0 : 1;
      return 0;
    case ZOR_REQUEST_DIAGNOSTIC:
      return diagnostic_screen();
    default:
      return 0;
  }
}

void load_frame() {
  banner_shown = 0;
  field_dump_switch = 0;
  request_length = 0;
  std::memset(work_buffer, 0, sizeof work_buffer);
  load_popup_box();
}

}  // namespace zor
