// Verification through a store: zor.verify_with gives a verification file's
// name a SQL query instead of the file, zor.verify asks the host as a module
// does.
#include <stdexcept>

#include "script_store_objects.h"
#include "store_verifier.h"
#include "zor/module.h"

namespace zor::zorhost {
namespace {

// zor.verify_with(NAME, store, SQL); zor.verify_with(NAME, nil) gives NAME
// back to the file lookup.
int zor_verify_with(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  host::Host& h = state_of(L).s->host;
  if (lua_isnoneornil(L, 2)) {
    h.set_verifier(name, nullptr);
    return 0;
  }
  store_handle& store = check_store(L, 2);
  const char* sql = luaL_checkstring(L, 3);
  cpp_work(L, [&] { h.set_verifier(name, host::store_verifier(store.any, sql)); });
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
  lua_pushinteger(L, f.result);
  return 1;
}

}  // namespace

void add_verify_functions(lua_State* L) {
  const luaL_Reg functions[] = {{"verify_with", zor_verify_with}, {"verify", zor_verify}, {nullptr, nullptr}};
  luaL_setfuncs(L, functions, 0);
}

}  // namespace zor::zorhost
