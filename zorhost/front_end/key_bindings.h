// The key-binding table: which terminal keys send which module key or
// front-end action, the name events files give it and its label on the help
// line. Decoding, --help's key map and both help lines are read from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zor::zorhost {

// The keys the table binds, whichever way a front end learns of them
// (ncurses key codes, a browser's key events).
enum class term_key : uint8_t {
  none,
  enter, esc, tab, shift_tab, up, down, left, right, backspace, space,
  f1, f2, f8, f10,
  ctrl_c, ctrl_k, ctrl_l, ctrl_o, ctrl_s,
};

// What a binding does: send its module key, or act in the front end.
enum class key_action : uint8_t { module_key, scan_line, quit, key_map };

struct key_binding {
  std::array<term_key, 2> keys;        // the terminal keys (none: an unused place)
  key_action action;
  uint16_t code;                       // the module key code it sends
  const char* name;                    // as events files write it (module keys)
  std::array<const char*, 2> aliases;  // other names events files accept
  const char* label;                   // on the help line; nullptr: not there
  const char* short_label;             // on the narrow help line; "": the keys alone
  const char* description;             // --help's words for a front-end action
  const char* meaning;                 // in the key map box, at most 22 characters
};

// Every binding, in the order --help and the help line show them.
std::span<const key_binding> key_bindings();

// The binding of a terminal key, or nullptr.
const key_binding* binding_for(term_key key);

// A key that arrives as a character, as a terminal in raw mode (and the
// browser's page) sends it: Enter as CR or LF, Backspace as BS or DEL, Tab,
// Esc, the blank, and Ctrl-C, Ctrl-K, Ctrl-L, Ctrl-O, Ctrl-S as their
// control characters. none for any other character.
term_key key_of_character(int ch);

// What a key means, the one decoder of every front end: its binding's
// action and module key, else a printable ASCII character typed as itself
// (module_key with its code). nullopt: nothing (a control character no
// binding names, a character beyond ASCII).
struct key_meaning {
  key_action action;
  uint16_t code;  // module_key: the key the module gets
};
std::optional<key_meaning> key_meaning_of(term_key key, int ch);

// A terminal key as --help writes it ("Shift-Tab", "Ctrl-O"), and the
// inverse, for front ends that receive key names.
const char* key_label(term_key key);
std::optional<term_key> term_key_named(std::string_view label);

// A key as written in an events file: a name from the table, a decimal or
// 0x-hexadecimal code, or one printable character.
std::optional<uint16_t> parse_key(std::string_view word);

// The key map as lines for `--help`.
std::string key_map_text();

// The help line under the frame; narrow: the same keys in fewer columns.
std::string help_line(bool narrow);

}  // namespace zor::zorhost
