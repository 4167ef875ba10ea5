// The `zor` table's functions on the host: its variables, the data folder,
// the clock, the screen, the operator's input queued for the next request,
// the status words and the terminal's id.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input_path.h"
#include "key_bindings.h"
#include "script_lua.h"
#include "zor/module.h"

namespace zor::zorhost {
namespace {

// The variable's number is argument 1, read by variable_number as in the three functions that
// follow, so they agree on how a variable is named.
int zor_var(lua_State* L) {
  lua_pushstring(L, host_of(L).variable(variable_number(L, 1)).c_str());
  return 1;
}

// A text the variable cannot hold is an error of the script, not a text
// silently cut.
void check_fits(lua_State* L, size_t length) {
  // A text exactly as long as the capacity passes. luaL_error does not return, so the callers
  // below change nothing when the text is too long.
  if (length > ZOR_VARIABLE_CAPACITY) {
    luaL_error(L, "a host variable holds at most %d characters, not %d",
               static_cast<int>(ZOR_VARIABLE_CAPACITY), static_cast<int>(length));
  }
}

int zor_set_var(lua_State* L) {
  int n = variable_number(L, 1);
  size_t length = 0;
  const char* text = luaL_checklstring(L, 2, &length);
  // Checked before the std::string is built: an error leaves by a jump, and no object owning
  // memory may be alive then.
  check_fits(L, length);
  host_of(L).set_variable(n, std::string(text, length));
  return 0;
}

int zor_append_var(lua_State* L) {
  int n = variable_number(L, 1);
  size_t length = 0;
  const char* text = luaL_checklstring(L, 2, &length);
  // Only the size is kept, so no copy of the variable's text is alive when check_fits raises.
  const size_t held = host_of(L).variable(n).size();
  // The limit holds for the joined text: 10 characters held and 5 appended are checked as 15, and
  // if they do not fit the old text stays as it was.
  check_fits(L, held + length);
  host_of(L).set_variable(n, host_of(L).variable(n) + std::string(text, length));
  return 0;
}

int zor_clear_var(lua_State* L) {
  host_of(L).clear_variable(variable_number(L, 1));
  return 0;
}

// Setter and getter in one: with nil or no argument it just reports the folder, otherwise it sets
// the folder first and then reports what the host now holds.
int zor_data_folder(lua_State* L) {
  host::Host& h = host_of(L);
  if (!lua_isnoneornil(L, 1)) {
    std::filesystem::path folder = text_without_nul(L, 1, "a folder name");
    // A relative name counts from the script's own folder, not from the directory the program was
    // started in: "data" beside /a/test.lua becomes /a/data.
    if (folder.is_relative()) folder = owner(L).script_dir() / folder;
    h.set_data_folder(folder);
  }
  lua_pushstring(L, h.data_folder().c_str());
  return 1;
}

// Takes year, month, day, hour, minute and second, in that order. The range check here only makes
// the narrowing to int sound; whether the moment exists is decided by the host's set_time, which
// answers false for one it does not accept.
int zor_set_time(lua_State* L) {
  int v[6];
  for (int i = 0; i < 6; ++i) {
    const lua_Integer n = luaL_checkinteger(L, i + 1);
    luaL_argcheck(L, n >= 0 && n <= 9999, i + 1, "date and time parts run from 0 to 9999");
    v[i] = static_cast<int>(n);
  }
  if (!host_of(L).set_time(v[0], v[1], v[2], v[3], v[4], v[5])) {
    // Six parts of at most four digits and five separators make 29 characters, so the buffer holds
    // even the widest values the check above lets through.
    char moment[64];
    std::snprintf(moment, sizeof moment, "%04d-%02d-%02d %02d:%02d:%02d", v[0], v[1], v[2], v[3],
                  v[4], v[5]);
    return luaL_error(L, "no such date and time: %s", moment);
  }
  return 0;
}

int zor_now(lua_State* L) {
  // The host counts milliseconds and the script gets seconds with a fraction: 1500 becomes 1.5.
  lua_pushnumber(L, static_cast<double>(host_of(L).now_ms()) / 1000.0);
  return 1;
}

int zor_row(lua_State* L) {
  int r = screen_position(L, 1, host::SCREEN_ROWS, "rows run from 0 to 24");
  lua_pushstring(L, host_of(L).row_text(r).c_str());
  return 1;
}

// Gives three results in the order row, column, shape, so a script reads them with one multiple
// assignment.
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
  // Left out, the attribute is 0, normal text.
  lua_Integer attribute = luaL_optinteger(L, 4, 0);
  luaL_argcheck(L, attribute >= 0 && attribute <= 2, 4,
                "0 normal, 1 emphasised, 2 device input");
  uint16_t status = 0;
  zor_frame f{};
  // The frame's address field is not const, hence the cast. The text stays on the Lua stack as
  // argument 3, which keeps the pointer valid during the call.
  f.arg[0].addr = const_cast<char*>(text);
  f.arg[1].word = static_cast<uint16_t>(length);
  f.arg[2].byte = static_cast<uint8_t>(row);
  f.arg[3].byte = static_cast<uint8_t>(col);
  // The two services lay out their arguments differently. The plain one has the status address in
  // slot 4; the other has the attribute there, which moves the status address to slot 5 and the
  // last byte to slot 6.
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

// Accepts a code as an integer, or a text that parse_key understands. The test is on the value's
// type, so the number 13 is a code while the text "13" goes to parse_key.
int zor_key(lua_State* L) {
  std::optional<uint16_t> code;
  if (lua_isinteger(L, 1)) {
    lua_Integer n = lua_tointeger(L, 1);
    // A number outside 16 bits, such as 70000, leaves the code empty and is reported by the same
    // check as an unknown name, instead of being cut to another key.
    if (n >= 0 && n <= 0xFFFF) code = static_cast<uint16_t>(n);
  } else {
    code = parse_key(text_without_nul(L, 1, "a key name"));
  }
  luaL_argcheck(L, code.has_value(), 1, "a key name (ENTER, TAB, F1...), a code or a character");
  // The code is certain to be set here, because a failed luaL_argcheck does not return.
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
  // Checked before the cast to one signed byte, where 200 would turn into -56.
  luaL_argcheck(L, kind >= -128 && kind <= 127, 2, "a message kind is one signed byte");
  // Refused like any other scan too long for a device message: false.
  lua_pushboolean(L, owner(L).shared().input->scan(text, scan_text::utf8, static_cast<int8_t>(kind)));
  return 1;
}

int zor_scan_to(lua_State* L) {
  session& s = owner(L).shared();
  if (lua_isnoneornil(L, 1)) {
    // Nil takes the choice back: the session then has no variable set for scans, which differs
    // from naming one.
    s.scan_variable.reset();
  } else {
    s.scan_variable = variable_number(L, 1);
  }
  return 0;
}

// zor.scan_format([name]): which scans are split, as --scan-format names
// it; gives back the format in force before.
int zor_scan_format(lua_State* L) {
  session& s = owner(L).shared();
  // Indexed by the numeric value of ScanFormat, so the order here must follow that enumeration; a
  // format added there needs its name at the same place.
  static constexpr const char* NAMES[] = {"auto", "gs1", "15434", "plain"};
  // Pushed before the format changes, so the script gets the old name and can put it back later.
  lua_pushstring(L, NAMES[static_cast<int>(s.scan_format)]);
  if (lua_isnoneornil(L, 1)) return 1;
  const std::optional<ScanFormat> format = scan_format_named(text_without_nul(L, 1, "a scan format"));
  luaL_argcheck(L, format.has_value(), 1, "a scan format is auto, gs1, 15434 or plain");
  s.scan_format = *format;
  return 1;
}

// zor.scan_elements{"01", "10", ...}: the elements of a split scan the
// panel takes, by their identifiers; nil: every element.
int zor_scan_elements(lua_State* L) {
  session& s = owner(L).shared();
  // Nil removes the selection altogether, while an empty table is stored as a selection with no
  // elements in it.
  if (lua_isnoneornil(L, 1)) {
    s.scan_elements.reset();
    return 0;
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  const lua_Integer count = luaL_len(L, 1);
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_geti(L, 1, i);
    // lua_type is asked, not lua_isstring, which would accept numbers too: written as a number, 01
    // is just 1 and its leading zero is lost. An empty text is refused as well.
    const bool named = lua_type(L, -1) == LUA_TSTRING && lua_rawlen(L, -1) > 0;
    lua_pop(L, 1);
    luaL_argcheck(L, named, 1,
                  "each element is named by its identifier as a text: \"01\", \"10\", \"P\"");
  }
  // Every check done: only now C++ objects that own memory.
  std::vector<std::string> ids;
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_geti(L, 1, i);
    ids.emplace_back(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  // The new list replaces the earlier one as a whole; nothing is added to what was selected
  // before.
  s.scan_elements = std::move(ids);
  return 0;
}

int zor_signals(lua_State* L) {
  lua_pushinteger(L, host_of(L).signal_count());
  return 1;
}

// zor.status(text): the script's words on the terminal's status line.
int zor_status(lua_State* L) {
  // A copy, since a Lua string must not be changed in place.
  std::string text = luaL_checkstring(L, 1);
  // One line: control characters would move the terminal's cursor.
  for (char& c : text) {
    // Each control character becomes one space, so the length stays the same. The cast matters
    // where char is signed: the bytes of a UTF-8 letter, such as 0xC3 0xA9, would be negative
    // there, count as below 0x20 and be blanked.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  owner(L).shared().status_text = text;
  return 0;
}

int zor_message_mode(lua_State* L) {
  lua_pushinteger(L, host_of(L).message_mode());
  return 1;
}

int zor_terminal_id(lua_State* L) {
  lua_pushstring(L, terminal_id(owner(L).shared()).c_str());
  return 1;
}

}  // namespace

// Expects the table to be filled on top of the stack and leaves it there. The names on the left
// are the ones scripts call, and the pair of null pointers ends the list.
void add_screen_input_functions(lua_State* L) {
  const luaL_Reg functions[] = {
      {"var", zor_var},           {"set_var", zor_set_var},
      {"append_var", zor_append_var}, {"clear_var", zor_clear_var},
      {"data_folder", zor_data_folder}, {"set_time", zor_set_time},
      {"now", zor_now},           {"row", zor_row},
      {"cursor", zor_cursor},     {"write", zor_write},
      {"clear_screen", zor_clear_screen}, {"signal", zor_signal},
      {"key", zor_key},           {"type", zor_type},
      {"scan", zor_scan},         {"scan_to", zor_scan_to},
      {"scan_format", zor_scan_format}, {"scan_elements", zor_scan_elements},
      {"signals", zor_signals},   {"message_mode", zor_message_mode},
      {"status", zor_status},
      {"terminal_id", zor_terminal_id},
      {nullptr, nullptr}};
  luaL_setfuncs(L, functions, 0);
}

}  // namespace zor::zorhost
