// Plays an events file into the host on its virtual clock and checks the
// expectations; see events.h for the file format and the timing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "events.h"
#include "session.h"

namespace zor::zorhost {

class event_player {
 public:
  event_player(session& s, std::filesystem::path file, std::vector<event> events);

  // Schedules every event relative to the clock's reading now.
  void start();
  // After the script: checks what is left and reports input never taken.
  void finish();

  const std::vector<std::string>& failures() const { return failures_; }

  // Once every event has been played: the line of the last one and the
  // clock (ms) when it was played.
  struct end_of_file {
    int line;
    uint64_t at_ms;
  };
  std::optional<end_of_file> used_up() const;
  // The clock (ms) at which the last event is due, once start() placed them.
  std::optional<uint64_t> last_due() const;

 private:
  void deliver(event& e);
  void check(const event& e);
  std::string where(const event& e) const;

  session& s_;
  std::filesystem::path file_;
  std::vector<event> events_;
  std::vector<bool> fired_;
  uint64_t base_ = 0;  // the clock when start() placed the events
  size_t fired_count_ = 0;
  std::optional<end_of_file> last_;  // the event played last
  std::vector<std::string> failures_;
};

}  // namespace zor::zorhost
