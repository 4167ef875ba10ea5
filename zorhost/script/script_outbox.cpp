// The outbox object: rows posted to the remote store, kept in the local one
// while the remote cannot take them, sent while the panel waits for the
// operator, and the script told when the rows waiting change.
#include <new>
#include <stdexcept>

#include "script.h"
#include "script_store_objects.h"
#include "script_stores.h"

namespace zor::zorhost {
namespace {

// Raises a Lua error instead of returning when the handle holds no box, so the methods call it
// before they make any C++ object and use the reference without a further test.
host::outbox& check_outbox(lua_State* L) {
  auto* h = static_cast<outbox_handle*>(luaL_checkudata(L, 1, OUTBOX_TYPE));
  if (!h->box) luaL_error(L, "the outbox is closed");
  return *h->box;
}

// zor.outbox(local, remote, SQL) for this terminal's id.
int zor_outbox(lua_State* L) {
  store_handle& local = check_store(L, 1);
  store_handle& remote = check_store(L, 2);
  const char* sql = luaL_checkstring(L, 3);
  luaL_argcheck(L, local.sqlite != nullptr, 1, "the outbox's local store is a SQLite store");
  stores_state& st = state_of(L);
  return cpp_work(L, [&] {
    auto box = std::make_shared<host::outbox>(local.sqlite, remote.any, sql, terminal_id(*st.s));
    box->count_in(st.s->tally);
    // Entries whose box is gone are dropped here, when the next outbox is made. Each one's
    // function reference is released first, or the registry would keep that function alive with
    // nothing left to call it.
    std::erase_if(st.outboxes, [L](const served_outbox& o) {
      if (!o.box.expired()) return false;
      luaL_unref(L, LUA_REGISTRYINDEX, o.on_change);
      return true;
    });
    // The list can only watch the box (see expired and lock); the handle built next takes the
    // owning pointer.
    st.outboxes.push_back(served_outbox{box});
    // The handle is constructed before it gets its metatable, so code that recognises the type
    // never meets raw memory.
    new (lua_newuserdatauv(L, sizeof(outbox_handle), 0)) outbox_handle{std::move(box)};
    luaL_setmetatable(L, OUTBOX_TYPE);
    return 1;
  });
}

const char* outcome_name(host::outbox::outcome o) {
  switch (o) {
    case host::outbox::outcome::sent: return "sent";
    case host::outbox::outcome::refused: return "refused";
    case host::outbox::outcome::stuck: return "stuck";
    case host::outbox::outcome::waiting: break;
  }
  return "waiting";
}

// {handle = n, sequence = n, state = "...", values = {...}, message = "..."}
void push_entry(lua_State* L, const host::outbox::entry& e) {
  // The entry's table stays on top of the stack for the caller. `handle` and `sequence` carry the
  // same number, and `message` is left out when empty, so the script reads nil.
  lua_createtable(L, 0, 5);
  lua_pushinteger(L, static_cast<lua_Integer>(e.sequence));
  lua_setfield(L, -2, "handle");
  lua_pushinteger(L, static_cast<lua_Integer>(e.sequence));
  lua_setfield(L, -2, "sequence");
  lua_pushstring(L, outcome_name(e.state));
  lua_setfield(L, -2, "state");
  lua_createtable(L, static_cast<int>(e.values.size()), 0);
  lua_Integer n = 0;
  for (const auto& v : e.values) {
    push_value(L, v);
    lua_rawseti(L, -2, ++n);
  }
  lua_setfield(L, -2, "values");
  if (!e.message.empty()) {
    lua_pushstring(L, e.message.c_str());
    lua_setfield(L, -2, "message");
  }
}

void push_entries(lua_State* L, const std::vector<host::outbox::entry>& entries) {
  lua_createtable(L, static_cast<int>(entries.size()), 0);
  lua_Integer n = 0;
  for (const auto& e : entries) {
    push_entry(L, e);
    lua_rawseti(L, -2, ++n);
  }
}

// outbox:post({values}) -> "sent" | "waiting" | "refused", message
int outbox_post(lua_State* L) {
  host::outbox& box = check_outbox(L);
  luaL_checktype(L, 2, LUA_TTABLE);
  // The raw length ignores a __len metamethod and keys that are not positions. {"A", 7, x = 1}
  // gives a row of 2 values; an empty table gives a row of none. A nil within the length is
  // refused by the type check.
  const auto count = static_cast<int>(lua_rawlen(L, 2));
  for (int i = 1; i <= count; ++i) {
    int type = lua_rawgeti(L, 2, i);
    if (type != LUA_TBOOLEAN && type != LUA_TNUMBER && type != LUA_TSTRING) {
      return luaL_error(L, "value %d of the row is a %s; a row holds booleans, numbers and texts",
                        i, lua_typename(L, type));
    }
    lua_pop(L, 1);
  }
  return cpp_work(L, [&] {
    std::vector<host::store_value> values;
    for (int i = 1; i <= count; ++i) {
      lua_rawgeti(L, 2, i);
      values.push_back(value_at(L, -1));
      lua_pop(L, 1);
    }
    host::outbox::entry e = box.post(values);
    lua_pushstring(L, outcome_name(e.state));
    if (e.message.empty()) {
      lua_pushnil(L);
    } else {
      lua_pushstring(L, e.message.c_str());
    }
    return 2;
  });
}

// outbox:on_change(function(waiting) ... end): called when rows sent while
// the module waits for the operator change how many wait. It runs while a
// module request is under way: it must send no request itself.
int outbox_on_change(lua_State* L) {
  host::outbox& box = check_outbox(L);
  if (!lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  stores_state& st = state_of(L);
  for (served_outbox& o : st.outboxes) {
    // Matched by address; an expired entry locks to null and so never matches.
    if (o.box.lock().get() != &box) continue;
    luaL_unref(L, LUA_REGISTRYINDEX, o.on_change);
    // luaL_ref takes the value on top of the stack, so extra arguments are cut off to leave the
    // function there.
    lua_settop(L, 2);
    // nil is stored as LUA_NOREF because luaL_ref would return LUA_REFNIL for it, which the test
    // in serve_outboxes would take for a function.
    o.on_change = lua_isnil(L, 2) ? LUA_NOREF : luaL_ref(L, LUA_REGISTRYINDEX);
  }
  return 0;
}

// outbox:pending() -> rows waiting, rows stuck
int outbox_pending(lua_State* L) {
  const host::outbox& box = check_outbox(L);
  lua_pushinteger(L, static_cast<lua_Integer>(box.pending()));
  lua_pushinteger(L, static_cast<lua_Integer>(box.stuck_count()));
  return 2;
}

// outbox:flush([seconds]) -> rows still waiting
int outbox_flush(lua_State* L) {
  host::outbox& box = check_outbox(L);
  lua_Number seconds = luaL_optnumber(L, 2, 0);
  luaL_argcheck(L, seconds >= 0 && seconds <= LONGEST_TIMEOUT_S, 2, "0 to 3600 seconds");
  // Fractions of a second count down to the millisecond: 1.5 becomes 1500 ms, 0.0004 becomes 0.
  // The range check above also turns away NaN, which fails both comparisons, before the cast.
  return cpp_work(L, [&] {
    lua_pushinteger(L, static_cast<lua_Integer>(
                           box.flush(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)))));
    return 1;
  });
}

// outbox:refused() -> rows refused after their post said they wait, each
// until outbox:seen(row.handle)
int outbox_refused(lua_State* L) {
  host::outbox& box = check_outbox(L);
  return cpp_work(L, [&] {
    push_entries(L, box.refused());
    return 1;
  });
}

// outbox:stuck() -> rows set aside
int outbox_stuck(lua_State* L) {
  host::outbox& box = check_outbox(L);
  return cpp_work(L, [&] {
    push_entries(L, box.stuck());
    return 1;
  });
}

// outbox:recovered() -> the post under way at the last stop, as it stands, or nil
int outbox_recovered(lua_State* L) {
  host::outbox& box = check_outbox(L);
  return cpp_work(L, [&] {
    std::optional<host::outbox::entry> e = box.recovered();
    if (e) {
      push_entry(L, *e);
    } else {
      lua_pushnil(L);
    }
    return 1;
  });
}

int outbox_seen(lua_State* L) {
  host::outbox& box = check_outbox(L);
  const lua_Integer handle = luaL_checkinteger(L, 2);
  return cpp_work(L, [&] {
    box.seen(handle);
    return 0;
  });
}

// outbox:retry(handle) -> true when a stuck row waits again
int outbox_retry(lua_State* L) {
  host::outbox& box = check_outbox(L);
  const lua_Integer handle = luaL_checkinteger(L, 2);
  return cpp_work(L, [&] {
    lua_pushboolean(L, box.retry(handle));
    return 1;
  });
}

}  // namespace

// Must run before a script calls zor.outbox, which looks the metatable up by the name OUTBOX_TYPE.
void register_outbox_type(lua_State* L) {
  const luaL_Reg outbox_methods[] = {{"post", outbox_post},           {"pending", outbox_pending},
                                     {"flush", outbox_flush},         {"refused", outbox_refused},
                                     {"recovered", outbox_recovered}, {"seen", outbox_seen},
                                     {"stuck", outbox_stuck},         {"retry", outbox_retry},
                                     {"on_change", outbox_on_change}, {nullptr, nullptr}};
  new_type(L, OUTBOX_TYPE, outbox_methods, collect<outbox_handle>);
}

// Registers the sending work together with the time it is next due, and the failure of a callback
// as a reason to stop. The lambdas hold `st` as a plain pointer, so it must outlive the
// registrations.
void serve_outboxes(session& s, stores_state* st) {
  // While the module waits for the operator, waiting rows are sent.
  st->registrations.push_back(s.add_idle_work([st] {
    for (const served_outbox& o : st->outboxes) {
      // The locked pointer keeps the box alive through the callback, even if the script drops its
      // last handle there.
      auto box = o.box.lock();
      if (!box) continue;
      const int64_t before = box->pending();
      box->idle();
      // Sending comes before this test, so rows still go out after a callback has failed; only
      // further callbacks are held back. With 3 rows waiting before and 1 after, the function gets
      // 1; with 3 and 3 it is not called.
      if (box->pending() == before || o.on_change == LUA_NOREF || !st->function_error.empty()) continue;
      lua_State* script_state = st->L;
      // Two slots, for the function and its argument. lua_checkstack reports failure by its
      // result, where raising an error here would have no protected call around it.
      if (!lua_checkstack(script_state, 2)) continue;
      lua_rawgeti(script_state, LUA_REGISTRYINDEX, o.on_change);
      lua_pushinteger(script_state, static_cast<lua_Integer>(box->pending()));
      // A protected call, because an error must not jump over the C++ frames of the idle work and
      // the request that is waiting.
      if (lua_pcall(script_state, 1, 0, 0) != LUA_OK) {
        // Null when the error value is neither a string nor a number, such as a table. The text
        // belongs to Lua, so it is copied before the pop.
        const char* message = lua_tostring(script_state, -1);
        st->function_error = std::string("outbox on_change: ") + (message ? message : "error");
        lua_pop(script_state, 1);
      }
    }
  }, [st] {
    // Stays at the maximum when no box is alive, so nothing is due; otherwise the earliest box
    // decides: tries due in 5 s and 2 s give 2 s.
    auto soonest = std::chrono::steady_clock::time_point::max();
    for (const served_outbox& o : st->outboxes) {
      if (auto box = o.box.lock()) soonest = std::min(soonest, box->next_try());
    }
    return soonest;
  }));
  // Empty means no reason to stop. Once a callback has failed, push_stop finds the text and raises
  // it as the script's error.
  st->registrations.push_back(s.add_stop_reason([st] { return st->function_error; }));
}

void keep_waiting_outboxes(lua_State* L, session& s) {
  if (!s.keep_waiting_outboxes) return;
  for (const served_outbox& o : state_of(L).outboxes) {
    auto box = o.box.lock();
    // The session becomes an owner, so a box with rows waiting survives its Lua handle. This has
    // to happen while the handles still exist: a box already released cannot be locked.
    if (box && box->pending() > 0) s.left_waiting.push_back(std::move(box));
  }
}

void add_outbox_functions(lua_State* L) {
  const luaL_Reg functions[] = {{"outbox", zor_outbox}, {nullptr, nullptr}};
  luaL_setfuncs(L, functions, 0);
}

}  // namespace zor::zorhost
