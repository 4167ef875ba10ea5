// Plays an events file into the host on its virtual clock and checks the
// expectations; see events.h for the file format and the timing.
#pragma once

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

 private:
  void deliver(event& e);
  void check(const event& e);
  std::string where(const event& e) const;

  session& s_;
  std::filesystem::path file_;
  std::vector<event> events_;
  std::vector<bool> fired_;
  std::vector<std::string> failures_;
};

}  // namespace zor::zorhost
