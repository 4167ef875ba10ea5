// The module behind the real host, with the sign-on banner already shown so
// that a key pushed for a report is not eaten by the banner's delay.
#pragma once

#include <string>

#include "panel/definition/field_table.h"
#include "support/module_fixture.h"

namespace zor::test {

class DefinitionTest : public ModuleTest {
 protected:
  DefinitionTest();

  // Sends a command with a key ready for a report; the command must answer 0.
  // Returns "" when no report was shown, otherwise the code and the text of
  // the report, as in "Z5 FI=21".
  std::string send(const std::string& command_text) { return send_raw(block_for(command_text)); }
  // The same for a block sent exactly as written.
  std::string send_raw(const std::string& block);

  // SET_FIE over a parameter text held in host variable 1.
  std::string define(const std::string& parameters) {
    host.set_variable(1, parameters);
    return send("SET_FIE VAR=1");
  }

  // The field of request number n (1..20).
  static const zor::field& field_no(int n) { return zor::panel.fields[n - 1]; }

  // The report shown on rows 0 and 1, as send() gives it; "" when none.
  std::string shown_report() const;

  // Takes any key still waiting, so that it cannot end a later wait.
  void drain_keys();
};

}  // namespace zor::test
