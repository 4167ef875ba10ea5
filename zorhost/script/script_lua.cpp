/*
 * Builds the stop and error messages and checks arguments. The push functions leave their text on
 * the stack and do not call lua_error themselves; the argument helpers raise at once, so they run
 * before the caller makes C++ objects.
 */
#include "script_lua.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quoted_text.h"

namespace zor::zorhost {

bool push_stop(lua_State* L, int level) {
  std::string reason = owner(L).shared().stop_reason();
  if (reason.empty()) return false;
  luaL_where(L, level);
  lua_pushstring(L, reason.c_str());
  lua_concat(L, 2);
  return true;
}

void push_error(lua_State* L, const char* message) {
  luaL_where(L, 1);
  lua_pushstring(L, message);
  lua_concat(L, 2);
}

const char* text_without_nul(lua_State* L, int arg, const char* what) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, arg, &length);
  if (std::memchr(text, '\0', length)) {
    // Thrown inside cpp_work so that the message's strings are destroyed before Lua raises the
    // error.
    cpp_work(L, [&] {
      throw std::invalid_argument(std::string(what) + " cannot hold a NUL byte: " +
                                  quoted_text(std::string_view(text, length)));
    });
  }
  return text;
}

int variable_number(lua_State* L, int arg) {
  lua_Integer n = luaL_checkinteger(L, arg);
  // Checked before the narrowing cast, in which 4294967296 would turn into 0.
  luaL_argcheck(L, n >= 0 && n <= 99, arg, "host variables are numbered 0 to 99");
  return static_cast<int>(n);
}

int screen_position(lua_State* L, int arg, int limit, const char* what) {
  lua_Integer n = luaL_checkinteger(L, arg);
  luaL_argcheck(L, n >= 0 && n < limit, arg, what);
  return static_cast<int>(n);
}

}  // namespace zor::zorhost
