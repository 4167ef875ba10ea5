// TRANMSG: switches the host's device-message mode.
#include "frame/dispatch.h"
#include "frame/host_services.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "utility/utility_commands.h"

namespace zor {

namespace {

constexpr int16_t MIN_LENGTH = 10;

}  // namespace

uint16_t run_tranmsg(const char* block) {
  if (request_length < MIN_LENGTH) {
    report_bad_request<report::TRANMSG>(block, report::F1);
    return 0;
  }
  // N selects mode 0; every other character, a blank too, mode 1.
  SetMessageMode(upper_ascii(char_at(block, 10)) == 'N' ? 0 : 1);
  return 0;
}

}  // namespace zor
