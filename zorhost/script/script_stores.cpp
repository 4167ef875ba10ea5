// The store objects a script holds: zor.sqlite and zor.postgres, their
// statements with bound parameters, transactions and time-outs; and the
// stores' part of the `zor` table put together.
#include "script_stores.h"

#include <lua.hpp>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "counted_store.h"
#include "postgres_plugin.h"
#include "script_store_objects.h"
#include "sqlite_store.h"

namespace zor::zorhost {
namespace {

// Runs when Lua finalises the state. What the host and the session were given for this script is
// withdrawn first, because the verifier functions hold a pointer to this state.
int state_collect(lua_State* L) {
  auto* st = static_cast<stores_state*>(lua_touserdata(L, 1));
  for (const auto& [name, ref] : st->verifier_functions) {
    st->s->host.set_verifier(name, nullptr, host::Host::verify_source::function);
  }
  for (int registration : st->registrations) st->s->remove(registration);
  // Lua frees the memory block itself but knows nothing of the C++ members, so the destructor is
  // called by hand.
  st->~stores_state();
  return 0;
}

void push_store(lua_State* L, store_handle handle) {
  // In a counted session the calls made through `any` pass the counting wrapper. The handle's
  // `sqlite` pointer is left as it is and still leads to the bare store.
  if (host::session_tally* tally = state_of(L).s->tally) {
    handle.any = std::make_shared<host::counted_store>(std::move(handle.any), handle.kind, *tally);
  }
  // The handle is built in memory Lua owns, and gets its metatable only afterwards, so __gc cannot
  // run on a block that holds no object yet.
  new (lua_newuserdatauv(L, sizeof(store_handle), 0)) store_handle(std::move(handle));
  luaL_setmetatable(L, STORE_TYPE);
}

int zor_sqlite(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  return cpp_work(L, [&] {
    std::filesystem::path file = name;
    // The data folder is looked up when the store is opened; changing it later does not move a
    // store already open.
    if (file.is_relative()) file = state_of(L).s->host.data_folder() / file;
    auto db = std::make_shared<host::sqlite_store>(file);
    // Both pointers start out on the same object: `any` serves the statements, `sqlite` is for
    // users that need a SQLite store in particular.
    push_store(L, store_handle{db, db, host::store_kind::sqlite});
    return 1;
  });
}

int zor_postgres(lua_State* L) {
  const char* conninfo = luaL_optstring(L, 1, "");
  return cpp_work(L, [&] {
    push_store(L, store_handle{open_postgres_store(conninfo), nullptr, host::store_kind::postgres});
    return 1;
  });
}

// store:query(sql, ...) and store:exec(sql, ...).
template <bool ROWS>
int store_statement(lua_State* L) {
  store_handle& h = check_store(L, 1);
  size_t length = 0;
  const char* sql = luaL_checklstring(L, 2, &length);
  // Taken before anything is pushed, so it marks the script's last argument: with two parameters
  // after the SQL it is 4, and the values are at 3 and 4.
  const int top = lua_gettop(L);
  // Raises for a table or function before the vector of parameters exists, as the error would jump
  // over its destructor.
  check_values(L, 3, top);
  return cpp_work(L, [&] {
    std::vector<host::store_value> params = values_of(L, 3, top);
    if constexpr (ROWS) {
      push_rows(L, h.any->query(std::string_view(sql, length), params));
    } else {
      lua_pushinteger(L, static_cast<lua_Integer>(h.any->exec(std::string_view(sql, length), params)));
    }
    return 1;
  });
}

// store:transaction(function): committed when the function returns, rolled
// back when it raises an error (raised again after the rollback).
int store_transaction(lua_State* L) {
  store_handle& h = check_store(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  // One transaction at a time for each handle: calling transaction again from inside the function
  // is an error, not a nested transaction.
  if (h.in_transaction) return luaL_error(L, "a transaction of this store is already open");
  cpp_work(L, [&] { h.any->begin(); });
  h.in_transaction = true;
  // The height below the call's results. With the store and the function as arguments it is 2; if
  // the function returns three values the top is then 5, and 5 - 2 = 3 results are handed on.
  const int base = lua_gettop(L);
  lua_pushvalue(L, 2);
  const int status = lua_pcall(L, 0, LUA_MULTRET, 0);
  // Cleared before the commit or rollback, so the handle can start another transaction however
  // this one ends.
  h.in_transaction = false;
  if (status != LUA_OK) {
    h.any->rollback();
    // The error object lua_pcall left is still on top of the stack, so the script's own error goes
    // on unchanged.
    return lua_error(L);
  }
  cpp_work(L, [&] {
    try {
      h.any->commit();
    } catch (...) {
      // A failed commit must not leave the transaction open on the connection; the exception then
      // goes on to cpp_work.
      h.any->rollback();
      throw;
    }
  });
  return lua_gettop(L) - base;
}

int store_set_timeout(lua_State* L) {
  store_handle& h = check_store(L, 1);
  lua_Number seconds = luaL_checknumber(L, 2);
  // Not-a-number is refused too, since both comparisons are false for it.
  luaL_argcheck(L, seconds > 0 && seconds <= LONGEST_TIMEOUT_S, 2,
                "a time-out is more than 0 and at most 3600 seconds");
  // Rounded to the nearest millisecond: 1.2346 seconds become 1235 ms.
  h.any->set_timeout(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0 + 0.5)));
  return 0;
}

}  // namespace

void register_stores(lua_State* L, session& s) {
  const luaL_Reg store_methods[] = {{"query", store_statement<true>},
                                    {"exec", store_statement<false>},
                                    {"transaction", store_transaction},
                                    {"set_timeout", store_set_timeout},
                                    {nullptr, nullptr}};
  new_type(L, STORE_TYPE, store_methods, collect<store_handle>);
  register_outbox_type(L);

  // Made before any store, so finalised after every outbox at the end.
  auto* st = new (lua_newuserdatauv(L, sizeof(stores_state), 0))
      stores_state{&s, L, {}, {}, {}, {}};
  // The __gc field has to be in the metatable before lua_setmetatable, since Lua marks an object
  // for finalisation at that moment and not when the field is added later.
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, state_collect);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  // Keeps the state alive for as long as the Lua state and pops it, which brings the `zor` table
  // back to the top for the luaL_setfuncs below.
  lua_setfield(L, LUA_REGISTRYINDEX, STATE_KEY);
  serve_outboxes(s, st);

  const luaL_Reg functions[] = {{"sqlite", zor_sqlite}, {"postgres", zor_postgres}, {nullptr, nullptr}};
  luaL_setfuncs(L, functions, 0);
  add_verify_functions(L);
  add_outbox_functions(L);
}

const char* stores_api_text() {
  return R"(Stores (parameters are `?` in the SQL, bound, never spliced):
  db = zor.sqlite("RECEIPTS.db")  a SQLite file (relative to the data folder)
  db = zor.postgres("host=... dbname=...")   a PostgreSQL server (PG* variables apply)
  db:exec(sql, ...) db:query(sql, ...)   rows changed; rows as tables by column name
  db:transaction(function() ... end)     committed on return, rolled back on error
  db:set_timeout(seconds)        the most one statement may take (default 2)
  zor.verify_with("PARTS.VAL", db, "SELECT 1 FROM parts WHERE part = ?")   a row: present
  zor.verify_with("LOTS.VAL", function(value, kind) ... end)   true: present
  zor.verify("PARTS.VAL", value [, kind])  VerifyValue as a module gets it: 0, 1, 4 or 16
  ob = zor.outbox(local_db, db, "INSERT ... VALUES (?, ?, ...) ON CONFLICT (...) DO NOTHING")
  ob:post({values}) -> "sent" | "waiting" | "refused", message   key: terminal id, sequence
  ob:pending() -> waiting, stuck   ob:flush([seconds])
  ob:refused() ob:recovered() ob:stuck()   rows {handle, state, values, message}
  ob:seen(handle)                the operator was shown it   ob:retry(handle)  a stuck row again
  ob:on_change(function(waiting) ... end)   rows sent while the panel waits (no requests in it)
  zor.terminal_id()              --terminal-id, else ZOR_TERMINAL_ID, else the host name
)";
}

}  // namespace zor::zorhost
