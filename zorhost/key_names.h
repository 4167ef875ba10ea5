// The module key codes by name, for events files and the help texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zor::zorhost {

struct key_name {
  const char* name;       // as written in an events file (any letter case)
  uint16_t code;          // the code ReadKey delivers
  const char* terminal;   // the keys that send it in the terminal
};

// Every named key, in the order the help shows them.
const key_name* key_names_begin();
const key_name* key_names_end();

// A key as written in an events file: a name from the table, a decimal or
// 0x-hexadecimal code, or one printable character.
std::optional<uint16_t> parse_key(std::string_view word);

// The key map as lines for `--help`.
std::string key_map_text();

}  // namespace zor::zorhost
