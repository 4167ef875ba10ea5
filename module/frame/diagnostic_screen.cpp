#include "frame/diagnostic_screen.h"

#include <cstdio>

#include "frame/host_services.h"
#include "frame/request_fields.h"
#include "frame/work_buffer.h"

namespace zor {

namespace {

// The first six digits of a clock text.
void write_digits(const char* digits, uint8_t row) {
  WriteText(digits, static_cast<uint16_t>(text_length(digits, 6)), row, 0);
}

}  // namespace

uint16_t diagnostic_screen() {
  write_literal("Cursor @5,5", 4, 0);
  SetCursorShape(4);
  SetCursor(5, 5);
  YieldToHost(200);

  write_literal("Cursor @5,5 after text written", 4, 0);
  write_literal("ABCDEFGHIJ", 5, 0);
  YieldToHost(200);

  write_literal("Cursor @5,10                  ", 4, 0);
  SetCursor(5, 10);
  YieldToHost(200);

  uint16_t key = 0;
  do {
    char time[16];
    char date[16];
    GetTimeText(2, time);
    GetDateText(3, date);
    write_digits(time, 1);
    write_digits(date, 2);

    key = 0x0FFF;
    if (ReadKey(&key) == ZOR_OK) {
      const int length = std::snprintf(work_buffer, 129, "Key code = 0x%X  ", key);
      WriteText(work_buffer, static_cast<uint16_t>(length), 0, 0);
    }
    // Only Enter ends the screen for the operator, but a host that asks the
    // module to stop waiting must get its request back, or it would hang here.
    if (YieldToHost(0) != 0) break;
  } while (key != ZOR_KEY_ENTER);
  return 0;
}

}  // namespace zor
