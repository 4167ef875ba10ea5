/*
 * Fetches two host variables into two static buffers and hands out pointers, not copies, so a pair
 * lasts only until either buffer is written again.
 */
#include "utility/variable_pair.h"

#include "frame/dispatch.h"
#include "frame/host_services.h"
#include "frame/request_fields.h"
#include "frame/work_buffer.h"

namespace zor {

namespace {

variable_text second_text;

uint16_t variable_number(const char* block, std::size_t at, uint16_t mask) {
  // Masked as unsigned, so a negative number keeps its low bits: -1 under 0xFF gives 255.
  return static_cast<uint16_t>(static_cast<uint32_t>(field_number(block, at, 2)) & mask);
}

}  // namespace

pair_code read_variable_pair(const char* block, const variable_pair_layout& layout, variable_pair& out) {
  if (request_length < layout.min_length) return report::C1;
  if (GetVariable(variable_number(block, layout.first_at, layout.number_mask), work_buffer) ==
      layout.read_failure) {
    return report::C2;
  }
  if (GetVariable(variable_number(block, layout.second_at, layout.number_mask), second_text) ==
      layout.read_failure) {
    return report::C3;
  }
  out = {work_buffer, second_text};
  return {};
}

int16_t integer_value(const char* text) {
  // Out-of-range values wrap instead of failing: 40000 becomes -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(parse_number(text))));
}

}  // namespace zor
