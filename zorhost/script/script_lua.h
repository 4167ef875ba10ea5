// What the `zor` table's functions share: the script that owns the Lua
// state, the stop the front end asks for, the one way from C++ work to a Lua
// error, the checks of their arguments, and the functions each part adds to
// the table.
//
// Lua errors jump over C++ frames (Lua is C): every function of the table
// raises its errors only while it holds no C++ object that owns memory.
#pragma once

#include <lua.hpp>

#include <cstdlib>
#include <exception>
#include <type_traits>

#include "host.h"
#include "script.h"

namespace zor::zorhost {

inline script& owner(lua_State* L) { return **static_cast<script**>(lua_getextraspace(L)); }
inline host::Host& host_of(lua_State* L) { return owner(L).shared().host; }

// Pushes "FILE:LINE: reason" and returns true once the front end asks to
// stop the script. `level` is that of the script's function: 1 from a
// function the script called, 0 in the count hook.
bool push_stop(lua_State* L, int level = 1);

// Pushes "FILE:LINE: message" (the place of the script's call) for lua_error.
void push_error(lua_State* L, const char* message);

// Runs `work`, the C++ part of a function of the table, and returns what it
// returns. An exception from it becomes the Lua error "FILE:LINE: what",
// raised here once the exception and every object `work` made are gone; a
// C++ failure that is the script's mistake is thrown as one. The caller
// checks its Lua arguments first (their errors would jump over `work`) and
// holds no C++ object that owns memory when it calls: `work` captures by
// reference, which the assertion sees.
template <typename Work>
std::invoke_result_t<Work&> cpp_work(lua_State* L, Work&& work) {
  static_assert(std::is_trivially_destructible_v<std::remove_reference_t<Work>>,
                "capture by reference: a Lua error would skip the destructor of a capture");
  try {
    return work();
  } catch (const std::exception& e) {
    push_error(L, e.what());
  }
  lua_error(L);
  std::abort();  // not reached: lua_error does not return
}

// A text argument that must not hold a NUL byte: a file name or key name
// cut at it would quietly mean another one.
const char* text_without_nul(lua_State* L, int arg, const char* what);
int variable_number(lua_State* L, int arg);
int screen_position(lua_State* L, int arg, int limit, const char* what);

// The module type's metatable, made before the table (script_module.cpp).
void register_module_type(lua_State* L);
// Each adds its functions to the table on top of the stack: zor.load and
// zor.fields (script_module.cpp); the variables, clock, screen and input
// (script_screen_input.cpp).
void add_module_functions(lua_State* L);
void add_screen_input_functions(lua_State* L);

}  // namespace zor::zorhost
