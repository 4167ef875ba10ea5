#include "script.h"

#include <lua.hpp>
#include <unistd.h>

#include <cstdlib>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "key_bindings.h"
#include "module_library.h"
#include "quoted_text.h"
#include "script_stores.h"
#include "zor/module.h"

namespace zor::zorhost {
namespace {

constexpr const char* MODULE_TYPE = "zor.module";

script& owner(lua_State* L) { return **static_cast<script**>(lua_getextraspace(L)); }
host::Host& host_of(lua_State* L) { return owner(L).shared().host; }

// Lua errors jump over C++ frames (Lua is C): every function below raises
// its errors only while it holds no C++ object that owns memory.

// Pushes "FILE:LINE: reason" and returns true once the front end asks to
// stop the script. `level` is that of the script's function: 1 from a
// function the script called, 0 in the count hook.
bool push_stop(lua_State* L, int level = 1) {
  std::string reason = owner(L).shared().stop_reason();
  if (reason.empty()) return false;
  luaL_where(L, level);
  lua_pushstring(L, reason.c_str());
  lua_concat(L, 2);
  return true;
}

// Lua calls this after each 10000 instructions, so while_lua also gets its turn during a long
// calculation. lua_error raises the text that push_stop left on the stack.
void stop_hook(lua_State* L, lua_Debug*) {
  session& s = owner(L).shared();
  if (s.while_lua) s.while_lua();
  if (push_stop(L, 0)) lua_error(L);
}

// A text argument that must not hold a NUL byte: a file name or key name
// cut at it would quietly mean another one.
const char* text_without_nul(lua_State* L, int arg, const char* what) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, arg, &length);
  if (std::memchr(text, '\0', length)) {
    const std::string shown = quoted_text(std::string_view(text, length));
    luaL_error(L, "%s cannot hold a NUL byte: %s", what, shown.c_str());
  }
  return text;
}

int variable_number(lua_State* L, int arg) {
  lua_Integer n = luaL_checkinteger(L, arg);
  luaL_argcheck(L, n >= 0 && n <= 99, arg, "host variables are numbered 0 to 99");
  return static_cast<int>(n);
}

int screen_position(lua_State* L, int arg, int limit, const char* what) {
  lua_Integer n = luaL_checkinteger(L, arg);
  luaL_argcheck(L, n >= 0 && n < limit, arg, what);
  return static_cast<int>(n);
}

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
  s.active_module = m.name();
  s.host.begin_request();  // the watchdog's limits hold for each request
  // A command's two length digits are no part of what the script wrote.
  s.active_request.assign(type == ZOR_REQUEST_COMMAND && block.size() >= 2 ? block.substr(2) : block);
  uint16_t result = m.request(type, block.data());
  // A stop request ends the request in progress, not the ones after it.
  if (s.host.stop_requested()) s.host.clear_stop();
  if (push_stop(L)) return false;
  lua_pushinteger(L, result);
  return true;
}

int zor_load(lua_State* L) {
  const char* name = text_without_nul(L, 1, "a module name");
  module_library* m = nullptr;
  try {
    m = &owner(L).load_module(name);
  } catch (const load_error& e) {
    luaL_where(L, 1);
    lua_pushstring(L, e.what());
    lua_concat(L, 2);
  }
  if (!m) return lua_error(L);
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
  bool sent;
  {
    std::string text(block, length);
    sent = send(L, m, type, text);
  }
  return sent ? 1 : lua_error(L);
}

template <uint16_t TYPE>
int module_request(lua_State* L) {
  module_library& m = module_self(L);
  bool sent;
  {
    std::string empty;
    sent = send(L, m, TYPE, empty);
  }
  return sent ? 1 : lua_error(L);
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

int zor_var(lua_State* L) {
  lua_pushstring(L, host_of(L).variable(variable_number(L, 1)).c_str());
  return 1;
}

// A text the variable cannot hold is an error of the script, not a text
// silently cut.
void check_fits(lua_State* L, size_t length) {
  if (length > ZOR_VARIABLE_CAPACITY) {
    luaL_error(L, "a host variable holds at most %d characters, not %d",
               static_cast<int>(ZOR_VARIABLE_CAPACITY), static_cast<int>(length));
  }
}

int zor_set_var(lua_State* L) {
  int n = variable_number(L, 1);
  size_t length = 0;
  const char* text = luaL_checklstring(L, 2, &length);
  check_fits(L, length);
  host_of(L).set_variable(n, std::string(text, length));
  return 0;
}

int zor_append_var(lua_State* L) {
  int n = variable_number(L, 1);
  size_t length = 0;
  const char* text = luaL_checklstring(L, 2, &length);
  const size_t held = host_of(L).variable(n).size();
  check_fits(L, held + length);
  host_of(L).set_variable(n, host_of(L).variable(n) + std::string(text, length));
  return 0;
}

int zor_clear_var(lua_State* L) {
  host_of(L).clear_variable(variable_number(L, 1));
  return 0;
}

int zor_data_folder(lua_State* L) {
  host::Host& h = host_of(L);
  if (!lua_isnoneornil(L, 1)) {
    std::filesystem::path folder = text_without_nul(L, 1, "a folder name");
    if (folder.is_relative()) folder = owner(L).script_dir() / folder;
    h.set_data_folder(folder);
  }
  lua_pushstring(L, h.data_folder().c_str());
  return 1;
}

int zor_set_time(lua_State* L) {
  int v[6];
  for (int i = 0; i < 6; ++i) {
    const lua_Integer n = luaL_checkinteger(L, i + 1);
    luaL_argcheck(L, n >= 0 && n <= 9999, i + 1, "date and time parts run from 0 to 9999");
    v[i] = static_cast<int>(n);
  }
  if (!host_of(L).set_time(v[0], v[1], v[2], v[3], v[4], v[5])) {
    char moment[64];
    std::snprintf(moment, sizeof moment, "%04d-%02d-%02d %02d:%02d:%02d", v[0], v[1], v[2], v[3],
                  v[4], v[5]);
    return luaL_error(L, "no such date and time: %s", moment);
  }
  return 0;
}

int zor_now(lua_State* L) {
  lua_pushnumber(L, static_cast<double>(host_of(L).now_ms()) / 1000.0);
  return 1;
}

int zor_row(lua_State* L) {
  int r = screen_position(L, 1, host::SCREEN_ROWS, "rows run from 0 to 24");
  lua_pushstring(L, host_of(L).row_text(r).c_str());
  return 1;
}

int zor_cursor(lua_State* L) {
  host::Host& h = host_of(L);
  lua_pushinteger(L, h.cursor_row());
  lua_pushinteger(L, h.cursor_col());
  lua_pushinteger(L, h.cursor_shape());
  return 3;
}

// Screen writes go through the service function, as a module's would, so
// the front end sees them the same way.
int zor_write(lua_State* L) {
  int row = screen_position(L, 1, host::SCREEN_ROWS, "rows run from 0 to 24");
  int col = screen_position(L, 2, host::SCREEN_COLS, "columns run from 0 to 39");
  size_t length = 0;
  const char* text = luaL_checklstring(L, 3, &length);
  lua_Integer attribute = luaL_optinteger(L, 4, 0);
  luaL_argcheck(L, attribute >= 0 && attribute <= 2, 4,
                "0 normal, 1 emphasised, 2 device input");
  uint16_t status = 0;
  zor_frame f{};
  f.arg[0].addr = const_cast<char*>(text);
  f.arg[1].word = static_cast<uint16_t>(length);
  f.arg[2].byte = static_cast<uint8_t>(row);
  f.arg[3].byte = static_cast<uint8_t>(col);
  if (attribute == 2) {
    f.arg[4].addr = &status;
    f.arg[5].byte = 1;
    host::Host::service(&host_of(L), ZOR_WRITE_TEXT, &f);
  } else {
    f.arg[4].byte = static_cast<uint8_t>(attribute);
    f.arg[5].addr = &status;
    f.arg[6].byte = 0;
    host::Host::service(&host_of(L), ZOR_WRITE_TEXT_ATTR, &f);
  }
  return 0;
}

int zor_clear_screen(lua_State* L) {
  zor_frame f{};
  host::Host::service(&host_of(L), ZOR_CLEAR_SCREEN, &f);
  return 0;
}

int zor_signal(lua_State* L) {
  zor_frame f{};
  f.arg[0].byte = 0;
  f.arg[1].byte = 2;
  f.arg[2].word = 1;
  host::Host::service(&host_of(L), ZOR_EMIT_SIGNAL, &f);
  return 0;
}

int zor_key(lua_State* L) {
  std::optional<uint16_t> code;
  if (lua_isinteger(L, 1)) {
    lua_Integer n = lua_tointeger(L, 1);
    if (n >= 0 && n <= 0xFFFF) code = static_cast<uint16_t>(n);
  } else {
    code = parse_key(text_without_nul(L, 1, "a key name"));
  }
  luaL_argcheck(L, code.has_value(), 1, "a key name (ENTER, TAB, F1...), a code or a character");
  host_of(L).push_key(*code);
  return 0;
}

int zor_type(lua_State* L) {
  host_of(L).push_text(text_without_nul(L, 1, "typed text"));
  return 0;
}

int zor_scan(lua_State* L) {
  const char* text = text_without_nul(L, 1, "a scan");
  lua_Integer kind = luaL_optinteger(L, 2, 0);
  luaL_argcheck(L, kind >= -128 && kind <= 127, 2, "a message kind is one signed byte");
  owner(L).shared().deliver_scan(static_cast<int8_t>(kind), text);
  return 0;
}

int zor_scan_to(lua_State* L) {
  session& s = owner(L).shared();
  if (lua_isnoneornil(L, 1)) {
    s.scan_variable.reset();
  } else {
    s.scan_variable = variable_number(L, 1);
  }
  return 0;
}

int zor_signals(lua_State* L) {
  lua_pushinteger(L, host_of(L).signal_count());
  return 1;
}

// zor.status(text): the script's words on the terminal's status line.
int zor_status(lua_State* L) {
  std::string text = luaL_checkstring(L, 1);
  // One line: control characters would move the terminal's cursor.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  owner(L).shared().status_text = text;
  return 0;
}

int zor_message_mode(lua_State* L) {
  lua_pushinteger(L, host_of(L).message_mode());
  return 1;
}

// print as Lua's own, into the session's buffer.
int buffered_print(lua_State* L) {
  // The pointer is set whenever this runs from the global `print`, because the constructor
  // registers the function only for a session with a buffer.
  std::string& out = *owner(L).shared().print_buffer;
  int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) out += '\t';
    // luaL_tolstring pushes the converted text, which is popped only after it has been copied, as
    // the pointer belongs to that stack value.
    out += luaL_tolstring(L, i, nullptr);
    lua_pop(L, 1);
  }
  out += '\n';
  return 0;
}

int zor_terminal_id(lua_State* L) {
  lua_pushstring(L, terminal_id(owner(L).shared()).c_str());
  return 1;
}

// An error value that is not a text (error(nil), error({})) has no place
// of its own: the place is that of the innermost Lua function.
int message_handler(lua_State* L) {
  if (lua_tostring(L, 1)) return 1;
  lua_Debug where;
  std::string place;
  for (int level = 1; lua_getstack(L, level, &where); ++level) {
    lua_getinfo(L, "Sl", &where);
    // A C function has a current line of -1, so the walk goes past it to the first level that can
    // name a source line.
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
  if (from_environment && *from_environment) return from_environment;
  // The zeroed buffer, with its last byte kept from gethostname, stays NUL-ended even if a long
  // name is cut.
  char name[256] = {};
  return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// Resolved once, so that the outbox and the script see the same id.
const std::string& terminal_id(session& s) {
  if (s.terminal_id.empty()) s.terminal_id = default_terminal_id();
  return s.terminal_id;
}

script::script(session& s) : s_(s), L_(luaL_newstate()) {
  *static_cast<script**>(lua_getextraspace(L_)) = this;
  luaL_openlibs(L_);

  luaL_newmetatable(L_, MODULE_TYPE);
  const luaL_Reg methods[] = {{"command", module_command},
                              {"raw", module_raw},
                              {"reset", module_request<ZOR_REQUEST_RESET>},
                              {"field_dump", module_request<ZOR_REQUEST_FIELD_DUMP>},
                              {"diagnostic", module_request<ZOR_REQUEST_DIAGNOSTIC>},
                              {nullptr, nullptr}};
  luaL_newlibtable(L_, methods);
  lua_pushvalue(L_, -2);  // the metatable, each method's upvalue (see module_self)
  luaL_setfuncs(L_, methods, 1);
  lua_pushvalue(L_, -1);
  lua_setfield(L_, -3, "methods");
  lua_pushcclosure(L_, module_index, 1);
  lua_setfield(L_, -2, "__index");
  lua_pop(L_, 1);

  const luaL_Reg functions[] = {
      {"load", zor_load},         {"fields", zor_fields},
      {"var", zor_var},           {"set_var", zor_set_var},
      {"append_var", zor_append_var}, {"clear_var", zor_clear_var},
      {"data_folder", zor_data_folder}, {"set_time", zor_set_time},
      {"now", zor_now},           {"row", zor_row},
      {"cursor", zor_cursor},     {"write", zor_write},
      {"clear_screen", zor_clear_screen}, {"signal", zor_signal},
      {"key", zor_key},           {"type", zor_type},
      {"scan", zor_scan},         {"scan_to", zor_scan_to},
      {"signals", zor_signals},   {"message_mode", zor_message_mode},
      {"status", zor_status},
      {"terminal_id", zor_terminal_id},
      {nullptr, nullptr}};
  luaL_newlib(L_, functions);
  register_stores(L_, s_);
  lua_pushboolean(L_, s_.headless);
  lua_setfield(L_, -2, "headless");
  lua_setglobal(L_, "zor");
  if (s_.print_buffer) lua_register(L_, "print", buffered_print);

  // A stop reaches a script that runs Lua without sending requests too.
  lua_sethook(L_, stop_hook, LUA_MASKCOUNT, 10000);
}

script::~script() {
  // The state is closed first: the module objects in it hold plain pointers into modules_, so they
  // must be gone before the modules are.
  lua_close(L_);
  modules_.clear();
}

module_library& script::load_module(const std::string& name_or_path) {
  std::filesystem::path file = find_module(name_or_path, module_search_path(s_.module_dir));
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(file, ec);
  // Canonical paths are compared, so a symbolic link and its target count as one module and share
  // its state.
  for (auto& m : modules_) {
    if (std::filesystem::weakly_canonical(m->file(), ec) == canonical) return *m;
  }
  // libpanelmod.so.1 and libpanelmod.so are both "panelmod".
  std::string name = file.filename().string();
  name = name.substr(0, name.find(".so"));
  if (name.rfind("lib", 0) == 0) name.erase(0, 3);
  // Each module sits behind a unique_ptr because zor.load hands its address to the script, and
  // that address must not change when the vector grows.
  modules_.push_back(std::make_unique<module_library>(name, file, s_.host));
  return *modules_.back();
}

std::optional<std::string> script::run(const std::filesystem::path& file) {
  script_dir_ = std::filesystem::absolute(file).parent_path();
  lua_pushstring(L_, file.c_str());
  lua_setfield(L_, LUA_REGISTRYINDEX, "zor.script");
  lua_getglobal(L_, "zor");
  lua_pushstring(L_, file.c_str());
  lua_setfield(L_, -2, "script");
  lua_pop(L_, 1);

  // The handler stays below the loaded chunk, which is why lua_pcall is given index -2. A failed
  // load puts its message in the chunk's place, so both kinds of failure end with two values to
  // pop.
  lua_pushcfunction(L_, message_handler);
  // Mode "t" accepts source text only; a precompiled chunk comes back as a load error.
  int status = luaL_loadfilex(L_, file.c_str(), "t");
  if (status == LUA_OK) status = lua_pcall(L_, 0, 0, -2);
  if (status == LUA_OK) {
    lua_pop(L_, 1);
    return std::nullopt;
  }
  std::string reason = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "unknown error";
  lua_pop(L_, 2);
  for (char& c : reason) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return reason;
}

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
  zor.status(text)               the script's words on the terminal's status line
  zor.headless, zor.script       whether the run is headless; the script's path
  print, io, os                  Lua's own library for output and files
)";
}

}  // namespace zor::zorhost
