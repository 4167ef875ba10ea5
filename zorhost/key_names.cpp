/*
 * Turns key words into 16-bit codes and lists the keys for the help, both from one constant table.
 * A row without terminal text is an alias: parse_key accepts it, but key_map_text leaves it out.
 */
#include "key_names.h"

#include <cctype>
#include <cstdio>
#include <charconv>
#include <iterator>

#include "zor/module.h"

namespace zor::zorhost {
namespace {

// Aliases share a code; the first name of a code is the one the help shows.
constexpr key_name table[] = {
    {"ENTER", ZOR_KEY_ENTER, "Enter"},
    {"CANCEL", ZOR_KEY_CANCEL, "Esc"},
    {"ESC", ZOR_KEY_CANCEL, nullptr},
    {"NEXT", ZOR_KEY_NEXT_FIELD, "Tab, Down"},
    {"TAB", ZOR_KEY_NEXT_FIELD, nullptr},
    {"DOWN", ZOR_KEY_NEXT_FIELD, nullptr},
    {"PREV", ZOR_KEY_PREV_FIELD, "Shift-Tab, Up"},
    {"BTAB", ZOR_KEY_PREV_FIELD, nullptr},
    {"UP", ZOR_KEY_PREV_FIELD, nullptr},
    {"OK", ZOR_KEY_OK, "F10, Ctrl-O"},
    {"F10", ZOR_KEY_OK, nullptr},
    {"CLEAR", ZOR_KEY_CLEAR, "F8, Ctrl-L"},
    {"F8", ZOR_KEY_CLEAR, nullptr},
    {"BACKSPACE", ZOR_KEY_BACKSPACE, "Backspace"},
    {"LEFT", ZOR_KEY_LEFT, "Left"},
    {"RIGHT", ZOR_KEY_RIGHT, "Right"},
    {"HELP", ZOR_KEY_HELP, "F1"},
    {"F1", ZOR_KEY_HELP, nullptr},
    {"SPACE", ' ', "Space"},
};

// Only the typed word is raised to upper case, so the table's names must be in capitals.
bool same_name(std::string_view a, const char* b) {
  std::string_view bv(b);
  if (a.size() != bv.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != bv[i]) return false;
  }
  return true;
}

}  // namespace

// The two pointers bound the table as a half-open range, aliases included, so a caller that shows
// the rows must expect a null terminal text.
const key_name* key_names_begin() { return std::begin(table); }
const key_name* key_names_end() { return std::end(table); }

// The table is tried before single characters, and those before numbers: "tab" gives the code of
// NEXT, "7" the character code 55, and "0x7" the code 7.
std::optional<uint16_t> parse_key(std::string_view word) {
  if (word.empty()) return std::nullopt;
  for (const auto& k : table) {
    if (same_name(word, k.name)) return k.code;
  }
  if (word.size() == 1 && std::isprint(static_cast<unsigned char>(word[0]))) {
    return static_cast<uint16_t>(static_cast<unsigned char>(word[0]));
  }
  int base = 10;
  std::string_view digits = word;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    digits = word.substr(2);
  }
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Trailing characters are refused as well as overflow: "0x" is too short for the prefix test, is
  // read as decimal 0 and fails on the "x" left over.
  if (ec != std::errc() || end != digits.data() + digits.size() || value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

std::string key_map_text() {
  std::string out;
  for (const auto& k : table) {
    if (!k.terminal) continue;
    char line[96];
    std::snprintf(line, sizeof line, "  %-16s %-10s code %u (0x%X)\n", k.terminal, k.name,
                  static_cast<unsigned>(k.code), static_cast<unsigned>(k.code));
    out += line;
  }
  // These lines are fixed text, not drawn from the table, so a change to the keys they name must
  // be made here by hand.
  out +=
      "  printable keys   their character code\n"
      "  F2, Ctrl-S       open the scanner line: Enter sends it as one device message, Esc drops it\n"
      "  Ctrl-C           stop the request in progress and leave\n";
  return out;
}

}  // namespace zor::zorhost
