// Fault walks over the goods-receiving demo: the demo's field definitions
// (SET_FIE HELP=100 to 106) and one receipt (EXEC_PA HELP=500), and the same
// with the records' texts in host variables (SET_FIE VAR=, EXEC_PA VAR=,
// which the demo itself does not use), are run again and again, the Nth
// LoadFile, GetVariable or VerifyValue answering a failure, N = 1, 2, ...
// until a run makes fewer calls than N. Every run
// must end by the module's own doing: a report, a refusal (fields left
// undefined, the panel not accepted), or, when only a help text could not
// be loaded, the clean outcome; never the watchdog, a crash or a sanitizer
// report, and never other values accepted. The request after each run,
// with nothing forced, must give the clean outcome again.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "panel_fixture.h"

namespace zor::test {
namespace {

const std::filesystem::path DEMO =
    std::filesystem::path(__FILE__).parent_path() / "../../../../examples/receiving";

// Longer than the demo panel's own time-out (T=300), and far more polls
// than a run makes: a run the watchdog ends was stuck.
constexpr uint64_t WATCHDOG_MS = 600'000;
constexpr uint64_t WATCHDOG_POLLS = 200'000;
// Far more calls than one run makes: a walk that gets here does not end.
constexpr int LONGEST_WALK = 500;

struct fault {
  const char* name;
  uint16_t service;
  uint16_t answer;
  // Whether a run may still end as the clean one did: a help text or
  // message record that cannot be loaded is only not shown. Every other
  // failure must be reported or refused.
  bool may_pass_unseen;
};

constexpr fault FAULTS[] = {
    {"LoadFileUnreadable", ZOR_LOAD_FILE, ZOR_LOAD_UNREADABLE, true},
    {"LoadFileRefused", ZOR_LOAD_FILE, ZOR_LOAD_REFUSED, true},
    {"GetVariableNotAvailable", ZOR_GET_VARIABLE, ZOR_NOT_AVAILABLE, false},
    {"VerifyValueNoFile", ZOR_VERIFY_VALUE, ZOR_VERIFY_NO_FILE, false},
    {"VerifyValueNotValid", ZOR_VERIFY_VALUE, ZOR_VERIFY_NOT_VALID, false},
    {"VerifyValueUnanswered", ZOR_VERIFY_VALUE, ZOR_VERIFY_UNANSWERED, false},
};

// What a run left: its result, the panel's result variables (11 to 17) and
// reason (19), how many fields stand defined, the reports shown.
struct outcome {
  uint16_t result = 0;
  std::vector<std::string> variables;
  int defined = 0;
  std::vector<std::string> reports;
  bool operator==(const outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const outcome& o) {
  out << "result " << o.result << ", " << o.defined << " fields, variables";
  for (const auto& v : o.variables) out << " |" << v << "|";
  for (const auto& r : o.reports) out << ", report " << r;
  return out;
}

// The demo's receipt as its events file books it: part, quantity and lot
// scanned, the date left to the clock, location, note and state typed.
std::vector<step> receipt_steps() {
  return {step(0, "P4711-A"),         step(0, "Q12.5"),           step(0, "1T04800223"),
          keys{ZOR_KEY_NEXT_FIELD},   text("AB-12-03", ZOR_KEY_NEXT_FIELD),
          text("DN 4711", ZOR_KEY_NEXT_FIELD), text("GOOD", ZOR_KEY_OK)};
}

class FaultWalk : public PanelTest, public ::testing::WithParamInterface<fault> {
 protected:
  FaultWalk() {
    host.set_watchdog(WATCHDOG_MS, WATCHDOG_POLLS);
    for (const char* name : {"HELP.VAL", "PARTS.VAL"}) {
      std::ifstream in(DEMO / name);
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      write_file(name, lines);
      if (name == std::string("HELP.VAL")) {
        for (const auto& line : lines) records_[std::stoi(line.substr(0, 4))] = line.substr(5);
      }
    }
    // A report waits for any key: the operator presses one for each.
    host.on_idle = [this] {
      if (reports.size() > reports_keyed_) {
        reports_keyed_ = reports.size();
        host.push_key('k');
      }
    };
  }

  // Records 100 to 106 by number, or each through host variable 50.
  outcome definitions(bool from_variables = false) {
    reports.clear();
    reports_keyed_ = 0;
    command("CLEAR_P");
    for (int record = 100; record <= 106; ++record) {
      if (from_variables) {
        host.set_variable(50, records_.at(record));
        command("SET_FIE VAR=50");
      } else {
        command("SET_FIE HELP=" + std::to_string(record));
      }
    }
    outcome o;
    for (const zor::field& f : zor::panel.fields) o.defined += f.defined;
    o.reports = reports;
    return o;
  }

  // Settings record 500 by number, or through host variable 51.
  outcome receipt(bool from_variable = false) {
    reports.clear();
    reports_keyed_ = 0;
    for (int n = 11; n <= 19; ++n) host.clear_variable(n);
    host.set_variable(51, records_.at(500));
    operator_steps(receipt_steps());
    outcome o;
    o.result = command(from_variable ? "EXEC_PA VAR=51" : "EXEC_PA HELP=500");
    for (int n : {11, 12, 13, 14, 15, 16, 17, 19}) o.variables.push_back(host.variable(n));
    o.reports = reports;
    return o;
  }

  // The operator's steps a run did not wait for come, and with whatever
  // else it left unread they go, as they would before the next receipt.
  void drain() {
    const uint64_t steps_done = host.now_ms() + 2000 * (receipt_steps().size() + 1);
    while (host.now_ms() < steps_done || host.key_waiting() || host.message_waiting()) {
      zor_frame frame{};
      uint16_t key = 0;
      frame.arg[0].addr = &key;
      zor::host::Host::service(&host, ZOR_READ_KEY, &frame);
      uint8_t message[ZOR_MESSAGE_HEADER + ZOR_MESSAGE_TEXT_MAX];
      frame = {};
      frame.arg[0].addr = message;
      frame.arg[1].word = sizeof message;
      zor::host::Host::service(&host, ZOR_RECEIVE_MESSAGE, &frame);
      frame = {};
      frame.arg[0].dword = 1000;
      zor::host::Host::service(&host, ZOR_WAIT_EVENT, &frame);
    }
  }

  // The walk over `run`, each run after `prepare`: returns how many runs
  // needed a forced answer.
  template <typename Prepare, typename Run>
  int walk(Prepare prepare, Run run, const outcome& clean, bool refusal(const outcome&)) {
    const fault& f = GetParam();
    for (int n = 1; n <= LONGEST_WALK; ++n) {
      SCOPED_TRACE("failing call " + std::to_string(n));
      prepare();
      host.clear_calls();
      host.force(f.service, f.answer, n);
      const outcome faulted = run();
      const int calls = host.count(f.service);
      host.clear_forces();
      drain();
      EXPECT_FALSE(host.watchdog_fired()) << "the run did not end by itself: " << faulted;
      if (calls < n) {
        EXPECT_EQ(faulted, clean) << "a run that needed no forced answer";
        return n - 1;
      }
      EXPECT_TRUE((f.may_pass_unseen && faulted == clean) || !faulted.reports.empty() || refusal(faulted))
          << "neither reported nor refused: " << faulted;
      prepare();
      EXPECT_EQ(run(), clean) << "the request after the fault";
      drain();
      if (::testing::Test::HasFailure()) return n;
    }
    ADD_FAILURE() << "the walk did not end after " << LONGEST_WALK << " calls";
    return LONGEST_WALK;
  }

  std::size_t reports_keyed_ = 0;
  std::map<int, std::string> records_;  // the demo's help file, text by record number
};

TEST_P(FaultWalk, FieldDefinitions) {
  for (bool from_variables : {false, true}) {
    SCOPED_TRACE(from_variables ? "SET_FIE VAR=" : "SET_FIE HELP=");
    const outcome clean = definitions(from_variables);
    ASSERT_EQ(clean.defined, 7) << clean;
    ASSERT_TRUE(clean.reports.empty()) << clean;
    const int forced = walk([] {}, [this, from_variables] { return definitions(from_variables); }, clean,
                            [](const outcome& o) { return o.defined < 7; });
    // SET_FIE HELP= loads its record, SET_FIE VAR= reads its variable.
    if (GetParam().service == (from_variables ? ZOR_GET_VARIABLE : ZOR_LOAD_FILE)) {
      EXPECT_EQ(forced, 7);
    }
  }
}

TEST_P(FaultWalk, Receipt) {
  for (bool from_variable : {false, true}) {
    SCOPED_TRACE(from_variable ? "EXEC_PA VAR=" : "EXEC_PA HELP=");
    ASSERT_EQ(definitions().defined, 7);
    const outcome clean = receipt(from_variable);
    ASSERT_EQ(clean.result, 1) << clean;
    ASSERT_EQ(clean.variables.back(), "OK") << clean;
    const int forced = walk(
        [this] { definitions(); }, [this, from_variable] { return receipt(from_variable); }, clean,
        [](const outcome& o) { return o.result != 1; });
    // LoadFile serves every record lookup, VerifyValue the part number,
    // GetVariable the settings of EXEC_PA VAR=.
    const uint16_t service = GetParam().service;
    if (service != ZOR_GET_VARIABLE || from_variable) {
      EXPECT_GT(forced, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Services, FaultWalk, ::testing::ValuesIn(FAULTS),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zor::test
