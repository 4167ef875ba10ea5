// The keyboard-wedge rule: key sequences with their timing, and the typed
// keys or device messages they give; the --wedge text and character names.
#include "wedge.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zor::zorhost {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

// Lies above 255, so no key made from an unsigned char can equal it.
constexpr int NOT_A_CHARACTER = 1000;  // a function key, say

// Keys written as text: each arrives 10 ms after the one before; ^X is a
// control character, +N makes the next one arrive N ms later instead, <k>
// is a key no scanner sends. A second after the last key time is told.
std::string run(const wedge_rule& rule, std::string_view keys) {
  // Time is handed to the wedge with each call, so the sequences play out without any waiting. One
  // wedge takes the whole text, which lets a case show what an earlier scan leaves behind for the
  // next.
  wedge w(rule);
  std::vector<wedge::event> events;
  wedge::time_point at{};
  ms next = 10ms;
  auto take = [&events](std::vector<wedge::event> more) {
    events.insert(events.end(), more.begin(), more.end());
  };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    int key;
    // The digits are read as far as they go, so a case cannot send a digit right after +N: "+2507"
    // would be a wait of 2507 ms. Only the wait for the next key is set here; continue skips the
    // feeding below, and end - 1 makes up for the loop's own step.
    if (keys[i] == '+') {
      std::size_t end = keys.find_first_not_of("0123456789", i + 1);
      next = ms(std::stoi(std::string(keys.substr(i + 1, end - i - 1))));
      i = end - 1;
      continue;
    } else if (keys[i] == '^') {
      // The name is dereferenced unchecked, so a case may use only control characters that
      // character_named knows. "^M" gives 13; the extra step passes its second character.
      key = static_cast<unsigned char>(*character_named(keys.substr(i, 2)));
      ++i;
    } else if (keys[i] == '<') {
      // What stands between the brackets is not read: <k> and <F1> send the same key. The index
      // stops on '>' and the loop steps past it.
      key = NOT_A_CHARACTER;
      i = keys.find('>', i);
    } else {
      key = static_cast<unsigned char>(keys[i]);
    }
    // The clock moves before the key is fed, so a +N counts from the key before it. The wait then
    // falls back to 10 ms, as +N holds for one key only.
    at += next;
    next = 10ms;
    take(w.feed(key, at));
  }
  // A second is well past the 200 ms gap, so whatever is still held back must come out now, as a
  // scan or as typed keys. A deadline at max() means that nothing is waiting any more.
  take(w.tick(at + 1s));
  EXPECT_EQ(w.deadline(), wedge::time_point::max()) << "a sequence is still open";
  // Handed on as written: typed keys one by one, a scan's text in braces.
  auto written = [](int key) {
    if (key == NOT_A_CHARACTER) return std::string("<k>");
    // Undoes the ^X notation: 2 + 64 is 'B' and 13 + 64 is 'M'.
    if (key < 32) return std::string("^") + static_cast<char>(key + '@');
    return std::string(1, static_cast<char>(key));
  };
  std::string shown;
  for (const auto& e : events) {
    if (!shown.empty()) shown += ' ';
    // Blanks part events, not characters, so "A B" is two typed keys and "{AB}" one scan. A scan
    // of no characters shows as "{}".
    if (e.kind == wedge::event::scan) {
      shown += '{';
      for (char c : e.text) shown += written(static_cast<unsigned char>(c));
      shown += '}';
    } else if (e.kind == wedge::event::too_long) {
      // This event stands for the whole scan, whose characters are not shown one by one.
      shown += "{too long}";
    } else {
      shown += written(e.key);
    }
  }
  return shown;
}

struct sequence_case {
  const char* what;
  const char* rule;
  std::string keys;
  const char* handed_on;
};

// The gap is measured from key to key, not from the prefix: in "^BA+200B^M" the waits are 10, 200
// and 10 ms, and the scan holds although it lasts longer than 200 ms. A broken-off prefix gives up
// only as many keys as it must: for "]]C" the keys "]]]C" let go of the first bracket and match
// with the other three. With the suffix ^M^J a ^M alone is part of the text.
const sequence_case SEQUENCES[] = {
    {"a scan between prefix and suffix", "^B,^M", "^B4006381^M", "{4006381}"},
    {"the same too slowly is typed", "^B,^M", "^B40+250ABC^M", "^B 4 0 A B C ^M"},
    {"200 ms between characters is still a scan", "^B,^M", "^BA+200B^M", "{AB}"},
    {"201 ms is not", "^B,^M", "^BA+201B^M", "^B A B ^M"},
    {"a prefix alone is typed", "^B,^M", "^B", "^B"},
    {"a suffix without a prefix is typed", "^B,^M", "AB^M", "A B ^M"},
    {"a scan that never ends is typed", "^B,^M", "^BAB", "^B A B"},
    {"nothing between prefix and suffix", "^B,^M", "^B^M", "{}"},
    {"two scans back to back", "STX,ETX", "^BA1^C^BB2^C", "{A1} {B2}"},
    {"typing around a scan", "^B,^M", "x+300^BA1^M+300y", "x {A1} y"},
    {"a key no scanner sends ends the sequence", "^B,^M", "^BA<F1>B^M", "^B A <k> B ^M"},
    {"without a suffix the gap ends a scan", "^B", "^BAB", "{AB}"},
    {"... and the keys after it are typed", "^B", "^BAB+300x", "{AB} x"},
    {"without a suffix a prefix alone is typed", "^B", "^B+300x", "^B x"},
    {"a prefix of several characters", "]C1,^M", "]C1A^M", "{A}"},
    {"a broken-off prefix is typed", "]C1,^M", "]Cx^M", "] C x ^M"},
    {"a prefix may begin inside a broken-off one", "]]C,^M", "]]]CA^M", "] {A}"},
    {"a prefix typed by hand is typed", "]C1,^M", "]+400C+400x", "] C x"},
    {"a suffix of two characters", "^B,^M^J", "^BA^MB^M^J", "{A^MB}"},
    // Each scan after another starts from nothing, however the one before ended.
    {"two scans in a row", "^B,^M", "^BA1^M^BB2^M", "{A1} {B2}"},
    {"three scans in a row", "^B,^M", "^BA1^M^BB2^M^BC3^M", "{A1} {B2} {C3}"},
    {"two scans in a row without a suffix", "^B", "^BA1+300^BB2", "{A1} {B2}"},
    {"three scans in a row without a suffix", "^B", "^BA1+300^BB2+300^BC3", "{A1} {B2} {C3}"},
    {"a broken-off prefix, then a scan", "]C1,^M", "]Cx]C1A^M", "] C x {A}"},
    {"a prefix alone, then a scan", "^B,^M", "^B+300^BA^M", "^B {A}"},
    {"a scan too slow to be one, then a scan", "^B,^M", "^BA+250^BB^M", "^B A {B}"},
    {"a scan too long, then a scan", "^B,^M", "^B" + std::string(98, '7') + "^M^BB^M", "{too long} {B}"},
};

TEST(Wedge, KeySequences) {
  for (const auto& c : SEQUENCES) {
    EXPECT_EQ(run(parse_wedge(c.rule), c.keys), c.handed_on) << c.what;
  }
}

// A device message holds 97 characters: a longer scan is no message and
// none of it is typed; the keys after it are taken as before.
TEST(Wedge, TooLongForAMessage) {
  // Only the text between prefix and suffix counts towards the 97. With the suffix ^M^J, the ^M is
  // the 98th character after the prefix until ^J proves it part of the suffix, so a scan of
  // exactly 97 must not be given up at that point. Without a suffix the passing gap ends the scan,
  // too long or not.
  const std::string most(97, '7');
  EXPECT_EQ(run(parse_wedge("^B,^M"), "^B" + most + "^M"), "{" + most + "}");
  EXPECT_EQ(run(parse_wedge("^B,^M"), "^B" + most + "8^Mx"), "{too long} x");
  EXPECT_EQ(run(parse_wedge("^B,^M^J"), "^B" + most + "^M^J"), "{" + most + "}");
  EXPECT_EQ(run(parse_wedge("^B,^M^J"), "^B" + most + "8^M^Jx"), "{too long} x");
  EXPECT_EQ(run(parse_wedge("^B"), "^B" + most), "{" + most + "}");
  EXPECT_EQ(run(parse_wedge("^B"), "^B" + most + "8+300x"), "{too long} x");
}

// The gap itself still belongs to the sequence, so a tick at exactly 200 ms gives nothing and the
// deadline lies just after it. A tick at the deadline must be enough to release the keys; a caller
// that wakes then would otherwise find the sequence still open.
TEST(Wedge, DeadlineIsWhenTheGapHasPassed) {
  wedge w(parse_wedge("^B,^M"));
  const wedge::time_point t0{};
  EXPECT_EQ(w.deadline(), wedge::time_point::max());
  EXPECT_TRUE(w.feed(2, t0).empty());
  EXPECT_TRUE(w.tick(t0 + 200ms).empty());
  EXPECT_GT(w.deadline(), t0 + 200ms);
  EXPECT_LE(w.deadline(), t0 + 201ms);
  auto typed = w.tick(w.deadline());
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].kind, wedge::event::typed);
  EXPECT_EQ(typed[0].key, 2);
}

TEST(Wedge, CharacterNames) {
  // A caret takes 64 off the capital letter or sign behind it: '[' is 91 and gives 27. "^?" is the
  // exception with 127. "^@" gives a character of value zero, which is not the same as no
  // character.
  const struct {
    const char* name;
    std::optional<char> c;
  } cases[] = {
      {"^B", '\x02'}, {"^b", '\x02'}, {"^@", '\0'},    {"^[", '\x1b'},  {"^_", '\x1f'},
      {"^?", '\x7f'}, {"STX", '\x02'}, {"etx", '\x03'}, {"GS", '\x1d'},  {"Enter", '\r'},
      {"CR", '\r'},   {"LF", '\n'},    {"Tab", '\t'},   {"Esc", '\x1b'}, {"Space", ' '},
      {"^1", std::nullopt}, {"^", std::nullopt}, {"STXX", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(character_named(c.name), c.c) << c.name;
}

TEST(Wedge, RuleText) {
  // An empty suffix here means that the text had no comma; with a comma and nothing behind it the
  // rule is refused, as the bad cases show.
  const struct {
    const char* text;
    const char* prefix;
    const char* suffix;
  } good[] = {
      {"^B,^M", "\x02", "\r"}, {"STX,ETX", "\x02", "\x03"}, {"^B,Enter", "\x02", "\r"},
      {"]C1", "]C1", ""},      {"^B^A,^M^J", "\x02\x01", "\r\n"}, {"#", "#", ""},
  };
  for (const auto& g : good) {
    wedge_rule r = parse_wedge(g.text);
    EXPECT_EQ(r.prefix, g.prefix) << g.text;
    EXPECT_EQ(r.suffix, g.suffix) << g.text;
    EXPECT_EQ(r.gap, 200ms);
  }
  // Each text is only a part of the message expected, so the wording around it may change.
  const struct {
    const char* text;
    const char* says;
  } bad[] = {
      {"", "the prefix is empty"},
      {",^M", "the prefix is empty"},
      {"^B,", "the suffix is empty"},
      {"^B,^M,^J", "at most one suffix"},
      {"^1,^M", "\"^1\" in the prefix names no character"},
      {"^B,x^9", "\"^9\" in the suffix names no character"},
      {"\x01", "not printable"},
  };
  for (const auto& b : bad) {
    try {
      parse_wedge(b.text);
      // Reached only when parse_wedge did not throw. An exception of another type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << "accepted " << b.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zor::zorhost
