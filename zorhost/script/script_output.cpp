#include "script_output.h"

#include <lua.hpp>

#include <string>

namespace zor::zorhost {
namespace {

// print as Lua's own, into the session's buffer.
int buffered_print(lua_State* L) {
  std::string& out = **static_cast<std::string**>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) out += '\t';
    out += luaL_tolstring(L, i, nullptr);
    lua_pop(L, 1);
  }
  out += '\n';
  return 0;
}

ssize_t append_to_buffer(void* cookie, const char* bytes, size_t size) {
  static_cast<std::string*>(cookie)->append(bytes, size);
  return static_cast<ssize_t>(size);
}

// As io's own standard files: a script's io.stdout:close() is refused and
// the file stays usable.
int keep_open(lua_State* L) {
  auto* stream = static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
  stream->closef = &keep_open;
  luaL_pushfail(L);
  lua_pushliteral(L, "cannot close standard file");
  return 2;
}

void push_stream(lua_State* L, std::FILE* f) {
  auto* stream = static_cast<luaL_Stream*>(lua_newuserdatauv(L, sizeof(luaL_Stream), 0));
  stream->closef = nullptr;  // not a file until it is set up
  luaL_setmetatable(L, LUA_FILEHANDLE);
  stream->f = f;
  stream->closef = &keep_open;
}

int zor_log(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  auto* log = static_cast<std::FILE*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (log != nullptr) {
    std::fwrite(text, 1, size, log);
    std::fputc('\n', log);
    std::fflush(log);
  }
  return 0;
}

}  // namespace

script_output::script_output(lua_State* L, session& s) : s_(s) {
  if (s.log_file) {
    log_ = std::fopen(s.log_file->c_str(), "a");
    own_log_ = log_ != nullptr;
  } else if (s.headless) {
    log_ = stderr;
  }
  lua_pushlightuserdata(L, log_);
  lua_pushcclosure(L, zor_log, 1);
  lua_setfield(L, -2, "log");
}

script_output::~script_output() {
  if (own_log_) std::fclose(log_);
  if (buffer_ != nullptr) std::fclose(buffer_);
}

void script_output::redirect(lua_State* L) {
  if (s_.print_buffer == nullptr) return;
  lua_pushlightuserdata(L, &s_.print_buffer);
  lua_pushcclosure(L, buffered_print, 1);
  lua_setglobal(L, "print");

  // Unbuffered, so that io.write and print keep their order in the buffer.
  buffer_ = fopencookie(s_.print_buffer, "w", cookie_io_functions_t{nullptr, append_to_buffer, nullptr, nullptr});
  if (buffer_ == nullptr) return;
  std::setvbuf(buffer_, nullptr, _IONBF, 0);
  lua_getglobal(L, "io");
  for (const char* name : {"stdout", "stderr"}) {
    push_stream(L, buffer_);
    lua_setfield(L, -2, name);
  }
  // io.write writes to the default output file.
  lua_getfield(L, -1, "output");
  lua_getfield(L, -2, "stdout");
  lua_call(L, 1, 0);
  lua_pop(L, 1);
}

}  // namespace zor::zorhost
