// POPUPWN: opens the module's pop-up box with empty text lines, or removes
// it; the host writes the text inside.
#include "frame/dispatch.h"
#include "frame/popup_box.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "utility/utility_commands.h"

namespace zor {

namespace {

constexpr int16_t MIN_LENGTH_CREATE = 23;
constexpr int16_t MIN_LENGTH_REMOVE = 9;
constexpr int32_t MAX_LINES = POPUP_MAX_LINES;

report::code<report::POPUPWN> check_create(const char* block, uint16_t& lines) {
  if (request_length < MIN_LENGTH_CREATE) return report::P2;
  const int32_t count = field_number(block, 16, 2);
  if (count < 1 || count > MAX_LINES) return report::P3;
  lines = static_cast<uint16_t>(count);
  return {};
}

}  // namespace

uint16_t run_popupwn(const char* block) {
  const char action = char_at(block, 10);
  uint16_t out_lines = 0;
  uint16_t out_width = 0;
  uint8_t out_row = 0;
  uint8_t out_col = 0;
  switch (upper_ascii(action)) {
    case POPUP_OPEN: {
      uint16_t lines = 0;
      if (auto code = check_create(block, lines)) {
        report_bad_request<report::POPUPWN>(block, code);
        break;
      }
      const char letter = upper_ascii(char_at(block, 24));
      const uint8_t attribute = letter == 'N' ? 0 : 1;  // anything but N is emphasised
      popup_box(action, attribute, lines, &out_lines, &out_width, &out_row, &out_col);
      break;
    }
    case POPUP_REMOVE:
      if (request_length < MIN_LENGTH_REMOVE) {
        report_bad_request<report::POPUPWN>(block, report::P4);
        break;
      }
      // With no box open there is nothing to put back.
      if (popup_open_lines() > 0) {
        popup_box(action, 0, 0, &out_lines, &out_width, &out_row, &out_col);
      }
      break;
    default:
      break;  // any other letter leaves the box alone
  }
  return 0;
}

}  // namespace zor
