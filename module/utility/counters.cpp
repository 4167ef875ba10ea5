// DICOUNT: increment, decrement, reset or append one of the 32 counters.
#include "utility/counters.h"

#include "frame/dispatch.h"
#include "frame/host_services.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "utility/decimal_text.h"
#include "utility/utility_commands.h"

namespace zor {

uint32_t counters[COUNTER_COUNT];

void load_counters() {
  for (auto& counter : counters) counter = 0;
}

namespace {

constexpr int16_t MIN_LENGTH = 21;
constexpr int16_t MIN_LENGTH_STORE = 32;

// The first failed check of the request, or no code when it is well formed.
report::code<report::DICOUNT> check(char action, int32_t counter, int32_t variable) {
  if (request_length < MIN_LENGTH) return report::D1;
  if (counter < 1 || counter > COUNTER_COUNT) return report::D2;
  if (action == 'S' && request_length < MIN_LENGTH_STORE) return report::D3;
  if (action == 'S' && (variable < 1 || variable > LAST_VARIABLE)) return report::D4;
  if (action != 'S' && action != 'D' && action != 'I' && action != 'R') return report::D5;
  return {};
}

}  // namespace

uint16_t run_dicount(const char* block) {
  const char action = upper_ascii(char_at(block, 10));
  const int32_t counter = field_number(block, 20, 2);
  // Only a store names a variable (see check); other actions skip reading it.
  const int32_t variable = action == 'S' ? field_number(block, 31, 2) : 0;
  if (auto code = check(action, counter, variable)) {
    report_bad_request<report::DICOUNT>(block, code);
    return 0;
  }

  uint32_t& value = counters[counter - 1];
  switch (action) {
    case 'I': ++value; break;              // wraps at 2 to the power 32
    case 'D': if (value != 0) --value; break;
    case 'R': value = 0; break;
    case 'S': {
      // Values from 2 to the power 31 up show as negative numbers.
      decimal_buffer text;
      if (AppendVariable(static_cast<uint16_t>(variable),
                         decimal_text(static_cast<int32_t>(value), text)) == ZOR_TOO_LONG) {
        report_append_too_long(block);
      }
      break;
    }
  }
  return 0;
}

}  // namespace zor
