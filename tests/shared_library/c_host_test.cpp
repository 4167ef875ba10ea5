// Each shared library served by a host written in C against zor/module.h
// alone: the frame layout and the service numbers are the same on both sides.
#include <gtest/gtest.h>

#include <string>

#include "c_host.h"
#include "shared_library/loaded_module.h"

namespace {

TEST(CHost, ServesEitherLibrary) {
  for (const char* path : {ZOR_PANELMOD_PATH, ZOR_UTILMOD_PATH}) {
    SCOPED_TRACE(path);
    zor::test::loaded_module module(path);
    ASSERT_TRUE(module.ready());
    c_host host;
    c_host_init(&host, 'k');
    ASSERT_EQ(module.load(&c_host_service, &host), 0);
    // A name that matches no keyword: the report is written through the C
    // host's WriteText and ends on its one key.
    EXPECT_EQ(module.entry(ZOR_REQUEST_COMMAND, "09NOSUCHC"), 0);
    EXPECT_EQ(std::string(host.screen[0]), "Bad CZOR(M1):09NOSUCHC                  ");
    EXPECT_EQ(std::string(host.screen[1]), "Press any key to continue               ");
    EXPECT_EQ(host.key, 0);
    EXPECT_GT(host.calls, 0u);
  }
}

}  // namespace
