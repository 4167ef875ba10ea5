// The host script's stores: zor.sqlite, zor.postgres, zor.verify_with and
// zor.outbox, added to the `zor` table.
#pragma once

#include "session.h"

struct lua_State;

namespace zor::zorhost {

// Adds the functions to the table on top of the stack.
void register_stores(lua_State* L, session& s);

// Before the script's state is closed: the outboxes whose rows still wait
// go to the session's `left_waiting`, when it keeps them.
void keep_waiting_outboxes(lua_State* L, session& s);

// The stores' part of the script API, as lines for --help.
const char* stores_api_text();

}  // namespace zor::zorhost
