#include "utility/variable_pair.h"

#include "frame/host_services.h"
#include "frame/request_fields.h"
#include "frame/work_buffer.h"

namespace zor {

namespace {

variable_text second_text;

}  // namespace

const char* read_variable_pair(uint16_t first, uint16_t second, uint16_t failure,
                               variable_pair& out) {
  if (GetVariable(first, work_buffer) == failure) return "C2";
  if (GetVariable(second, second_text) == failure) return "C3";
  out = {work_buffer, second_text};
  return nullptr;
}

int16_t integer_value(const char* text) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(parse_number(text))));
}

}  // namespace zor
