// A module behind the real host library on the virtual clock: the fixture of
// every module behaviour test. The module is the one this test executable
// links (panelmod or utilmod); ZOR_PANELMOD tells which.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host.h"
#include "zor/module.h"

namespace zor::test {

class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest();
  ~ModuleTest() override;

  // A command request: the two length digits are computed from `text`,
  // which starts with the command name ("DICOUNT I ...").
  uint16_t command(const std::string& text);
  // A request block sent exactly as written.
  uint16_t raw(const std::string& block, uint16_t type = ZOR_REQUEST_COMMAND);
  uint16_t request(uint16_t type);

  // A text file in the data folder, one record a line (written with LF).
  void write_file(const std::string& name, const std::vector<std::string>& lines);
  std::filesystem::path data_folder() const { return folder_; }

  std::string row(int r) const { return host.row_text(r); }

  zor::host::Host host;

 private:
  std::filesystem::path folder_;
};

// "NN" + text: the request block for a command text.
std::string block_for(const std::string& text);

}  // namespace zor::test
