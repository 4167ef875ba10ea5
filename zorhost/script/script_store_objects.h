// What the script's stores, outboxes and verification share: the handles a
// script holds, the state kept for one script, and the look-ups of both.
// Their C++ work runs through cpp_work (script_lua.h).
#pragma once

#include <lua.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outbox.h"
#include "script_lua.h"
#include "session.h"
#include "sqlite_store.h"

namespace zor::zorhost {

constexpr const char* STORE_TYPE = "zor.store";
constexpr const char* OUTBOX_TYPE = "zor.outbox";
// The longest a store's statement may be given.
constexpr double LONGEST_TIMEOUT_S = 3600;
// The registry key of the state kept for the script.
constexpr const char* STATE_KEY = "zor.stores";

struct store_handle {
  std::shared_ptr<host::store> any;  // behind a counted_store when the session is counted
  std::shared_ptr<host::sqlite_store> sqlite;  // set for a SQLite store (an outbox's local one)
  host::store_kind kind;
  bool in_transaction = false;
};

struct outbox_handle {
  std::shared_ptr<host::outbox> box;
};

// An outbox the host's idle hook serves, and the script's function told
// when the rows waiting change there (a registry reference, or none).
struct served_outbox {
  std::weak_ptr<host::outbox> box;
  int on_change = LUA_NOREF;
};

// What the stores keep for one script.
struct stores_state {
  session* s;
  lua_State* L;
  std::vector<served_outbox> outboxes;
  // The script's functions that answer VerifyValue, by file name (registry references).
  std::map<std::string, int, std::less<>> verifier_functions;
  // An error of a function the host calls (an outbox's on_change, a
  // verifier) stops the script, as the front end's own reasons do.
  std::string function_error;
  // The idle work and stop reason registered with the session, removed
  // when the script's state is closed.
  std::vector<int> registrations;
};

// The __gc of a handle type.
template <typename T>
int collect(lua_State* L) {
  static_cast<T*>(lua_touserdata(L, 1))->~T();
  return 0;
}

stores_state& state_of(lua_State* L);
store_handle& check_store(lua_State* L, int arg);
// Values from Lua: nil is NULL; booleans, numbers and texts as they are.
void check_values(lua_State* L, int first, int last);
host::store_value value_at(lua_State* L, int i);
std::vector<host::store_value> values_of(lua_State* L, int first, int last);
void push_value(lua_State* L, const host::store_value& v);
// An array of rows, each a table of its columns by name.
void push_rows(lua_State* L, const std::vector<host::store_row>& rows);
// A handle type's metatable: its methods and its __gc.
void new_type(lua_State* L, const char* name, const luaL_Reg* methods, lua_CFunction gc);

// The outbox's type (script_outbox.cpp); the idle hook that sends its rows
// and the stop an on_change error asks for; zor.outbox.
void register_outbox_type(lua_State* L);
void serve_outboxes(session& s, stores_state* st);
void add_outbox_functions(lua_State* L);
// zor.verify_with and zor.verify (script_verify.cpp).
void add_verify_functions(lua_State* L);

}  // namespace zor::zorhost
