// V_DELAY: pauses the host script; the cancel key cuts the pause short.
#include "frame/delay.h"
#include "frame/dispatch.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "utility/utility_commands.h"

namespace zor {

namespace {

constexpr int16_t MAX_LENGTH = 13;

}  // namespace

uint16_t run_v_delay(const char* block) {
  if (request_length > MAX_LENGTH) {
    report_bad_request<report::V_DELAY>(block, report::V3);
    return 0;
  }
  // The value is everything from position 10 to the end of the block: the
  // request length less 8 characters, none when the block ends earlier.
  const int32_t count = request_length > 8 ? request_length - 8 : 0;
  const int32_t value = field_number(block, 10, static_cast<std::size_t>(count));
  // Eight units a request unit, as a signed 16-bit number: 4096 wraps to a
  // negative count, which the delay makes one step.
  const auto units = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) * 8u));
  delay_with_cancel(units);
  return 0;
}

}  // namespace zor
