// The module object a script holds: zor.load gives it, and its methods send
// the module requests (command, raw, reset, field_dump, diagnostic); also
// zor.fields, which lays a command's texts out at their block positions.
#include <cstring>
#include <string>
#include <string_view>

#include "module_library.h"
#include "script_lua.h"
#include "zor/module.h"

namespace zor::zorhost {
namespace {

constexpr const char* MODULE_TYPE = "zor.module";

module_library& module_arg(lua_State* L) {
  return **static_cast<module_library**>(luaL_checkudata(L, 1, MODULE_TYPE));
}

// The object a module method is called on. The methods hold the module
// type's metatable as their upvalue, so the common case compares it with
// the object's metatable instead of looking the type up by name; anything
// else gets luaL_checkudata's error.
module_library& module_self(lua_State* L) {
  if (auto* m = static_cast<module_library**>(lua_touserdata(L, 1)); m && lua_getmetatable(L, 1)) {
    const bool module = lua_rawequal(L, -1, lua_upvalueindex(1));
    lua_pop(L, 1);
    if (module) return **m;
  }
  return module_arg(L);
}

// Sends one request; false when the script must stop (the error is pushed).
// `block` has a NUL after its last character. The texts a report names are
// assigned into the strings they had, so a request costs no allocation.
bool send(lua_State* L, module_library& m, uint16_t type, std::string_view block) {
  session& s = owner(L).shared();
  if (s.in_request) {
    // A callback the host calls while a request waits (an outbox's
    // on_change): a request from it would run inside the one under way,
    // whose panel and results it would overwrite.
    luaL_where(L, 1);
    lua_pushfstring(L, "no module request may be sent from a function the host calls during "
                       "another request (such as outbox on_change); %s was still under way",
                    s.active_module.c_str());
    lua_concat(L, 2);
    return false;
  }
  s.active_module = m.name();
  s.host.begin_request();  // the watchdog's limits hold for each request
  // A command's two length digits are no part of what the script wrote.
  s.active_request.assign(type == ZOR_REQUEST_COMMAND && block.size() >= 2 ? block.substr(2) : block);
  s.in_request = true;
  uint16_t result = m.request(type, block.data());
  s.in_request = false;
  // A stop request ends the request in progress, not the ones after it.
  if (s.host.stop_requested()) s.host.clear_stop();
  if (push_stop(L)) return false;
  lua_pushinteger(L, result);
  return true;
}

int zor_load(lua_State* L) {
  const char* name = text_without_nul(L, 1, "a module name");
  module_library* m = cpp_work(L, [&] { return &owner(L).load_module(name); });
  *static_cast<module_library**>(lua_newuserdatauv(L, sizeof(module_library*), 0)) = m;
  luaL_setmetatable(L, MODULE_TYPE);
  return 1;
}

int module_command(lua_State* L) {
  module_library& m = module_self(L);
  size_t length = 0;
  const char* text = luaL_checklstring(L, 2, &length);
  if (length > 99) {
    return luaL_error(L, "a command of %d characters does not fit two length digits; use raw",
                      static_cast<int>(length));
  }
  // The two length digits, the text and its NUL, on the stack: nothing here
  // needs freeing if the request's error leaves the function.
  char block[2 + 99 + 1];
  block[0] = static_cast<char>('0' + length / 10);
  block[1] = static_cast<char>('0' + length % 10);
  std::memcpy(block + 2, text, length);
  block[2 + length] = '\0';
  return send(L, m, ZOR_REQUEST_COMMAND, std::string_view(block, 2 + length)) ? 1 : lua_error(L);
}

int module_raw(lua_State* L) {
  module_library& m = module_self(L);
  size_t length = 0;
  const char* block = luaL_checklstring(L, 2, &length);
  auto type = static_cast<uint16_t>(luaL_optinteger(L, 3, ZOR_REQUEST_COMMAND));
  // Lua keeps its strings NUL-ended and the module only reads the block, so
  // the script's own string is sent as it is; nothing to free before the error.
  return send(L, m, type, std::string_view(block, length)) ? 1 : lua_error(L);
}

template <uint16_t TYPE>
int module_request(lua_State* L) {
  // The literal's NUL ends the empty block; nothing to free before the error.
  return send(L, module_self(L), TYPE, std::string_view("")) ? 1 : lua_error(L);
}

// The methods table is the closure's upvalue, so a method is found with
// one look-up.
int module_index(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;  // a method
  lua_pop(L, 1);
  module_library& m = module_arg(L);
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "name") == 0) {
    lua_pushstring(L, m.name().c_str());
  } else if (std::strcmp(key, "file") == 0) {
    lua_pushstring(L, m.file().c_str());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// zor.fields("DICOUNT", 10, "I", 20, "07"): the command text with each text
// at its block position (the two length digits are positions 0 and 1).
int zor_fields(lua_State* L) {
  luaL_checkstring(L, 1);
  int top = lua_gettop(L);
  luaL_argcheck(L, top % 2 == 1, top, "positions and texts come in pairs");
  for (int i = 2; i + 1 <= top; i += 2) {
    lua_Integer position = luaL_checkinteger(L, i);
    luaL_argcheck(L, position >= 2 && position <= 101, i, "block positions run from 2 to 101");
    luaL_checkstring(L, i + 1);
  }
  std::string text = lua_tostring(L, 1);
  for (int i = 2; i + 1 <= top; i += 2) {
    size_t at = static_cast<size_t>(lua_tointeger(L, i) - 2);
    size_t length = 0;
    const char* field = lua_tolstring(L, i + 1, &length);
    if (text.size() < at + length) text.resize(at + length, ' ');
    text.replace(at, length, field, length);
  }
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

}  // namespace

void register_module_type(lua_State* L) {
  luaL_newmetatable(L, MODULE_TYPE);
  const luaL_Reg methods[] = {{"command", module_command},
                              {"raw", module_raw},
                              {"reset", module_request<ZOR_REQUEST_RESET>},
                              {"field_dump", module_request<ZOR_REQUEST_FIELD_DUMP>},
                              {"diagnostic", module_request<ZOR_REQUEST_DIAGNOSTIC>},
                              {nullptr, nullptr}};
  luaL_newlibtable(L, methods);
  lua_pushvalue(L, -2);  // the metatable, each method's upvalue (see module_self)
  luaL_setfuncs(L, methods, 1);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "methods");
  lua_pushcclosure(L, module_index, 1);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
}

void add_module_functions(lua_State* L) {
  const luaL_Reg functions[] = {{"load", zor_load}, {"fields", zor_fields}, {nullptr, nullptr}};
  luaL_setfuncs(L, functions, 0);
}

}  // namespace zor::zorhost
