#include "script_hooks.h"

#include <cstring>

#include "script_lua.h"

namespace zor::zorhost {
namespace {

// Instructions between two looks at the stop, when the script's own hook
// does not count more often.
constexpr int STOP_COUNT = 10000;
// The registry's table of the script's own hook: function, mask, count.
constexpr const char* SCRIPT_HOOK = "zor.script_hook";

bool script_hook(lua_State* L, int& mask) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, SCRIPT_HOOK) != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  lua_getfield(L, -1, "mask");
  mask = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  return true;  // the table stays on the stack
}

// The stop first, then the script's hook for the events it asked for,
// called as debug.sethook calls one: the event's name, and the line for a
// line event.
void stop_hook(lua_State* L, lua_Debug* ar) {
  if (ar->event == LUA_HOOKCOUNT) {
    owner(L).shared().while_lua();
    if (push_stop(L, 0)) lua_error(L);
  }
  int mask = 0;
  if (!lua_checkstack(L, 4) || !script_hook(L, mask)) return;
  static const char* const names[] = {"call", "return", "line", "count", "tail call"};
  const int wanted = ar->event == LUA_HOOKTAILCALL ? LUA_MASKCALL : 1 << ar->event;
  if (!(mask & wanted)) {
    lua_pop(L, 1);
    return;
  }
  lua_getfield(L, -1, "hook");
  lua_remove(L, -2);
  lua_pushstring(L, names[ar->event]);
  if (ar->currentline >= 0 && ar->event == LUA_HOOKLINE) {
    lua_pushinteger(L, ar->currentline);
  } else {
    lua_pushnil(L);
  }
  lua_call(L, 2, 0);
}

// debug.sethook([thread,] [hook, mask [, count]]): as Lua's own for the
// script's hook, with the stop hook kept underneath.
int keep_sethook(lua_State* L) {
  int arg = 0;
  lua_State* target = L;
  if (lua_isthread(L, 1)) {
    target = lua_tothread(L, 1);
    arg = 1;
  }
  if (lua_isnoneornil(L, arg + 1)) {
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, SCRIPT_HOOK);
    lua_sethook(target, stop_hook, LUA_MASKCOUNT, STOP_COUNT);
    return 0;
  }
  luaL_checktype(L, arg + 1, LUA_TFUNCTION);
  const char* letters = luaL_checkstring(L, arg + 2);
  const lua_Integer count = luaL_optinteger(L, arg + 3, 0);
  luaL_argcheck(L, count >= 0 && count <= 0x7fffffff, arg + 3, "a count from 0 to 2^31-1");
  int mask = 0;
  if (std::strchr(letters, 'c')) mask |= LUA_MASKCALL;
  if (std::strchr(letters, 'r')) mask |= LUA_MASKRET;
  if (std::strchr(letters, 'l')) mask |= LUA_MASKLINE;
  if (count > 0) mask |= LUA_MASKCOUNT;
  lua_createtable(L, 0, 4);
  lua_pushvalue(L, arg + 1);
  lua_setfield(L, -2, "hook");
  lua_pushinteger(L, mask);
  lua_setfield(L, -2, "mask");
  lua_pushstring(L, letters);
  lua_setfield(L, -2, "letters");
  lua_pushinteger(L, count);
  lua_setfield(L, -2, "count");
  lua_setfield(L, LUA_REGISTRYINDEX, SCRIPT_HOOK);
  // The script's count, when it asks for one, is also when the stop is
  // looked at: then both happen on every count event.
  const int every = count > 0 ? static_cast<int>(count) : STOP_COUNT;
  lua_sethook(target, stop_hook, mask | LUA_MASKCOUNT, every);
  return 0;
}

// debug.gethook(): the script's own hook, as Lua's own would give it.
int keep_gethook(lua_State* L) {
  int mask = 0;
  if (!script_hook(L, mask)) return 0;
  lua_getfield(L, -1, "hook");
  lua_getfield(L, -2, "letters");
  lua_getfield(L, -3, "count");
  return 3;
}

}  // namespace

void install_stop_hook(lua_State* L) {
  lua_sethook(L, stop_hook, LUA_MASKCOUNT, STOP_COUNT);
  if (lua_getglobal(L, "debug") == LUA_TTABLE) {
    lua_pushcfunction(L, keep_sethook);
    lua_setfield(L, -2, "sethook");
    lua_pushcfunction(L, keep_gethook);
    lua_setfield(L, -2, "gethook");
  }
  lua_pop(L, 1);
}

}  // namespace zor::zorhost
