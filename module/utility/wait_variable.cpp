// WAIT_UV: waits until a host variable holds text, the time-out has passed,
// the operator cancels or the host asks the module to stop.
#include "frame/clock.h"
#include "frame/dispatch.h"
#include "frame/host_services.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "frame/work_buffer.h"
#include "utility/utility_commands.h"

namespace zor {

namespace {

constexpr int16_t MIN_LENGTH = 22;
constexpr uint16_t WAIT_TEXT = 1;
constexpr uint16_t WAIT_CANCELLED = 2;
constexpr uint16_t WAIT_TIMED_OUT = 0;

// Milliseconds still to wait. The time-out field may be negative ("-05"); a
// remaining time below 0 waits 0, so a negative time-out never turns into a
// wait of weeks through an unsigned product.
uint32_t remaining_ms(int64_t timeout, int64_t elapsed) {
  const int64_t left = timeout - elapsed;
  return left > 0 ? static_cast<uint32_t>(left * 1000) : 0;
}

}  // namespace

uint16_t run_wait_uv(const char* block) {
  if (request_length < MIN_LENGTH) {
    report_bad_request<report::WAIT_UV>(block, report::W2);
    return 0;
  }
  const auto variable = static_cast<uint16_t>(field_number(block, 14, 2));
  // The text read here only tells whether the host knows the variable.
  if (GetVariable(variable, work_buffer) == ZOR_NOT_AVAILABLE) {
    report_bad_request<report::WAIT_UV>(block, report::W3);
    return 0;
  }
  const int64_t timeout = field_number(block, 21, 3);

  work_buffer[0] = 0;
  const uint32_t start = clock_seconds();
  int64_t elapsed = 0;
  for (;;) {
    WaitEvent(remaining_ms(timeout, elapsed));
    if (YieldToHost(0) != 0) return WAIT_CANCELLED;
    uint16_t key = 0;
    if (ReadKey(&key) == ZOR_OK && key == ZOR_KEY_CANCEL) return WAIT_CANCELLED;
    GetVariable(variable, work_buffer);
    if (work_buffer[0] != 0) return WAIT_TEXT;
    // Unsigned difference: also right when the clock's count wraps.
    elapsed = static_cast<uint32_t>(clock_seconds() - start);
    if (elapsed > timeout) return WAIT_TIMED_OUT;
  }
}

}  // namespace zor
