/*
 * Turns terminal keys and events-file words into module key codes or front-end actions, and writes
 * the help texts for them. All of it reads two constant tables: one gives each terminal key its
 * wording, the other gives each binding its keys, code and labels. A typed character passes
 * through key_of_character and then key_meaning_of, which looks for a binding before it takes the
 * character as itself. Events-file words go through parse_key instead. The lookups are linear and
 * return the first match, so row order counts.
 */
#include "key_bindings.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "zor/module.h"

namespace zor::zorhost {
namespace {

using enum term_key;

struct key_words {
  term_key key;
  const char* label;  // in --help
  const char* brief;  // on the help line; nullptr: left off it (the arrows explain themselves)
};

constexpr key_words words[] = {
    {enter, "Enter", "Enter"},     {esc, "Esc", "Esc"},        {tab, "Tab", "Tab"},
    {shift_tab, "Shift-Tab", "S-Tab"}, {up, "Up", nullptr},   {down, "Down", nullptr},
    {left, "Left", nullptr},       {right, "Right", nullptr},  {backspace, "Backspace", "BS"},
    {space, "Space", "Space"},     {f1, "F1", "F1"},           {f2, "F2", "F2"},
    {f8, "F8", "F8"},              {f10, "F10", "F10"},        {ctrl_c, "Ctrl-C", "^C"},
    {ctrl_k, "Ctrl-K", "^K"},      {ctrl_l, "Ctrl-L", "^L"},   {ctrl_o, "Ctrl-O", "^O"},
    {ctrl_s, "Ctrl-S", "^S"},
};

// No row stands for none, so an unused place in a binding gives nullptr here, and keys_text skips
// it.
const key_words* words_of(term_key key) {
  for (const auto& w : words) {
    if (w.key == key) return &w;
  }
  return nullptr;
}

// Rows next to each other with the same label share one entry on the help
// line ("Tab/S-Tab field").
constexpr auto send = key_action::module_key;
// A module_key row needs a name and a front-end row a description, since key_map_text prints them
// with %s. A row with a label needs a short_label too, if only "", because help_entry dereferences
// it. A key put in two rows would only ever reach the first.
constexpr key_binding table[] = {
    // keys, action, module code, events-file name and aliases, help-line
    // labels, --help's words, the key map box's words
    {{enter, none}, send, ZOR_KEY_ENTER, "ENTER", {}, nullptr, nullptr, nullptr, "Enter"},
    {{esc, none}, send, ZOR_KEY_CANCEL, "CANCEL", {"ESC"}, "cancel", "", nullptr, "Cancel"},
    {{tab, down}, send, ZOR_KEY_NEXT_FIELD, "NEXT", {"TAB", "DOWN"}, "field", "", nullptr,
     "next field"},
    {{shift_tab, up}, send, ZOR_KEY_PREV_FIELD, "PREV", {"BTAB", "UP"}, "field", "", nullptr,
     "previous field"},
    {{f10, ctrl_o}, send, ZOR_KEY_OK, "OK", {"F10"}, "OK", "OK", nullptr, "OK"},
    {{f8, ctrl_l}, send, ZOR_KEY_CLEAR, "CLEAR", {"F8"}, "clear", "clr", nullptr, "Clear"},
    {{backspace, none}, send, ZOR_KEY_BACKSPACE, "BACKSPACE", {}, nullptr, nullptr, nullptr,
     "Backspace"},
    {{left, none}, send, ZOR_KEY_LEFT, "LEFT", {}, nullptr, nullptr, nullptr, "cursor left"},
    {{right, none}, send, ZOR_KEY_RIGHT, "RIGHT", {}, nullptr, nullptr, nullptr, "cursor right"},
    {{f1, none}, send, ZOR_KEY_HELP, "HELP", {"F1"}, "help", "", nullptr, "Help"},
    {{space, none}, send, ' ', "SPACE", {}, nullptr, nullptr, nullptr, "Space"},
    {{f2, ctrl_s}, key_action::scan_line, 0, nullptr, {}, "scan", "scan",
     "open the scanner line: Enter sends it as one device message, Esc drops it", "scanner line"},
    {{ctrl_c, none}, key_action::quit, 0, nullptr, {}, "quit", "",
     "stop the request in progress and leave", "stop and leave"},
    // Not on the help line, whose place it saves: a 40x25 terminal has none.
    {{ctrl_k, none}, key_action::key_map, 0, nullptr, {}, nullptr, nullptr,
     "show these keys and the status in a box; any key puts the panel back", "this key map"},
};

// Only the word's letters are raised to upper case, so names and aliases in the table have to be
// upper case to match at all.
bool same_name(std::string_view a, const char* b) {
  std::string_view bv(b);
  if (a.size() != bv.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != bv[i]) return false;
  }
  return true;
}

enum class keys_style { help, line, narrow_line };

// The keys of a row joined, in --help's words or the help line's; the
// narrow line names the first key only.
std::string keys_text(const key_binding& b, keys_style style) {
  // For the row {f10, ctrl_o} the help style gives "F10, Ctrl-O", the line style "F10/^O" and the
  // narrow one "F10".
  std::string out;
  for (term_key k : b.keys) {
    const key_words* w = words_of(k);
    const char* text = w ? (style == keys_style::help ? w->label : w->brief) : nullptr;
    if (!text) continue;
    if (!out.empty()) out += style == keys_style::help ? ", " : "/";
    out += text;
    if (style == keys_style::narrow_line) break;
  }
  return out;
}

// The wide form is "F10/^O OK", the narrow one "F10=OK"; an empty short_label leaves the keys
// alone, as in "Esc".
std::string help_entry(const key_binding& b, const std::string& keys, bool narrow) {
  if (!narrow) return keys + " " + b.label;
  return *b.short_label ? keys + "=" + b.short_label : keys;
}

}  // namespace

std::span<const key_binding> key_bindings() { return table; }

const key_binding* binding_for(term_key key) {
  // Unused places in the rows hold none, so without this test none would match the first row and
  // act as Enter.
  if (key == none) return nullptr;
  for (const auto& b : table) {
    for (term_key k : b.keys) {
      if (k == key) return &b;
    }
  }
  return nullptr;
}

// A control character's code is its letter's place in the alphabet: Ctrl-K is 11, Ctrl-S is 19.
// Ctrl-H, Ctrl-I, Ctrl-J and Ctrl-M therefore arrive as Backspace, Tab and Enter.
term_key key_of_character(int ch) {
  switch (ch) {
    case '\r': case '\n': return enter;
    case 27: return esc;
    case '\t': return tab;
    case 8: case 127: return backspace;
    case ' ': return space;
    case 3: return ctrl_c;
    case 11: return ctrl_k;
    case 12: return ctrl_l;
    case 15: return ctrl_o;
    case 19: return ctrl_s;
    default: return none;
  }
}

// The binding wins over the character. The blank is left out of the character range because it has
// a binding of its own, so a caller has to pass it as term_key space; with none it means nothing.
std::optional<key_meaning> key_meaning_of(term_key key, int ch) {
  if (const key_binding* b = binding_for(key)) return key_meaning{b->action, b->code};
  if (ch > ' ' && ch < 127) return key_meaning{key_action::module_key, static_cast<uint16_t>(ch)};
  return std::nullopt;
}

const char* key_label(term_key key) {
  const key_words* w = words_of(key);
  return w ? w->label : "";
}

// Letter case counts here, unlike in parse_key: "Ctrl-O" is found, "ctrl-o" is not.
std::optional<term_key> term_key_named(std::string_view label) {
  for (const auto& w : words) {
    if (label == w.label) return w.key;
  }
  return std::nullopt;
}

// Names are tried first, then a single character, then a number. So "5" is the character with code
// 53, "13" is code 13, "0x1B" is 27 and "F1" is the help key.
std::optional<uint16_t> parse_key(std::string_view word) {
  if (word.empty()) return std::nullopt;
  for (const auto& b : table) {
    // Front-end actions have no name, so an events file cannot ask for them; same_name would also
    // build a view from a null pointer.
    if (!b.name) continue;
    if (same_name(word, b.name)) return b.code;
    for (const char* alias : b.aliases) {
      if (alias && same_name(word, alias)) return b.code;
    }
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
  // The whole word has to be a number: "12x" stops early and is refused, as is a bare "0x", which
  // is read as decimal and stops at the x. 0x10000 no longer fits the 16-bit code.
  if (ec != std::errc() || end != digits.data() + digits.size() || value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

// Module keys and front-end actions are gathered apart, so the line on printable keys comes
// between them whatever the order of the rows.
std::string key_map_text() {
  std::string modules, actions;
  char line[128];
  for (const auto& b : table) {
    const std::string keys = keys_text(b, keys_style::help);
    if (b.action == key_action::module_key) {
      std::snprintf(line, sizeof line, "  %-16s %-10s code %u (0x%X)\n", keys.c_str(), b.name,
                    static_cast<unsigned>(b.code), static_cast<unsigned>(b.code));
      modules += line;
    } else {
      std::snprintf(line, sizeof line, "  %-16s %s\n", keys.c_str(), b.description);
      actions += line;
    }
  }
  return modules + "  printable keys   their character code\n" + actions;
}

std::string help_line(bool narrow) {
  std::string out;
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const key_binding& b = table[i];
    if (!b.label) continue;
    const keys_style style = narrow ? keys_style::narrow_line : keys_style::line;
    std::string keys = keys_text(b, style);
    // Takes in the following rows while their label is the same, moving i on so that the outer
    // loop does not show them again. The Tab and Shift-Tab rows become "Tab/S-Tab field"; the
    // arrows add nothing because their brief is null. The entry's labels come from the group's
    // first row.
    while (i + 1 < std::size(table) && table[i + 1].label &&
           std::string_view(table[i + 1].label) == b.label) {
      keys += '/';
      keys += keys_text(table[++i], style);
    }
    if (!out.empty()) out += ' ';
    out += help_entry(b, keys, narrow);
  }
  return out;
}

}  // namespace zor::zorhost
