/*
 * Runs a Lua script against a session. The constructor builds the Lua state and its global table
 * zor, run loads and executes the file and turns a failure into one line of text, and load_module
 * keeps the modules loaded so far. The state, the modules and the session reference last as long
 * as the script object, so a module loaded twice keeps its state.
 */
#include "script.h"

#include <lua.hpp>
#include <unistd.h>

#include <cstdlib>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "module_library.h"
#include "script_hooks.h"
#include "script_lua.h"
#include "script_output.h"
#include "script_stores.h"
#include "zor/module.h"

namespace zor::zorhost {
namespace {

// An error value that is not a text (error(nil), error({})) has no place
// of its own: the place is that of the innermost Lua function.
int message_handler(lua_State* L) {
  // lua_tostring accepts numbers too, so error(42) passes through as the text 42.
  if (lua_tostring(L, 1)) return 1;
  lua_Debug where;
  std::string place;
  for (int level = 1; lua_getstack(L, level, &where); ++level) {
    lua_getinfo(L, "Sl", &where);
    if (where.currentline > 0) {
      place = std::string(where.short_src) + ":" + std::to_string(where.currentline) + ": ";
      break;
    }
  }
  const std::string reason = place + "the script raised an error with a " + luaL_typename(L, 1) +
                             " value instead of a message";
  lua_pushstring(L, reason.c_str());
  return 1;
}

}  // namespace

std::string default_terminal_id() {
  const char* from_environment = std::getenv("ZOR_TERMINAL_ID");
  // A variable set to the empty text counts as not set.
  if (from_environment && *from_environment) return from_environment;
  char name[256] = {};
  return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// Resolved once, so that the outbox and the script see the same id.
const std::string& terminal_id(session& s) {
  // Empty means not resolved yet, so an id already in the session wins.
  if (s.terminal_id.empty()) s.terminal_id = default_terminal_id();
  return s.terminal_id;
}

// The extra space leads from a lua_State back to this object; Lua copies it into each new
// coroutine, so it is set before any script code can run.
script::script(session& s) : s_(s), L_(luaL_newstate()) {
  *static_cast<script**>(lua_getextraspace(L_)) = this;
  luaL_openlibs(L_);

  register_module_type(L_);

  // This table stays on top of the stack until lua_setglobal pops it, so each step between must
  // leave the stack level.
  lua_newtable(L_);
  add_module_functions(L_);
  add_screen_input_functions(L_);
  register_stores(L_, s_);
  lua_pushboolean(L_, s_.headless);
  lua_setfield(L_, -2, "headless");
  output_ = std::make_unique<script_output>(L_, s_);
  lua_setglobal(L_, "zor");
  output_->redirect(L_);

  // A stop reaches a script that runs Lua without sending requests too.
  install_stop_hook(L_);
}

script::~script() {
  // This needs the Lua state, so it comes before lua_close. The modules go last, since closing the
  // state can still run finalizers.
  keep_waiting_outboxes(L_, s_);
  lua_close(L_);
  modules_.clear();
}

// Files are compared by canonical path, so a symbolic link or another spelling finds the module
// already loaded. The reference outlives later loads, because the list holds pointers.
module_library& script::load_module(const std::string& name_or_path) {
  std::filesystem::path file = find_module(name_or_path, module_search_path(s_.module_dir));
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(file, ec);
  for (auto& m : modules_) {
    if (std::filesystem::weakly_canonical(m->file(), ec) == canonical) return *m;
  }
  // libpanelmod.so.1 and libpanelmod.so are both "panelmod".
  std::string name = file.filename().string();
  // A name without ".so" stays whole, as find then gives npos.
  name = name.substr(0, name.find(".so"));
  if (name.rfind("lib", 0) == 0) name.erase(0, 3);
  modules_.push_back(std::make_unique<module_library>(name, file, s_.host));
  return *modules_.back();
}

std::optional<std::string> script::run(const std::filesystem::path& file) {
  // Made absolute now, so a later change of working directory does not move it.
  script_dir_ = std::filesystem::absolute(file).parent_path();
  lua_pushstring(L_, file.c_str());
  lua_setfield(L_, LUA_REGISTRYINDEX, "zor.script");
  lua_getglobal(L_, "zor");
  lua_pushstring(L_, file.c_str());
  lua_setfield(L_, -2, "script");
  lua_pop(L_, 1);

  lua_pushcfunction(L_, message_handler);
  // Mode "t" refuses precompiled chunks. The handler lies just below the chunk, hence index -2 in
  // lua_pcall; a syntax error skips the handler but leaves its text in the same place.
  int status = luaL_loadfilex(L_, file.c_str(), "t");
  if (status == LUA_OK) status = lua_pcall(L_, 0, 0, -2);
  if (status == LUA_OK) {
    lua_pop(L_, 1);
    return std::nullopt;
  }
  std::string reason = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "unknown error";
  // Pops the error and the handler, after the text was copied: Lua may free its string once it is
  // off the stack.
  lua_pop(L_, 2);
  for (char& c : reason) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return reason;
}

// The result is a string literal, valid for the whole run and not for the caller to free.
const char* script_api_text() {
  return R"(Host script (Lua 5.4), the table `zor`:
  m = zor.load("utilmod")        load a module by name (utilmod, panelmod) or by path
                                 (loading it again gives the same module and its state)
  m:command("DICOUNT I ...")     a command request; the host puts the two length digits first
  m:raw("13DICOUNT I ...")       a request block sent exactly as written (optional type)
  m:reset() m:field_dump() m:diagnostic()   request types 0, 4 and 5
  m.name, m.file                 the module's name and file
  zor.fields("DICOUNT", 10, "I", 20, "7")   command text with each text at its block position
  zor.var(n) zor.set_var(n, t) zor.append_var(n, t) zor.clear_var(n)   host variables 0..99
  zor.data_folder([dir])         the data folder (relative to the script), returns it
  zor.set_time(y, mo, d, h, mi, s)  set the clock; zor.now() seconds since the clock's start
  zor.row(r) zor.cursor()        screen row text (rows 0..24), cursor row, column, shape
  zor.write(row, col, text [, attr])  write on the screen: 0 normal, 1 emphasised, 2 device input
  zor.clear_screen() zor.signal() zor.signals() zor.message_mode()
  zor.key(k) zor.type(text) zor.scan(text [, kind])   queue operator input for the next request
  zor.scan_to(n)                 operator scans go into host variable n (nil: device messages)
  zor.scan_format([f])           which scans are split into their elements: auto, gs1, 15434, plain
  zor.scan_elements{"01", "10"}  the elements of a split scan the panel takes (nil: all)
  zor.status(text)               the script's words on the terminal's status line
  zor.log(text)                  words for the developer, never on the panel: the --log file,
                                 else standard error when headless
  zor.headless, zor.script       whether the run is headless; the script's path
  print, io, os                  Lua's own library for output and files (in the terminal
                                 print, io.write and io.stderr are shown once it is given back)
)";
}

}  // namespace zor::zorhost
