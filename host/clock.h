// The host's clock: a real clock (system local time) or a virtual clock that
// only waits move on, and the date and time texts of both.
#pragma once

#include <cstdint>
#include <string>

namespace zor::host {

enum class clock_kind { real, virtual_clock };

struct civil_time {
  int year, month, day, hour, minute, second;
};

class host_clock {
 public:
  explicit host_clock(clock_kind kind);

  clock_kind kind() const { return kind_; }
  // Milliseconds since the clock started: the virtual clock's count of time
  // passed, or the real clock's monotonic reading.
  uint64_t now_ms() const {
    return kind_ == clock_kind::virtual_clock ? virtual_ms_ : real_now_ms();
  }
  void advance(uint64_t ms);  // virtual clock only
  void set(const civil_time& when);
  civil_time civil() const;

 private:
  uint64_t real_now_ms() const;

  clock_kind kind_;
  uint64_t virtual_ms_ = 0;
  int64_t start_steady_ms_ = 0;
  // The wall reading is anchor_wall_ms_ (milliseconds of civil time since
  // 1970-01-01 00:00:00, no time zone) at now_ms() == anchor_now_ms_. On the
  // real clock set() keeps an offset to the local time instead.
  int64_t anchor_wall_ms_ = 0;
  uint64_t anchor_now_ms_ = 0;
  int64_t real_offset_ms_ = 0;
};

// Zero-terminated date digits: format 1 MMDDYY, 3 YYMMDD. Other formats give
// an empty text and false.
bool date_text(uint8_t format, const civil_time& t, char (&out)[16]);
// Zero-terminated time digits: format 2 HHMMSS (24-hour), format 1 HHMMSS on
// the 12-hour dial (01 to 12) followed by "AM" or "PM". Other formats give an
// empty text and false.
bool time_text(uint8_t format, const civil_time& t, char (&out)[16]);

}  // namespace zor::host
