// The key-binding table: each terminal key reaches one binding, the help
// lines fit the terminals they are drawn in, and events-file key names.
#include "key_bindings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "zor/module.h"

namespace zor::zorhost {
namespace {

TEST(KeyBindings, EveryTerminalKeyIsBoundOnceAndNamedBothWays) {
  std::map<term_key, int> bound;
  for (const auto& b : key_bindings()) {
    for (term_key k : b.keys) {
      if (k != term_key::none) ++bound[k];
    }
  }
  for (int i = 1; i <= static_cast<int>(term_key::ctrl_s); ++i) {
    const auto k = static_cast<term_key>(i);
    EXPECT_EQ(bound[k], 1) << key_label(k) << ": a second binding would never be reached";
    ASSERT_NE(binding_for(k), nullptr) << key_label(k);
    EXPECT_EQ(term_key_named(key_label(k)), k) << key_label(k);
  }
  EXPECT_EQ(binding_for(term_key::none), nullptr);
  EXPECT_EQ(term_key_named("Ctrl-X"), std::nullopt);
}

// Raw mode delivers these keys as characters, from every terminal alike
// (and the browser's page sends the same); every other character is typed
// as itself.
TEST(KeyBindings, KeysThatArriveAsCharacters) {
  const struct {
    int ch;
    term_key key;
  } cases[] = {
      {'\r', term_key::enter},  {'\n', term_key::enter},    {27, term_key::esc},
      {'\t', term_key::tab},    {8, term_key::backspace},    {127, term_key::backspace},
      {3, term_key::ctrl_c},    {11, term_key::ctrl_k},      {12, term_key::ctrl_l},
      {15, term_key::ctrl_o},   {19, term_key::ctrl_s},      {' ', term_key::space},
      {'a', term_key::none},    {2, term_key::none},         {0x81, term_key::none},
  };
  for (const auto& c : cases) EXPECT_EQ(key_of_character(c.ch), c.key) << c.ch;
}

// The one decoder every front end's keys take: a binding's module key or
// action, a printable character as itself, anything else nothing.
TEST(KeyBindings, WhatAKeyMeans) {
  using enum key_action;
  const struct {
    term_key key;
    int ch;
    std::optional<key_meaning> meaning;
  } cases[] = {
      {term_key::enter, '\r', key_meaning{module_key, ZOR_KEY_ENTER}},
      {term_key::space, ' ', key_meaning{module_key, ' '}},
      {term_key::ctrl_o, 15, key_meaning{module_key, ZOR_KEY_OK}},
      {term_key::ctrl_l, 12, key_meaning{module_key, ZOR_KEY_CLEAR}},
      {term_key::esc, 27, key_meaning{module_key, ZOR_KEY_CANCEL}},
      {term_key::ctrl_k, 11, key_meaning{key_map, 0}},
      {term_key::ctrl_s, 19, key_meaning{scan_line, 0}},
      {term_key::ctrl_c, 3, key_meaning{quit, 0}},
      {term_key::none, 'a', key_meaning{module_key, 'a'}},
      {term_key::none, '~', key_meaning{module_key, '~'}},
      {term_key::none, 1, std::nullopt},
      {term_key::none, 0x81, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = key_meaning_of(c.key, c.ch);
    ASSERT_EQ(got.has_value(), c.meaning.has_value()) << c.ch;
    if (!got) continue;
    EXPECT_EQ(got->action, c.meaning->action) << c.ch;
    EXPECT_EQ(got->code, c.meaning->code) << c.ch;
  }
}

// The frame is 42 columns wide and the help line keeps off the last cell;
// the wide line is drawn where it fits whole.
TEST(KeyBindings, HelpLines) {
  EXPECT_EQ(help_line(false),
            "Esc cancel Tab/S-Tab field F10/^O OK F8/^L clear F1 help F2/^S scan ^C quit");
  EXPECT_EQ(help_line(true), "Esc Tab/S-Tab F10=OK F8=clr F1 F2=scan ^C");
  EXPECT_LT(help_line(true).size(), 42u);
}

TEST(KeyBindings, EventsFileKeyNames) {
  const struct {
    const char* word;
    std::optional<uint16_t> code;
  } cases[] = {
      {"ENTER", 13},      {"ok", 0x300},       {"Esc", 0x100},      {"btab", 0x200},
      {"DOWN", 0x600},    {"F1", 0x3B00},      {"space", 32},       {"x", 'x'},
      {"7", '7'},         {"0x3B00", 0x3B00},  {"65535", 0xFFFF},   {"65536", std::nullopt},
      {"", std::nullopt}, {"0x", std::nullopt}, {"12a", std::nullopt}, {"QUIT", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_key(c.word), c.code) << '"' << c.word << '"';
}

}  // namespace
}  // namespace zor::zorhost
