/*
 * Moves values between Lua and the stores and finds the objects behind a script's handles.
 * Parameters go through check_values first, which may raise a Lua error, and then through
 * values_of, which builds C++ objects; results come back through push_rows and push_value.
 * state_of relies on the state having been put into the registry beforehand.
 */
#include "script_store_objects.h"

namespace zor::zorhost {

// The pointer stays valid after the pop because the registry still refers to the userdata. It is
// not checked for null, so the state must be registered before any caller runs.
stores_state& state_of(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, STATE_KEY);
  auto* st = static_cast<stores_state*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return *st;
}

store_handle& check_store(lua_State* L, int arg) {
  return *static_cast<store_handle*>(luaL_checkudata(L, arg, STORE_TYPE));
}

// Methods are found through __index, and __gc destroys the C++ object in a handle. The metatable
// stays in the registry under its name, and the stack is left as it was.
void new_type(lua_State* L, const char* name, const luaL_Reg* methods, lua_CFunction gc) {
  luaL_newmetatable(L, name);
  lua_newtable(L);
  luaL_setfuncs(L, methods, 0);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, gc);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
}

// Values from Lua: nil is NULL; booleans, numbers and texts as they are.
void check_values(lua_State* L, int first, int last) {
  for (int i = first; i <= last; ++i) {
    int type = lua_type(L, i);
    if (type != LUA_TNIL && type != LUA_TBOOLEAN && type != LUA_TNUMBER && type != LUA_TSTRING) {
      luaL_argerror(L, i, "a value is nil, a boolean, a number or a text");
    }
  }
}

host::store_value value_at(lua_State* L, int i) {
  switch (lua_type(L, i)) {
    // The comparison makes a bool of Lua's int, so the variant holds a boolean and not a number.
    case LUA_TBOOLEAN: return lua_toboolean(L, i) != 0;
    case LUA_TNUMBER:
      // Lua's two kinds of number are kept apart: 3 is stored as an integer, 3.0 as a double.
      if (lua_isinteger(L, i)) return static_cast<int64_t>(lua_tointeger(L, i));
      return static_cast<double>(lua_tonumber(L, i));
    case LUA_TSTRING: {
      size_t length = 0;
      const char* text = lua_tolstring(L, i, &length);
      return std::string(text, length);
    }
    default: return std::monostate{};
  }
}

std::vector<host::store_value> values_of(lua_State* L, int first, int last) {
  std::vector<host::store_value> values;
  for (int i = first; i <= last; ++i) values.push_back(value_at(L, i));
  return values;
}

void push_value(lua_State* L, const host::store_value& v) {
  if (const auto* text = std::get_if<std::string>(&v)) {
    lua_pushlstring(L, text->data(), text->size());
  } else if (const auto* integer = std::get_if<int64_t>(&v)) {
    lua_pushinteger(L, static_cast<lua_Integer>(*integer));
  } else if (const auto* real = std::get_if<double>(&v)) {
    lua_pushnumber(L, static_cast<lua_Number>(*real));
  } else if (const auto* flag = std::get_if<bool>(&v)) {
    lua_pushboolean(L, *flag ? 1 : 0);
  } else {
    lua_pushnil(L);
  }
}

// An array of rows, each a table of its columns by name.
void push_rows(lua_State* L, const std::vector<host::store_row>& rows) {
  lua_createtable(L, static_cast<int>(rows.size()), 0);
  lua_Integer n = 0;
  for (const host::store_row& row : rows) {
    lua_createtable(L, 0, static_cast<int>(row.size()));
    for (const auto& [name, value] : row) {
      // A NULL column is pushed as nil, and setting a field to nil leaves it out: the script reads
      // nil, but pairs() does not list the column.
      push_value(L, value);
      lua_setfield(L, -2, name.c_str());
    }
    lua_rawseti(L, -2, ++n);
  }
}

}  // namespace zor::zorhost
