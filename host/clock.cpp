/*
 * Keeps two readings apart: elapsed milliseconds, which set() leaves alone, and civil time, which
 * set() moves. Civil times become milliseconds since 1970 for the arithmetic and are split into
 * fields again when read. The virtual clock derives both readings from the count that advance()
 * grows, while the real clock uses the steady clock and the system's local time. The text
 * functions then write a civil time as digits into the caller's buffer.
 */
#include "clock.h"

#include <chrono>
#include <ctime>

namespace zor::host {

namespace {

using namespace std::chrono;

// The month must be 1 to 12, but a day past the month's end rolls over: 30 February 2001 counts as
// 2 March.
int64_t civil_to_ms(const civil_time& t) {
  sys_days day = year_month_day{year{t.year}, month{unsigned(t.month)}, std::chrono::day{unsigned(t.day)}};
  return (day.time_since_epoch().count() * 86400 + t.hour * 3600 + t.minute * 60 + t.second) * 1000;
}

civil_time ms_to_civil(int64_t ms) {
  // Rounds down, not toward zero, so times before 1970 work: -1 ms gives second -1, day -1 and
  // rest 86399, which is 1969-12-31 23:59:59.
  int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  year_month_day date{sys_days{std::chrono::days{days}}};
  return civil_time{int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())),
                    int(rest / 3600), int(rest / 60 % 60), int(rest % 60)};
}

int64_t steady_ms() {
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The system's local time as civil milliseconds since 1970.
int64_t local_wall_ms() {
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  civil_time t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
               local.tm_hour,        local.tm_min,     local.tm_sec};
  int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return civil_to_ms(t) + ms;
}

}  // namespace

host_clock::host_clock(clock_kind kind) : kind_(kind), start_steady_ms_(steady_ms()) {
  anchor_wall_ms_ = civil_to_ms(civil_time{2000, 1, 1, 0, 0, 0});
}

uint64_t host_clock::real_now_ms() const { return uint64_t(steady_ms() - start_steady_ms_); }

void host_clock::advance(uint64_t ms) {
  if (kind_ == clock_kind::virtual_clock) virtual_ms_ += ms;
}

void host_clock::set(const civil_time& when) {
  if (kind_ == clock_kind::virtual_clock) {
    // Both anchors move together, so civil() reads exactly `when` now and 5 seconds later after
    // advance(5000).
    anchor_wall_ms_ = civil_to_ms(when);
    anchor_now_ms_ = virtual_ms_;
  } else {
    // Only the difference is kept, so the set time runs on with the system's clock.
    real_offset_ms_ = civil_to_ms(when) - local_wall_ms();
  }
}

civil_time host_clock::civil() const {
  if (kind_ == clock_kind::virtual_clock)
    return ms_to_civil(anchor_wall_ms_ + int64_t(virtual_ms_ - anchor_now_ms_));
  return ms_to_civil(local_wall_ms() + real_offset_ms_);
}

namespace {

// Three two-digit numbers (each 0 to 99) and a zero, written directly: the
// module reads the clock this way in its waiting loops.
void six_digits(char (&out)[16], int a, int b, int c) {
  const int parts[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    out[2 * i] = char('0' + parts[i] / 10 % 10);
    out[2 * i + 1] = char('0' + parts[i] % 10);
  }
  out[6] = '\0';
}

}  // namespace

bool date_text(uint8_t format, const civil_time& t, char (&out)[16]) {
  // The second remainder keeps a negative year in 0 to 99: -1 gives 99.
  int yy = ((t.year % 100) + 100) % 100;
  switch (format) {
    case 1: six_digits(out, t.month, t.day, yy); return true;
    case 3: six_digits(out, yy, t.month, t.day); return true;
    default: out[0] = '\0'; return false;
  }
}

bool time_text(uint8_t format, const civil_time& t, char (&out)[16]) {
  switch (format) {
    case 2: six_digits(out, t.hour, t.minute, t.second); return true;
    case 1: {
      // Hours 0 and 12 both show as 12, and 13 shows as 01.
      int dial = t.hour % 12 == 0 ? 12 : t.hour % 12;
      six_digits(out, dial, t.minute, t.second);
      // Overwrites the zero that six_digits put after the digits.
      out[6] = t.hour < 12 ? 'A' : 'P';
      out[7] = 'M';
      out[8] = '\0';
      return true;
    }
    default: out[0] = '\0'; return false;
  }
}

}  // namespace zor::host
