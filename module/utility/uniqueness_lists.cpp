// CHKUNIQ: V answers 1 for a text new to a list (and remembers it) and 0 for
// a repeat; R empties a list.
#include "utility/uniqueness_lists.h"

#include <cstdint>
#include <cstring>

#include "frame/dispatch.h"
#include "frame/host_services.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "frame/work_buffer.h"
#include "utility/utility_commands.h"

namespace zor {

namespace {

constexpr int LIST_COUNT = 2;
constexpr int ENTRY_COUNT = 10;
constexpr int ENTRY_TEXT = 25;  // characters kept of a text

struct uniqueness_list {
  char entries[ENTRY_COUNT][ENTRY_TEXT + 1];
  uint16_t next;  // the entry the next new text overwrites
};

uniqueness_list lists[LIST_COUNT];

constexpr int16_t MIN_LENGTH_VERIFY = 24;
constexpr int16_t MIN_LENGTH_RESET = 22;

// The list a request names by one character, '1' or '2'; nullptr otherwise.
uniqueness_list* list_named(char digit) {
  if (digit == '1') return &lists[0];
  if (digit == '2') return &lists[1];
  return nullptr;
}

// The first failed check of a verify request, or no code with the text in
// the work buffer and the list found.
report::code<report::CHKUNIQ> check_verify(const char* block, uniqueness_list*& list) {
  if (request_length < MIN_LENGTH_VERIFY) return report::U2;
  if (GetVariable(static_cast<uint16_t>(field_number(block, 14, 2)), work_buffer) ==
      ZOR_NOT_AVAILABLE) {
    return report::U3;
  }
  list = list_named(char_at(block, 25));
  if (list == nullptr) return report::U4;
  return {};
}

report::code<report::CHKUNIQ> check_reset(const char* block, uniqueness_list*& list) {
  if (request_length < MIN_LENGTH_RESET) return report::U5;
  list = list_named(char_at(block, 23));
  if (list == nullptr) return report::U4;
  return {};
}

uint16_t verify(uniqueness_list& list, const char* text) {
  for (const auto& entry : list.entries) {
    // A text longer than an entry never equals one, so it is new every time.
    if (std::strcmp(entry, text) == 0) return 0;
  }
  char* entry = list.entries[list.next];
  std::size_t n = 0;
  for (; n < ENTRY_TEXT && text[n] != 0; ++n) entry[n] = text[n];
  entry[n] = 0;
  list.next = static_cast<uint16_t>((list.next + 1) % ENTRY_COUNT);
  return 1;
}

}  // namespace

void load_uniqueness_lists() {
  for (auto& list : lists) list = {};
}

uint16_t run_chkuniq(const char* block) {
  const char action = upper_ascii(char_at(block, 10));
  // Any other action letter does nothing and reports nothing.
  if (action != 'V' && action != 'R') return 0;
  uniqueness_list* list = nullptr;
  if (auto code = action == 'V' ? check_verify(block, list) : check_reset(block, list)) {
    report_bad_request<report::CHKUNIQ>(block, code);
    return 0;
  }
  if (action == 'V') return verify(*list, work_buffer);
  // The next-entry index stays where it is.
  for (auto& entry : list->entries) entry[0] = 0;
  return 0;
}

}  // namespace zor
