// A panel behind the real host: fields defined with SET_FIE, a help file whose
// message records name themselves ("M03 ..."), keys typed by the operator in
// steps on the virtual clock, and a record of what the operator saw (message
// records, reports) and of every verification the host was asked for.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "panel/definition/field_table.h"
#include "support/module_fixture.h"

namespace zor::test {

struct verification {
  std::string file;
  char kind;
  std::string key;
  bool operator==(const verification&) const = default;
};

// One step of the operator: keys typed together, or one device message.
using keys = std::vector<uint16_t>;
keys text(const std::string& typed, uint16_t end = 0);  // the characters, then `end` if not 0

struct step {
  step(keys keys_typed) : typed(std::move(keys_typed)) {}  // NOLINT: a step is most often keys
  step(int8_t message_kind, std::string message_text)
      : kind(message_kind), message(std::move(message_text)) {}
  keys typed;
  int8_t kind = 0;
  std::string message;
};

class PanelTest : public ModuleTest {
 protected:
  PanelTest();
  ~PanelTest() override;

  // HELP.VAL: message records 1 to 18 ("M01 ..." and so on) and `extra`.
  void write_help(const std::map<int, std::string>& extra = {});

  // SET_FIE over a parameter text in host variable 50; false when it was
  // refused.
  bool define(const std::string& parameters);

  // The operator's steps, one every two seconds from now, each after the
  // panel has settled from the one before. Steps left when the next run()
  // ends are dropped.
  void operator_steps(const std::vector<step>& steps);

  // EXEC_PA with its settings in host variable 51.
  uint16_t run(const std::string& settings);

  // Field of request number n (1..20).
  static zor::field& field_no(int n) { return zor::panel.fields[n - 1]; }

  std::vector<int> messages;                // message records shown, in order
  std::vector<std::string> reports;         // "X2 13EXEC_PA VAR=" as shown
  std::vector<verification> verifications;  // VerifyValue calls
  std::vector<int> visits;                  // current field number at every step

 private:
  static void spy(void* self, uint16_t number, zor_frame* frame);
  std::string pending_report_;
  int runs_ = 0;
};

}  // namespace zor::test
