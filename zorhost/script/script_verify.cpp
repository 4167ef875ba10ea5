// Verification through a store or a function: zor.verify_with gives a
// verification file's name a SQL query or a script function instead of the
// file, zor.verify asks the host as a module does.
#include <stdexcept>

#include "script_lua.h"
#include "script_store_objects.h"
#include "store_verifier.h"
#include "zor/module.h"

namespace zor::zorhost {
namespace {

// The script's function answering VerifyValue for `name`: true means the
// value is on file, as a store's row does, and the kind decides. An error
// in it stops the script and the panel sees a file that is not available.
host::Host::verifier function_verifier(stores_state* st, std::string name, int ref) {
  return [st, name = std::move(name), ref](std::string_view value, char kind) {
    lua_State* L = st->L;
    if (!st->function_error.empty() || !lua_checkstack(L, 3)) return host::Host::verify_answer::unavailable;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushlstring(L, value.data(), value.size());
    lua_pushlstring(L, &kind, 1);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
      const char* message = lua_tostring(L, -1);
      st->function_error = "verifier " + name + ": " + (message ? message : "error");
      lua_pop(L, 1);
      return host::Host::verify_answer::unavailable;
    }
    const bool present = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return present ? host::Host::verify_answer::present : host::Host::verify_answer::absent;
  };
}

// zor.verify_with(NAME, store, SQL) or zor.verify_with(NAME, function(value,
// kind) ... end); zor.verify_with(NAME, nil) gives NAME back to the file
// lookup.
int zor_verify_with(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  stores_state& st = state_of(L);
  host::Host& h = st.s->host;
  // The arguments are checked before a function the name had is let go:
  // the host keeps calling it until it has the new answer.
  const bool function = lua_isfunction(L, 2);
  store_handle* store = nullptr;
  const char* sql = nullptr;
  if (!function && !lua_isnoneornil(L, 2)) {
    store = &check_store(L, 2);
    sql = luaL_checkstring(L, 3);
  }
  const auto forget_function = [&] {
    if (auto it = st.verifier_functions.find(name); it != st.verifier_functions.end()) {
      luaL_unref(L, LUA_REGISTRYINDEX, it->second);
      st.verifier_functions.erase(it);
    }
  };
  if (function) {
    lua_settop(L, 2);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    forget_function();
    st.verifier_functions.emplace(name, ref);
    h.set_verifier(name, function_verifier(&st, name, ref), host::Host::verify_source::function);
  } else if (!store) {
    forget_function();
    h.set_verifier(name, nullptr, host::Host::verify_source::file);
  } else {
    const auto source = store->kind == host::store_kind::sqlite ? host::Host::verify_source::sqlite
                                                                : host::Host::verify_source::postgres;
    cpp_work(L, [&] { h.set_verifier(name, host::store_verifier(store->any, sql), source); });
    forget_function();
  }
  return 0;
}

// zor.verify(NAME, value [, kind]): the host's answer to VerifyValue, as a
// module gets it: 0 valid, 1 not valid, 4 not available, 16 no answer in time.
int zor_verify(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  const char* value = luaL_checkstring(L, 2);
  const char* kind = luaL_optstring(L, 3, "3");
  luaL_argcheck(L, kind[0] != '\0' && kind[1] == '\0', 3, "the kind is one character: 3 present, 2 absent");
  zor_frame f{};
  f.arg[0].addr = const_cast<char*>(name);
  f.arg[1].byte = static_cast<uint8_t>(kind[0]);
  f.arg[2].addr = const_cast<char*>(value);
  host::Host::service(&state_of(L).s->host, ZOR_VERIFY_VALUE, &f);
  if (push_stop(L)) return lua_error(L);  // a verifier function's error
  lua_pushinteger(L, f.result);
  return 1;
}

}  // namespace

void add_verify_functions(lua_State* L) {
  const luaL_Reg functions[] = {{"verify_with", zor_verify_with}, {"verify", zor_verify}, {nullptr, nullptr}};
  luaL_setfuncs(L, functions, 0);
}

}  // namespace zor::zorhost
