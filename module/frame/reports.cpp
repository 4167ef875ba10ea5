#include "frame/reports.h"

#include "frame/host_services.h"
#include "frame/request_fields.h"
#include "frame/work_buffer.h"

namespace zor {

namespace {

constexpr char BLANK_ROW[] = "                                        ";  // 40
constexpr char PRESS_ANY_KEY[] = "Press any key to continue       ";      // 32

// At most `count` characters of `text` through the work buffer; `text` may
// itself lie in the work buffer, which a forward copy handles.
void write_excerpt(const char* text, std::size_t count, uint8_t col) {
  copy_field(text, 0, count, work_buffer, sizeof work_buffer);
  WriteText(work_buffer, static_cast<uint16_t>(text_length(work_buffer, count)), 0, col);
}

// Any key ends the wait, Cancel included; the key itself is dropped.
void wait_for_key() {
  uint16_t key = 0;
  while (ReadKey(&key) == ZOR_NO_KEY) WaitEvent(0);
}

}  // namespace

void detail::show_bad_request(const char* text, const char* code) {
  write_literal(BLANK_ROW, 0, 0);
  write_literal(BLANK_ROW, 1, 0);
  write_literal("Bad CZOR(  ):", 0, 0);
  WriteText(code, static_cast<uint16_t>(text_length(code, 2)), 0, 9);
  write_excerpt(text, 18, 13);
  write_literal(PRESS_ANY_KEY, 1, 0);
  wait_for_key();
}

void report_append_too_long(const char* block) {
  write_literal("ZOR append too long:", 0, 0);
  write_excerpt(block, 12, 21);
  write_literal(PRESS_ANY_KEY, 1, 0);
  wait_for_key();
}

}  // namespace zor
