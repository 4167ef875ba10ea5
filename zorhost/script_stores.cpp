/*
 * Gives a Lua script SQLite and PostgreSQL stores, value checks answered by a query, and outboxes
 * that send rows from a local store to a remote one. Handles are C++ objects inside Lua userdata,
 * destroyed by __gc. register_stores makes the types and one stores_state in the registry, which
 * has to exist before the other functions look it up. It also puts an idle hook and a stop reason
 * into the session; both hold a pointer to that state, so state_collect takes them out before
 * destroying it. Failures travel as exceptions inside a block and become Lua errors after it.
 */
#include "script_stores.h"

#include <lua.hpp>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "outbox.h"
#include "postgres_store.h"
#include "script.h"
#include "sqlite_store.h"
#include "store_verifier.h"
#include "zor/module.h"

namespace zor::zorhost {
namespace {

// This name and the next one identify the metatables in the registry. luaL_checkudata compares
// against them, so an outbox passed where a store is expected is an error.
constexpr const char* STORE_TYPE = "zor.store";
constexpr const char* OUTBOX_TYPE = "zor.outbox";
constexpr const char* STATE_KEY = "zor.stores";
// The upper bound for set_timeout and for the seconds given to flush.
constexpr double LONGEST_TIMEOUT_S = 3600;

// Lua errors jump over C++ frames (Lua is C): each function below raises
// only once the C++ objects that own memory are gone, with the message
// already pushed.

struct store_handle {
  // Shared, because outboxes and verifiers are built from the same pointer as the script's handle.
  std::shared_ptr<host::store> any;
  std::shared_ptr<host::sqlite_store> sqlite;  // set for a SQLite store (an outbox's local one)
  // True while the function given to transaction runs; it is what refuses a second transaction
  // inside the first.
  bool in_transaction = false;
};

// The strong reference to an outbox. When the script drops the handle and Lua collects it, the
// outbox goes too, as the served list holds it weakly.
struct outbox_handle {
  std::shared_ptr<host::outbox> box;
};

// An outbox the host's idle hook serves, and the script's function told
// when the rows waiting change there (a registry reference, or none).
struct served_outbox {
  // Weak, so being served does not keep alive an outbox the script has let go.
  std::weak_ptr<host::outbox> box;
  // The reference has to be given back with luaL_unref when it is replaced or its entry removed,
  // or the function would stay in the registry.
  int on_change = LUA_NOREF;
};

// What the stores keep for one script.
struct stores_state {
  session* s;
  // Kept for the idle hook, which the host calls without a Lua state.
  lua_State* L;
  std::vector<served_outbox> outboxes;
  // An error of an on_change function stops the script, as the front end's
  // own reasons do; the front end's reasons are kept here and given back.
  std::function<std::string()> front_end_stop_reason;
  // Holds the first error only: once it is set, the idle hook calls no more on_change functions.
  // The session's stop reason reads it.
  std::string on_change_error;
};

// Lua releases the block itself, so just the destructor runs here, which lets go of the shared
// pointers in the handle.
template <typename T>
int collect(lua_State* L) {
  static_cast<T*>(lua_touserdata(L, 1))->~T();
  return 0;
}

// There is no check for null: the state must have been registered. The reference outlives the pop
// because the registry keeps the userdata.
stores_state& state_of(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, STATE_KEY);
  auto* st = static_cast<stores_state*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return *st;
}

// Both hooks captured a pointer to this state, so they are taken out before it is destroyed. The
// idle hook is cleared, while the stop reason goes back to the one the front end had set.
int state_collect(lua_State* L) {
  auto* st = static_cast<stores_state*>(lua_touserdata(L, 1));
  st->s->host.on_idle = nullptr;
  st->s->stop_reason = st->front_end_stop_reason;
  st->~stores_state();
  return 0;
}

store_handle& check_store(lua_State* L, int arg) {
  return *static_cast<store_handle*>(luaL_checkudata(L, arg, STORE_TYPE));
}

// Pushes "FILE:LINE: message" for lua_error.
void push_error(lua_State* L, const char* message) {
  // Level 1 is the caller of the running C function, that is the script's own line, so the message
  // points at the script.
  luaL_where(L, 1);
  // Lua makes its own copy of the text, so it outlives the exception it came from.
  lua_pushstring(L, message);
  lua_concat(L, 2);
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
    // Made a bool by the comparison; Lua's plain int would select a number in the variant.
    case LUA_TBOOLEAN: return lua_toboolean(L, i) != 0;
    case LUA_TNUMBER:
      // Integers keep all their 64 bits: 9007199254740993 would lose its last digit as a double.
      if (lua_isinteger(L, i)) return static_cast<int64_t>(lua_tointeger(L, i));
      return static_cast<double>(lua_tonumber(L, i));
    case LUA_TSTRING: {
      size_t length = 0;
      const char* text = lua_tolstring(L, i, &length);
      // The length comes from Lua, so a text with a zero byte in it is kept whole.
      return std::string(text, length);
    }
    default: return std::monostate{};
  }
}

// The range includes both ends, and when `last` is below `first`, as for a statement without
// parameters, the result is empty.
std::vector<host::store_value> values_of(lua_State* L, int first, int last) {
  std::vector<host::store_value> values;
  for (int i = first; i <= last; ++i) values.push_back(value_at(L, i));
  return values;
}

// Pushes exactly one Lua value whatever the variant holds, which push_rows and push_entry rely on
// when they store the top of the stack.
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
  // The sizes passed to lua_createtable just reserve room; the rows are numbered from 1 by the
  // counter.
  lua_createtable(L, static_cast<int>(rows.size()), 0);
  lua_Integer n = 0;
  for (const host::store_row& row : rows) {
    lua_createtable(L, 0, static_cast<int>(row.size()));
    for (const auto& [name, value] : row) {
      // NULL arrives as nil, so such a column has no entry in the row's table and reads as nil.
      push_value(L, value);
      lua_setfield(L, -2, name.c_str());
    }
    lua_rawseti(L, -2, ++n);
  }
}

// The handle is moved into the userdata before the metatable is set, so __gc finds a complete
// object whenever it runs.
void push_store(lua_State* L, store_handle handle) {
  new (lua_newuserdatauv(L, sizeof(store_handle), 0)) store_handle(std::move(handle));
  luaL_setmetatable(L, STORE_TYPE);
}

int zor_sqlite(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  // The flag lives outside the inner block on purpose: the path and the shared pointer are gone at
  // its closing brace, and only then does lua_error jump away. The functions below that can fail
  // follow the same pattern.
  bool failed = false;
  {
    std::filesystem::path file = name;
    // A relative name is taken from the data folder in force at this moment; an absolute path is
    // used as it is.
    if (file.is_relative()) file = state_of(L).s->host.data_folder() / file;
    try {
      auto db = std::make_shared<host::sqlite_store>(file);
      // The same store fills both fields; the second is what lets it serve as an outbox's local
      // store.
      push_store(L, store_handle{db, db});
    } catch (const std::exception& e) {
      push_error(L, e.what());
      failed = true;
    }
  }
  return failed ? lua_error(L) : 1;
}

int zor_postgres(lua_State* L) {
  const char* conninfo = luaL_optstring(L, 1, "");
  bool failed = false;
  {
    try {
      // The null SQLite pointer marks this store as one zor_outbox refuses for its local side.
      push_store(L, store_handle{std::make_shared<host::postgres_store>(conninfo), nullptr});
    } catch (const std::exception& e) {
      push_error(L, e.what());
      failed = true;
    }
  }
  return failed ? lua_error(L) : 1;
}

// store:query(sql, ...) and store:exec(sql, ...).
template <bool ROWS>
int store_statement(lua_State* L) {
  store_handle& h = check_store(L, 1);
  size_t length = 0;
  const char* sql = luaL_checklstring(L, 2, &length);
  // Fixed before any result is pushed, so only the script's arguments are read as parameters:
  // called with the SQL and one value, it is 3 and the range is 3 to 3.
  const int top = lua_gettop(L);
  // Done ahead of the try block, because it raises a Lua error directly and no vector may be alive
  // then.
  check_values(L, 3, top);
  bool failed = false;
  {
    try {
      std::vector<host::store_value> params = values_of(L, 3, top);
      // Chosen at compile time: query gives back a table of rows, exec the number its store
      // returns.
      if constexpr (ROWS) {
        push_rows(L, h.any->query(std::string_view(sql, length), params));
      } else {
        lua_pushinteger(L, static_cast<lua_Integer>(h.any->exec(std::string_view(sql, length), params)));
      }
    } catch (const std::exception& e) {
      push_error(L, e.what());
      failed = true;
    }
  }
  return failed ? lua_error(L) : 1;
}

// store:transaction(function): committed when the function returns, rolled
// back when it raises an error (raised again after the rollback).
int store_transaction(lua_State* L) {
  store_handle& h = check_store(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  // The flag belongs to the handle, so this catches a transaction call made from within the
  // running function.
  if (h.in_transaction) return luaL_error(L, "a transaction of this store is already open");
  bool failed = false;
  {
    try {
      h.any->begin();
    } catch (const std::exception& e) {
      push_error(L, e.what());
      failed = true;
    }
  }
  // Nothing was begun, so the flag is still false and the script may try again.
  if (failed) return lua_error(L);
  h.in_transaction = true;
  // Counts what lies under the function's results, which makes it possible to return all of them:
  // base 2 and a top of 4 afterwards mean two results.
  const int base = lua_gettop(L);
  // lua_pcall removes the function it calls, so a copy is pushed and argument 2 stays in place.
  lua_pushvalue(L, 2);
  const int status = lua_pcall(L, 0, LUA_MULTRET, 0);
  // Reset ahead of the commit or rollback: each way out leaves the handle ready for a new
  // transaction.
  h.in_transaction = false;
  if (status != LUA_OK) {
    h.any->rollback();
    // Raises the object lua_pcall left on top, so a table used as an error reaches the script's
    // caller as that same table.
    return lua_error(L);
  }
  {
    try {
      h.any->commit();
    } catch (const std::exception& e) {
      // The transaction is closed before the error is reported, so that the next one does not
      // start inside it.
      h.any->rollback();
      push_error(L, e.what());
      failed = true;
    }
  }
  // After a failed commit the function's results are still on the stack under the message, but the
  // error discards them and the script gets none.
  return failed ? lua_error(L) : lua_gettop(L) - base;
}

int store_set_timeout(lua_State* L) {
  store_handle& h = check_store(L, 1);
  lua_Number seconds = luaL_checknumber(L, 2);
  // The lower bound is exclusive, so 0 cannot be given to mean no limit.
  luaL_argcheck(L, seconds > 0 && seconds <= LONGEST_TIMEOUT_S, 2,
                "a time-out is more than 0 and at most 3600 seconds");
  // Adding a half before the cast rounds to the nearest millisecond, where the cast alone would
  // cut: 0.0019 seconds give 2 ms, not 1.
  h.any->set_timeout(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0 + 0.5)));
  return 0;
}

// zor.verify_with(NAME, store, SQL); zor.verify_with(NAME, nil) gives NAME
// back to the file lookup.
int zor_verify_with(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  host::Host& h = state_of(L).s->host;
  // An empty verifier takes the name's query away. The SQL argument is not looked at in this case.
  if (lua_isnoneornil(L, 2)) {
    h.set_verifier(name, nullptr);
    return 0;
  }
  store_handle& store = check_store(L, 2);
  const char* sql = luaL_checkstring(L, 3);
  bool failed = false;
  {
    try {
      // The new verifier is built before set_verifier is called, so if building it throws, the
      // name keeps the answer it had.
      h.set_verifier(name, host::store_verifier(store.any, sql));
    } catch (const std::exception& e) {
      push_error(L, e.what());
      failed = true;
    }
  }
  return failed ? lua_error(L) : 0;
}

// zor.verify(NAME, value [, kind]): the host's answer to VerifyValue, as a
// module gets it: 0 valid, 1 not valid, 4 not available, 16 no answer in time.
int zor_verify(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  const char* value = luaL_checkstring(L, 2);
  const char* kind = luaL_optstring(L, 3, "3");
  // The first comparison protects the second: in an empty text, kind[1] would lie past the
  // terminator.
  luaL_argcheck(L, kind[0] != '\0' && kind[1] == '\0', 3, "the kind is one character: 3 present, 2 absent");
  zor_frame f{};
  // The casts drop const because the frame's address field has none. Both texts are arguments on
  // the Lua stack and so stay valid until the service returns.
  f.arg[0].addr = const_cast<char*>(name);
  f.arg[1].byte = static_cast<uint8_t>(kind[0]);
  f.arg[2].addr = const_cast<char*>(value);
  host::Host::service(&state_of(L).s->host, ZOR_VERIFY_VALUE, &f);
  lua_pushinteger(L, f.result);
  return 1;
}

host::outbox& check_outbox(lua_State* L) {
  auto* h = static_cast<outbox_handle*>(luaL_checkudata(L, 1, OUTBOX_TYPE));
  // luaL_error does not return, so the line below is reached just when there is an outbox to refer
  // to.
  if (!h->box) luaL_error(L, "the outbox is closed");
  return *h->box;
}

// zor.outbox(local, remote, SQL) for this terminal's id.
int zor_outbox(lua_State* L) {
  store_handle& local = check_store(L, 1);
  store_handle& remote = check_store(L, 2);
  const char* sql = luaL_checkstring(L, 3);
  // The remote side may be any store, but the local one is handed over as a sqlite_store and must
  // therefore have come from zor.sqlite.
  luaL_argcheck(L, local.sqlite != nullptr, 1, "the outbox's local store is a SQLite store");
  stores_state& st = state_of(L);
  bool failed = false;
  {
    try {
      auto box = std::make_shared<host::outbox>(local.sqlite, remote.any, sql, terminal_id(*st.s));
      // Each new outbox is the occasion to clear entries whose outbox has been collected, together
      // with their function references. luaL_unref ignores LUA_NOREF, so an entry without a
      // function needs no test.
      std::erase_if(st.outboxes, [L](const served_outbox& o) {
        if (!o.box.expired()) return false;
        luaL_unref(L, LUA_REGISTRYINDEX, o.on_change);
        return true;
      });
      // Has to come before the move in the next statement, which leaves `box` empty; a weak
      // pointer taken after that would be expired from the start.
      st.outboxes.push_back(served_outbox{box});
      new (lua_newuserdatauv(L, sizeof(outbox_handle), 0)) outbox_handle{std::move(box)};
      luaL_setmetatable(L, OUTBOX_TYPE);
    } catch (const std::exception& e) {
      push_error(L, e.what());
      failed = true;
    }
  }
  return failed ? lua_error(L) : 1;
}

const char* outcome_name(host::outbox::outcome o) {
  switch (o) {
    case host::outbox::outcome::sent: return "sent";
    case host::outbox::outcome::refused: return "refused";
    // Leaves the switch for the shared return below, which also covers an outcome without a case
    // of its own.
    case host::outbox::outcome::waiting: break;
  }
  return "waiting";
}

// {sequence = n, state = "...", values = {...}, message = "..."}
void push_entry(lua_State* L, const host::outbox::entry& e) {
  lua_createtable(L, 0, 4);
  lua_pushinteger(L, static_cast<lua_Integer>(e.sequence));
  lua_setfield(L, -2, "sequence");
  lua_pushstring(L, outcome_name(e.state));
  lua_setfield(L, -2, "state");
  lua_createtable(L, static_cast<int>(e.values.size()), 0);
  lua_Integer n = 0;
  // Values keep their position, counted from 1; a NULL among them leaves a gap in the array.
  for (const auto& v : e.values) {
    push_value(L, v);
    lua_rawseti(L, -2, ++n);
  }
  lua_setfield(L, -2, "values");
  // Without a message the field is absent, so a script can test entry.message directly.
  if (!e.message.empty()) {
    lua_pushstring(L, e.message.c_str());
    lua_setfield(L, -2, "message");
  }
}

// outbox:post({values}) -> "sent" | "waiting" | "refused", message
int outbox_post(lua_State* L) {
  host::outbox& box = check_outbox(L);
  luaL_checktype(L, 2, LUA_TTABLE);
  // The raw length and raw reads pass over metamethods, so no code of the script runs while the
  // row is read.
  const auto count = static_cast<int>(lua_rawlen(L, 2));
  for (int i = 1; i <= count; ++i) {
    int type = lua_rawgeti(L, 2, i);
    // Stricter than a statement's parameters: nil is refused. All values are checked in this first
    // pass, where an error may still jump away freely; the second pass builds the vector.
    if (type != LUA_TBOOLEAN && type != LUA_TNUMBER && type != LUA_TSTRING) {
      return luaL_error(L, "value %d of the row is a %s; a row holds booleans, numbers and texts",
                        i, lua_typename(L, type));
    }
    lua_pop(L, 1);
  }
  bool failed = false;
  {
    try {
      std::vector<host::store_value> values;
      for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, 2, i);
        values.push_back(value_at(L, -1));
        // The value can be popped at once, since value_at has already copied a text into a
        // std::string.
        lua_pop(L, 1);
      }
      host::outbox::entry e = box.post(values);
      lua_pushstring(L, outcome_name(e.state));
      // Two results are returned in either case, the second being nil when there is nothing to
      // tell.
      if (e.message.empty()) {
        lua_pushnil(L);
      } else {
        lua_pushstring(L, e.message.c_str());
      }
    } catch (const std::exception& e) {
      push_error(L, e.what());
      failed = true;
    }
  }
  return failed ? lua_error(L) : 2;
}

// outbox:on_change(function(waiting) ... end): called when rows sent while
// the module waits for the operator change how many wait. It runs while a
// module request is under way: it must send no request itself.
int outbox_on_change(lua_State* L) {
  host::outbox& box = check_outbox(L);
  // Nil has to be passed explicitly to remove the function. A missing argument is not nil for
  // lua_isnil and fails the type check.
  if (!lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  stores_state& st = state_of(L);
  for (served_outbox& o : st.outboxes) {
    // The entry is found by address. For an outbox already gone, lock() gives a null pointer,
    // which matches none.
    if (o.box.lock().get() != &box) continue;
    luaL_unref(L, LUA_REGISTRYINDEX, o.on_change);
    // luaL_ref takes whatever is on top of the stack, so extra arguments are dropped first to
    // bring the function there.
    lua_settop(L, 2);
    o.on_change = lua_isnil(L, 2) ? LUA_NOREF : luaL_ref(L, LUA_REGISTRYINDEX);
  }
  return 0;
}

int outbox_pending(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(check_outbox(L).pending()));
  return 1;
}

// outbox:flush([seconds]) -> rows still waiting
int outbox_flush(lua_State* L) {
  host::outbox& box = check_outbox(L);
  // Without an argument the time allowed is 0.
  lua_Number seconds = luaL_optnumber(L, 2, 0);
  luaL_argcheck(L, seconds >= 0 && seconds <= LONGEST_TIMEOUT_S, 2, "0 to 3600 seconds");
  bool failed = false;
  {
    try {
      lua_pushinteger(L, static_cast<lua_Integer>(
                             box.flush(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)))));
    } catch (const std::exception& e) {
      push_error(L, e.what());
      failed = true;
    }
  }
  return failed ? lua_error(L) : 1;
}

int outbox_refused(lua_State* L) {
  host::outbox& box = check_outbox(L);
  bool failed = false;
  {
    try {
      std::vector<host::outbox::entry> refused = box.take_refused();
      // With nothing refused the script gets an empty table, not nil, and can loop over it without
      // a test.
      lua_createtable(L, static_cast<int>(refused.size()), 0);
      lua_Integer n = 0;
      for (const auto& e : refused) {
        push_entry(L, e);
        lua_rawseti(L, -2, ++n);
      }
    } catch (const std::exception& e) {
      push_error(L, e.what());
      failed = true;
    }
  }
  return failed ? lua_error(L) : 1;
}

int outbox_recovered(lua_State* L) {
  host::outbox& box = check_outbox(L);
  {
    // At most one entry is given for each call, and nil when there is none. The optional lives in
    // its own block, so it is destroyed before the function returns to Lua.
    std::optional<host::outbox::entry> e = box.take_recovered();
    if (e) {
      push_entry(L, *e);
    } else {
      lua_pushnil(L);
    }
  }
  return 1;
}

// Each handle type gets its own method table as __index, which makes calls like db:query(...)
// work. The final pop leaves the stack as it was found, with the `zor` table on top.
void new_type(lua_State* L, const char* name, const luaL_Reg* methods, lua_CFunction gc) {
  luaL_newmetatable(L, name);
  lua_newtable(L);
  luaL_setfuncs(L, methods, 0);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, gc);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
}

}  // namespace

void register_stores(lua_State* L, session& s) {
  const luaL_Reg store_methods[] = {{"query", store_statement<true>},
                                    {"exec", store_statement<false>},
                                    {"transaction", store_transaction},
                                    {"set_timeout", store_set_timeout},
                                    {nullptr, nullptr}};
  // The destructor is instantiated for the handle type named here; it must match the object that
  // is put into userdata of this type, as collect casts without checking.
  new_type(L, STORE_TYPE, store_methods, collect<store_handle>);
  const luaL_Reg outbox_methods[] = {{"post", outbox_post},       {"pending", outbox_pending},
                                     {"flush", outbox_flush},     {"refused", outbox_refused},
                                     {"recovered", outbox_recovered},
                                     {"on_change", outbox_on_change}, {nullptr, nullptr}};
  new_type(L, OUTBOX_TYPE, outbox_methods, collect<outbox_handle>);

  // Made before any store, so finalised after every outbox at the end.
  auto* st = new (lua_newuserdatauv(L, sizeof(stores_state), 0))
      stores_state{&s, L, {}, s.stop_reason, {}};
  // Lua notes an object for finalisation when the metatable is set, so __gc has to be in place by
  // then.
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, state_collect);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  // Stores the state and pops it, so the `zor` table is on top again for luaL_setfuncs at the end.
  lua_setfield(L, LUA_REGISTRYINDEX, STATE_KEY);
  // While the module waits for the operator, waiting rows are sent.
  s.host.on_idle = [st] {
    for (const served_outbox& o : st->outboxes) {
      // The locked pointer keeps the outbox alive through the sending and the callback, even if
      // the script drops its handle meanwhile.
      auto box = o.box.lock();
      if (!box) continue;
      const int64_t before = box->pending();
      box->idle();
      // The function is told about a change only: 3 rows waiting before and 1 after calls it with
      // 1, while 3 and 3 does not. After an error the callbacks stop, but the rows are still sent.
      if (box->pending() == before || o.on_change == LUA_NOREF || !st->on_change_error.empty()) continue;
      lua_State* script_state = st->L;
      // The host calls this hook on its own, so room for the function and its argument has to be
      // asked for; without it the call is left out.
      if (!lua_checkstack(script_state, 2)) continue;
      lua_rawgeti(script_state, LUA_REGISTRYINDEX, o.on_change);
      lua_pushinteger(script_state, static_cast<lua_Integer>(box->pending()));
      // A protected call, since an error must not jump through the host's frames that lead here.
      if (lua_pcall(script_state, 1, 0, 0) != LUA_OK) {
        const char* message = lua_tostring(script_state, -1);
        // An error object that is neither text nor number has no string form and is reported as
        // "error". The text is copied before the pop, after which Lua may free it.
        st->on_change_error = std::string("outbox on_change: ") + (message ? message : "error");
        lua_pop(script_state, 1);
      }
    }
  };
  // Replaces the reason copied into the state above and asks that one first, so the front end's
  // words win over an on_change error. The saved function may be empty, and calling it then would
  // throw, hence the test.
  s.stop_reason = [st] {
    std::string reason = st->front_end_stop_reason ? st->front_end_stop_reason() : std::string();
    return reason.empty() ? st->on_change_error : reason;
  };

  const luaL_Reg functions[] = {{"sqlite", zor_sqlite},
                                {"postgres", zor_postgres},
                                {"verify_with", zor_verify_with},
                                {"verify", zor_verify},
                                {"outbox", zor_outbox},
                                {nullptr, nullptr}};
  luaL_setfuncs(L, functions, 0);
}

const char* stores_api_text() {
  return R"(Stores (parameters are `?` in the SQL, bound, never spliced):
  db = zor.sqlite("RECEIPTS.db")  a SQLite file (relative to the data folder)
  db = zor.postgres("host=... dbname=...")   a PostgreSQL server (PG* variables apply)
  db:exec(sql, ...) db:query(sql, ...)   rows changed; rows as tables by column name
  db:transaction(function() ... end)     committed on return, rolled back on error
  db:set_timeout(seconds)        the most one statement may take (default 2)
  zor.verify_with("PARTS.VAL", db, "SELECT 1 FROM parts WHERE part = ?")   a row: present
  zor.verify("PARTS.VAL", value [, kind])  VerifyValue as a module gets it: 0, 1, 4 or 16
  ob = zor.outbox(local_db, db, "INSERT ... VALUES (?, ?, ...) ON CONFLICT (...) DO NOTHING")
  ob:post({values}) -> "sent" | "waiting" | "refused", message   key: terminal id, sequence
  ob:pending() ob:flush([seconds]) ob:refused() ob:recovered()
  ob:on_change(function(waiting) ... end)   rows sent while the panel waits (no requests in it)
  zor.terminal_id()              --terminal-id, else ZOR_TERMINAL_ID, else the host name
)";
}

}  // namespace zor::zorhost
