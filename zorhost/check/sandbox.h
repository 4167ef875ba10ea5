// The real PANELMOD (its static library) behind a Host on the virtual clock,
// with the data folder under check: definitions and run settings go through
// the module's own SET_FIE and EXEC_PA, so the checker reports what a run
// would report, never a second reading of the keywords.
#pragma once

#include <filesystem>
#include <string>

#include "host.h"

namespace zor::zorhost::check {

class sandbox {
 public:
  sandbox(const std::filesystem::path& folder, const std::string& help_file_name);

  // Sends one command (the length digits are put first) with the parameter
  // text in a host variable, VAR= naming it: a help file out of order must
  // not hide the text from the module. The code of the bad-request report
  // it showed, or "" when it showed none.
  std::string run(const std::string& command, const std::string& parameters);

  // Whether the module could load the file by this name (LoadFile), as a
  // run would find it: letter case aside, in the data folder.
  bool file_exists(const std::string& name);

 private:
  std::string send(const std::string& text);
  host::Host host_;
};

}  // namespace zor::zorhost::check
