// Both shared libraries loaded into one process at once, each behind its own
// host: neither sees the other's data.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "shared_library/loaded_module.h"
#include "zor/module.h"

namespace {

using zor::test::loaded_module;

// A counter request: the command name from position 2, the action letter at
// 10, the counter number at 20 and 21, the variable number at 31 and 32.
std::string counter_block(char action, int counter, int variable) {
  std::string text = "DICOUNT ";
  text += action;
  text.resize(18, ' ');
  if (counter < 10) text += '0';
  text += std::to_string(counter);
  text.resize(29, ' ');
  if (variable < 10) text += '0';
  text += std::to_string(variable);
  text += ' ';
  return std::to_string(text.size()) + text;
}

TEST(SharedLibraries, BothLoadedAtOnceKeepSeparateData) {
  loaded_module panel(ZOR_PANELMOD_PATH);
  loaded_module util(ZOR_UTILMOD_PATH);
  ASSERT_TRUE(panel.ready() && util.ready());
  ASSERT_NE(panel.entry, util.entry);

  zor::host::Host panel_host, util_host;
  panel_host.set_recording(true);
  util_host.set_recording(true);
  ASSERT_EQ(panel.load(&zor::host::Host::service, &panel_host), 0);
  ASSERT_EQ(util.load(&zor::host::Host::service, &util_host), 0);

  for (int i = 0; i < 3; ++i) EXPECT_EQ(panel.entry(ZOR_REQUEST_COMMAND, counter_block('I', 7, 0).c_str()), 0);
  EXPECT_EQ(util.entry(ZOR_REQUEST_COMMAND, counter_block('I', 7, 0).c_str()), 0);
  EXPECT_EQ(util.entry(ZOR_REQUEST_COMMAND, counter_block('i', 8, 0).c_str()), 0);

  panel_host.clear_calls();
  util_host.clear_calls();
  EXPECT_EQ(panel.entry(ZOR_REQUEST_COMMAND, counter_block('S', 7, 5).c_str()), 0);
  EXPECT_EQ(panel.entry(ZOR_REQUEST_COMMAND, counter_block('S', 8, 5).c_str()), 0);
  EXPECT_EQ(util.entry(ZOR_REQUEST_COMMAND, counter_block('S', 7, 5).c_str()), 0);
  EXPECT_EQ(util.entry(ZOR_REQUEST_COMMAND, counter_block('S', 8, 5).c_str()), 0);

  EXPECT_EQ(panel_host.variable(5), "30");
  EXPECT_EQ(util_host.variable(5), "11");
  // Each module calls back only the host it was loaded with.
  EXPECT_EQ(panel_host.count(ZOR_APPEND_VARIABLE), 2);
  EXPECT_EQ(util_host.count(ZOR_APPEND_VARIABLE), 2);

  // Loading one again puts only that one back to its load state.
  ASSERT_EQ(util.load(&zor::host::Host::service, &util_host), 0);
  EXPECT_EQ(util.entry(ZOR_REQUEST_COMMAND, counter_block('S', 7, 6).c_str()), 0);
  EXPECT_EQ(panel.entry(ZOR_REQUEST_COMMAND, counter_block('S', 7, 6).c_str()), 0);
  EXPECT_EQ(util_host.variable(6), "0");
  EXPECT_EQ(panel_host.variable(6), "3");
}

}  // namespace
