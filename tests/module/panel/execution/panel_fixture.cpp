#include "panel_fixture.h"

#include <cstdio>

namespace zor::test {

keys text(const std::string& typed, uint16_t end) {
  keys k(typed.begin(), typed.end());
  if (end != 0) k.push_back(end);
  return k;
}

PanelTest::PanelTest() {
  // A run that waits for keys the test never types ends within a minute of
  // virtual time instead of ten.
  host.set_watchdog(60'000, 0);
  zor_load(&PanelTest::spy, this);
  write_help();
  // The sign-on banner comes with the first SET_FIE; its delay would take a
  // key typed for a later report. A bare SET_FIE shows it and reports Z1.
  host.schedule(host.now_ms() + 2000, [](zor::host::Host& h) { h.push_key('k'); });
  command("SET_FIE");
  reports.clear();
  host.clear_screen();
  host.clear_calls();
}

PanelTest::~PanelTest() = default;

void PanelTest::write_help(const std::map<int, std::string>& extra) {
  static const char* const texts[] = {
      "",
      "CHECKING",
      "KEY TOO LONG",
      "NOT IN FILE",
      "OUT OF RANGE",
      "CHECK DIGIT B",
      "CHECK DIGIT T",
      "FILE MISSING",
      "FIELD REQUIRED",
      "FILL THE FIELD",
      "KEY REFUSED",
      "TIME IS UP",
      "DATA TOO LONG",
      "KEYS ONLY",
      "",
      "DATA ID MISSING",
      "PRESS ENTER",
      "BAD DATE",
      "BAD FORMAT",
  };
  std::map<int, std::string> records;
  for (int n = 1; n <= 18; ++n) {
    if (n == 14) continue;
    char line[40];
    std::snprintf(line, sizeof line, "M%02d %s", n, texts[n]);
    records[n] = line;
  }
  for (const auto& [n, t] : extra) records[n] = t;
  std::vector<std::string> lines;
  for (const auto& [n, t] : records) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    lines.push_back(t.empty() ? number : std::string(number) + " " + t);
  }
  write_file("HELP.VAL", lines);
}

bool PanelTest::define(const std::string& parameters) {
  host.set_variable(50, parameters);
  std::size_t before = reports.size();
  // A refused definition reports and waits for a key.
  host.push_key('k');
  command("SET_FIE VAR=50");
  while (host.key_waiting()) {
    uint16_t key = 0;
    zor_frame frame{};
    frame.arg[0].addr = &key;
    zor::host::Host::service(&host, ZOR_READ_KEY, &frame);
  }
  return reports.size() == before;
}

void PanelTest::operator_steps(const std::vector<step>& steps) {
  uint64_t at = host.now_ms();
  for (const step& s : steps) {
    at += 2000;
    host.schedule(at, [this, s, run = runs_](zor::host::Host& h) {
      if (run != runs_) return;  // that run has ended
      visits.push_back(zor::panel.current_field + 1);
      if (s.typed.empty()) h.push_message(s.kind, s.message);
      for (uint16_t k : s.typed) h.push_key(k);
    });
  }
}

uint16_t PanelTest::run(const std::string& settings) {
  host.set_variable(51, settings);
  uint16_t result = command("EXEC_PA VAR=51");
  ++runs_;
  return result;
}

void PanelTest::spy(void* self, uint16_t number, zor_frame* frame) {
  auto* t = static_cast<PanelTest*>(self);
  if (number == ZOR_VERIFY_VALUE) {
    t->verifications.push_back({static_cast<const char*>(frame->arg[0].addr),
                                static_cast<char>(frame->arg[1].byte),
                                static_cast<const char*>(frame->arg[2].addr)});
  }
  if (number == ZOR_WRITE_TEXT || number == ZOR_WRITE_TEXT_ATTR) {
    std::string written(static_cast<const char*>(frame->arg[0].addr), frame->arg[1].word);
    uint8_t row = frame->arg[2].byte;
    uint8_t col = frame->arg[3].byte;
    // Message records write their first line at row 2, column 3 of the box.
    if (number == ZOR_WRITE_TEXT_ATTR && row == 2 && col == 3 && written.size() >= 3 &&
        written[0] == 'M') {
      t->messages.push_back(std::stoi(written.substr(1, 2)));
    }
    // A report: its code at row 0, column 9, its text at column 13, then the
    // key prompt on row 1.
    if (number == ZOR_WRITE_TEXT && row == 0 && col == 9) t->pending_report_ = written;
    if (number == ZOR_WRITE_TEXT && row == 0 && col == 13) t->pending_report_ += " " + written;
    if (number == ZOR_WRITE_TEXT && row == 1 && col == 0 && written.rfind("Press any key", 0) == 0 &&
        !t->pending_report_.empty()) {
      t->reports.push_back(t->pending_report_);
      t->pending_report_.clear();
    }
  }
  zor::host::Host::service(&t->host, number, frame);
}

}  // namespace zor::test
