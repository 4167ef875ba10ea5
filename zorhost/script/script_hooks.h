// The count hook through which a stop reaches a script that runs Lua
// between requests, kept whatever the script does with debug.sethook: a
// script's own hook is called from ours, and removing it puts ours back,
// so a loop never escapes Ctrl-C, SIGTERM or --timeout.
#pragma once

#include <lua.hpp>

namespace zor::zorhost {

// Sets the stop hook on the state and replaces debug.sethook and
// debug.gethook by ones that keep it (the debug library must be open).
void install_stop_hook(lua_State* L);

}  // namespace zor::zorhost
