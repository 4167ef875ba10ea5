#include "panel/input/field_editor.h"

#include <string>
#include <vector>

#include "frame/dispatch.h"
#include "input_fixture.h"
#include "support/named_case.h"

namespace zor::test {
namespace {

// After the key: the edit cursor (the screen cursor stands at the field
// column plus it) and the field's cells.
struct step {
  uint16_t key;
  int cursor;
  std::string cells;
};

// One scripted edit: the text it starts from, the cells drawn before any key, and the state
// expected after each key. The start text and the cells differ, since an empty date shows its
// template and free columns show underscores.
struct walk_case {
  const char* name;
  field_setup field;
  const char* start;
  std::string start_cells;
  std::vector<step> steps;
  std::string entered;  // edit buffer after the closing Enter
};

class EditorWalk : public FieldInputTest, public ::testing::WithParamInterface<walk_case> {};

TEST_P(EditorWalk, EachKeyMovesTheCursorAndRedrawsTheField) {
  const walk_case& c = GetParam();
  const zor::field& f = define(0, c.field);
  struct seen {
    int cursor;
    std::string cells;
  };
  // Filled by the callbacks while edit_field is running and compared after it returns, so the test
  // can look at the screen between two keys of a call that blocks.
  std::vector<seen> after;
  std::string at_start;
  host.schedule(host.now_ms() + 50, [&](zor::host::Host& h) {
    at_start = h.row_text(f.row).substr(f.col, static_cast<std::size_t>(f.length));
  });
  uint64_t t = 100;
  for (const step& s : c.steps) {
    key_at(t, s.key);
    // Snapshots fall midway between keys. With two steps the keys come at 100 and 200 ms, the
    // snapshots at 150 and 250, and the closing Enter at 300. The callback holds after and f by
    // reference, which is valid because both outlive the edit_field call that runs it.
    host.schedule(host.now_ms() + t + 50, [&after, &f](zor::host::Host& h) {
      after.push_back({h.cursor_col() - f.col,
                       h.row_text(f.row).substr(f.col, static_cast<std::size_t>(f.length))});
    });
    t += 100;
  }
  key_at(t, ZOR_KEY_ENTER);

  EXPECT_EQ(edit_field(c.start, 0), ZOR_KEY_ENTER);

  EXPECT_EQ(at_start, c.start_cells);
  // Has to stop the test on a mismatch, because the loop below indexes after by the number of
  // steps and would read past its end if the edit had ended early.
  ASSERT_EQ(after.size(), c.steps.size());
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    EXPECT_EQ(after[i].cursor, c.steps[i].cursor) << "after key " << i;
    EXPECT_EQ(after[i].cells, c.steps[i].cells) << "after key " << i;
  }
  EXPECT_EQ(std::string(edit_buffer), c.entered);
  EXPECT_TRUE(shown.empty()) << "no message record for any of these keys";
}

constexpr field_setup DATE{.type = INPUT_DATE_AMER, .length = 10};
constexpr field_setup NUM_UNSIGNED{.type = INPUT_NUM, .length = 8, .precision = 2};
constexpr field_setup NUM_SIGNED{.type = INPUT_NUM, .length = 8, .is_signed = 1, .precision = 2};
constexpr field_setup NUM_WHOLE{.type = INPUT_NUM, .length = 8, .precision = -1};

// The cursor steps over separators: in MM-DD-YYYY the 2 typed in column 1 moves it to 3, past the
// '-' in column 2, and Backspace from 6 goes back to 4 and erases nothing. A separator typed first
// in a number brings its own zero, so '.' gives a blank sign column, 0 and the mark, with the
// cursor on 3. A second separator is refused only while the first is there: in ' 1.5' a 7 over the
// mark gives ' 175', after which ',' is taken and gives ' 17,'.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditorWalk,
    ::testing::Values(
        walk_case{"DateTemplate", DATE, "", "MM-DD-YYYY",
                  {{'1', 1, "1M-DD-YYYY"},
                   {'2', 3, "12-DD-YYYY"},
                   {'2', 4, "12-2D-YYYY"},
                   {'5', 6, "12-25-YYYY"},
                   {ZOR_KEY_BACKSPACE, 4, "12-25-YYYY"},
                   {ZOR_KEY_LEFT, 3, "12-25-YYYY"},
                   {ZOR_KEY_LEFT, 1, "12-25-YYYY"},
                   {ZOR_KEY_RIGHT, 3, "12-25-YYYY"}},
                  "12-25-YYYY"},
        // EDIT=N clears the field, but digits typed again still step over
        // the separators of the text it started from.
        walk_case{"DateNotEditableKeepsItsSeparators", {.type = INPUT_DATE_AMER, .length = 10, .editable = 0},
                  "01-02-2003", "01-02-2003",
                  {{'1', 1, "1_________"},
                   {'2', 3, "12-_______"},
                   {'2', 4, "12-2______"},
                   {'5', 6, "12-25-____"},
                   {'2', 7, "12-25-2___"},
                   {'0', 8, "12-25-20__"},
                   {'2', 9, "12-25-202_"},
                   {'4', 10, "12-25-2024"}},
                  "12-25-2024"},
        walk_case{"TimeNotEditableFromItsTemplate", {.type = INPUT_TIME_STD, .length = 8, .editable = 0},
                  "", "HH:MM:SS",
                  {{'0', 1, "0_______"}, {'9', 3, "09:_____"}, {'3', 4, "09:3____"}, {'0', 6, "09:30:__"}},
                  "09:30:"},
        walk_case{"DateFirstKeyRightDoesNotSkip", DATE, "", "MM-DD-YYYY",
                  {{ZOR_KEY_RIGHT, 1, "MM-DD-YYYY"}, {ZOR_KEY_RIGHT, 3, "MM-DD-YYYY"}}, "MM-DD-YYYY"},
        walk_case{"TimeTemplate", {.type = INPUT_TIME_STD, .length = 8}, "", "HH:MM:SS",
                  {{'0', 1, "0H:MM:SS"}, {'9', 3, "09:MM:SS"}}, "09:MM:SS"},
        walk_case{"NumUnsigned", NUM_UNSIGNED, "", "________",
                  {{'5', 2, " 5______"},
                   {'.', 3, " 5._____"},
                   {'.', 3, " 5._____"},
                   {'2', 4, " 5.2____"},
                   {'-', 4, " 5.2____"}},
                  " 5.2"},
        walk_case{"NumSeparatorFirst", NUM_SIGNED, "", "________",
                  {{'.', 3, " 0._____"},
                   {'-', 3, "-0._____"},
                   {'-', 3, " 0._____"},
                   {',', 3, " 0._____"},
                   {'7', 4, " 0.7____"}},
                  " 0.7"},
        walk_case{"NumNoDecimals", NUM_WHOLE, "", "________",
                  {{'1', 2, " 1______"}, {'.', 2, " 1______"}, {',', 2, " 1______"}, {'2', 3, " 12_____"}},
                  " 12"},
        walk_case{"NumOverwritingTheSeparator", NUM_UNSIGNED, " 1.5", " 1.5____",
                  {{ZOR_KEY_RIGHT, 2, " 1.5____"}, {'7', 3, " 175____"}, {',', 4, " 17,____"}},
                  " 17,"},
        walk_case{"NumFullFieldKeepsItsSign", {.type = INPUT_NUM, .length = 3, .is_signed = 1},
                  "", "___",
                  {{'1', 2, " 1_"}, {'2', 3, " 12"}, {'-', 3, " 12"}, {'3', 3, " 12"}}, " 12"},
        walk_case{"NumNotEditableClears", {.type = INPUT_NUM, .length = 6, .editable = 0},
                  "  1234", "  1234",
                  {{'9', 2, " 9____"}}, " 9"},
        walk_case{"AlphaNotEditableRightClears", {.type = INPUT_ALPHA, .editable = 0}, "HELLO",
                  "HELLO_____",
                  {{ZOR_KEY_RIGHT, 0, "__________"}, {'a', 1, "A_________"}}, "A"},
        walk_case{"AlphaBackspaceInside", {.type = INPUT_ALPHA}, "ABCDE", "ABCDE_____",
                  {{ZOR_KEY_LEFT, 0, "ABCDE_____"},
                   {ZOR_KEY_RIGHT, 1, "ABCDE_____"},
                   {ZOR_KEY_RIGHT, 2, "ABCDE_____"},
                   {ZOR_KEY_RIGHT, 3, "ABCDE_____"},
                   {ZOR_KEY_BACKSPACE, 2, "ABDE______"},
                   {'x', 3, "ABXE______"},
                   {ZOR_KEY_RIGHT, 4, "ABXE______"},
                   {ZOR_KEY_RIGHT, 4, "ABXE______"},
                   {ZOR_KEY_BACKSPACE, 3, "ABX_______"}},
                  "ABX"},
        walk_case{"AlphaFullFieldIgnoresMore", {.type = INPUT_ALPHA, .length = 3}, "", "___",
                  {{'a', 1, "A__"}, {'b', 2, "AB_"}, {'c', 3, "ABC"}, {'d', 3, "ABC"}}, "ABC"},
        walk_case{"PasswordOverwritesAndShowsAsterisks", {.type = INPUT_PASSWORD}, "ab",
                  "**________",
                  {{'x', 1, "**________"}, {'y', 2, "**________"}, {'z', 3, "***_______"}}, "XYZ"}),
    named_case{});

struct letter_case {
  const char* name;
  uint8_t type;
};

class EditorLetterCase : public FieldInputTest, public ::testing::WithParamInterface<letter_case> {};

TEST_P(EditorLetterCase, LowerCaseLettersAreStoredInUpperCase) {
  define(0, {.type = GetParam().type});
  // The a is handled by the first-key phase and b, 1 and z by the editing phase, so the
  // upper-casing is checked in both. The digit passes unchanged.
  text_at(100, "ab1z");
  key_at(200, ZOR_KEY_ENTER);
  EXPECT_EQ(edit_field("", 0), ZOR_KEY_ENTER);
  EXPECT_EQ(std::string(edit_buffer), "AB1Z");
}

INSTANTIATE_TEST_SUITE_P(Types, EditorLetterCase,
                         ::testing::Values(letter_case{"AiAlpha", INPUT_AIALPHA},
                                           letter_case{"Alpha", INPUT_ALPHA},
                                           letter_case{"Password", INPUT_PASSWORD}),
                         named_case{});

struct exit_case {
  const char* name;
  uint16_t key;
  bool after_a_character;
};

class EditorExitKey : public FieldInputTest, public ::testing::WithParamInterface<exit_case> {};

TEST_P(EditorExitKey, EndsTheEditWithItsCode) {
  const exit_case& c = GetParam();
  define(0, {.type = INPUT_ALPHA});
  if (c.after_a_character) text_at(100, "q");
  key_at(200, c.key);
  EXPECT_EQ(edit_field("ST", 0), c.key);
  // The q replaces the S in column 0 and the T stays, which gives QT. The text remains in the
  // buffer for Cancel and Clear as well, so a caller must go by the returned code to tell an
  // abandoned entry.
  EXPECT_EQ(std::string(edit_buffer), c.after_a_character ? "QT" : "ST");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditorExitKey,
    ::testing::Values(exit_case{"EnterFirst", ZOR_KEY_ENTER, false},
                      exit_case{"PrevFieldFirst", ZOR_KEY_PREV_FIELD, false},
                      exit_case{"OkFirst", ZOR_KEY_OK, false},
                      exit_case{"NextFieldFirst", ZOR_KEY_NEXT_FIELD, false},
                      exit_case{"CancelFirst", ZOR_KEY_CANCEL, false},
                      exit_case{"ClearFirst", ZOR_KEY_CLEAR, false},
                      exit_case{"EnterEditing", ZOR_KEY_ENTER, true},
                      exit_case{"PrevFieldEditing", ZOR_KEY_PREV_FIELD, true},
                      exit_case{"OkEditing", ZOR_KEY_OK, true},
                      exit_case{"NextFieldEditing", ZOR_KEY_NEXT_FIELD, true},
                      exit_case{"CancelEditing", ZOR_KEY_CANCEL, true},
                      exit_case{"ClearEditing", ZOR_KEY_CLEAR, true}),
    named_case{});

// EDIT=N: Enter as the first key keeps the starting text.
TEST_F(FieldInputTest, NotEditableFieldKeepsItsTextOnEnterFirst) {
  // Typing or the right arrow is what clears such a field, so an Enter that comes before either
  // must leave HELLO untouched.
  define(0, {.type = INPUT_ALPHA, .editable = 0});
  key_at(100, ZOR_KEY_ENTER);
  EXPECT_EQ(edit_field("HELLO", 0), ZOR_KEY_ENTER);
  EXPECT_EQ(std::string(edit_buffer), "HELLO");
}

struct refused_key_case {
  const char* name;
  uint8_t type;
  uint16_t key;
};

class FirstKeyRefused : public FieldInputTest, public ::testing::WithParamInterface<refused_key_case> {};

// In the first-key phase a key the field does not take shows record 10; the
// same key later, while editing, is ignored without a message.
TEST_P(FirstKeyRefused, ShowsRecord10OnlyBeforeEditing) {
  const refused_key_case& c = GetParam();
  define(0, {.type = c.type});
  key_at(100, c.key);
  // By 2000 ms the message is gone and the 1, which text, number and date fields all accept, moves
  // the edit into its second phase. The same refused key at 2100 must then add nothing to shown,
  // so a single record is expected.
  text_at(2000, "1");
  key_at(2100, c.key);
  key_at(2200, ZOR_KEY_ENTER);
  EXPECT_EQ(edit_field("", 0), ZOR_KEY_ENTER);
  EXPECT_EQ(shown, (std::vector<std::string>{"KEY REFUSED"}));
  EXPECT_EQ(trimmed(row(1)), "");  // the message box is gone
}

// The brace is code 123 and ':' is 58, one above their ranges; '+' is 43, one below. '/' is code
// 47 and lies inside 44 to 57, yet a number field refuses it as well, so the range alone does not
// decide.
INSTANTIATE_TEST_SUITE_P(
    Keys, FirstKeyRefused,
    ::testing::Values(refused_key_case{"AlphaBrace", INPUT_ALPHA, '{'},
                      refused_key_case{"AlphaHomeKey", INPUT_AIALPHA, 0x4700},
                      refused_key_case{"NumSlash", INPUT_NUM, '/'},
                      refused_key_case{"NumLetter", INPUT_AINUM, 'A'},
                      refused_key_case{"DateLetter", INPUT_DATE_EURO, 'x'},
                      // The codes just outside each accepted range: 32 to 122 for
                      // text, 44 to 57 for numbers and templates.
                      refused_key_case{"AlphaCode31", INPUT_ALPHA, 31},
                      refused_key_case{"NumPlus", INPUT_NUM, '+'},
                      refused_key_case{"NumColon", INPUT_NUM, ':'},
                      refused_key_case{"DatePlus", INPUT_DATE_EURO, '+'}),
    named_case{});

struct accepted_key_case {
  const char* name;
  field_setup field;
  uint16_t key;
  const char* entered;
};

class FirstKeyAccepted : public FieldInputTest,
                         public ::testing::WithParamInterface<accepted_key_case> {};

// The codes right at each bound of an accepted range start the editing.
TEST_P(FirstKeyAccepted, StartsEditingWithoutAMessage) {
  const accepted_key_case& c = GetParam();
  define(0, c.field);
  key_at(100, c.key);
  key_at(200, ZOR_KEY_ENTER);
  EXPECT_EQ(edit_field("", 0), ZOR_KEY_ENTER);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(std::string(edit_buffer), c.entered);
}

// The bounds themselves: blank is 32 and z is 122 for text, ',' is 44 and 9 is 57 for numbers. The
// comma also shows the added zero: the sign column stays blank, then come 0 and the typed mark.
INSTANTIATE_TEST_SUITE_P(
    Keys, FirstKeyAccepted,
    ::testing::Values(
        accepted_key_case{"AlphaBlank", {.type = INPUT_ALPHA}, ' ', " "},
        accepted_key_case{"AlphaSmallZ", {.type = INPUT_ALPHA}, 'z', "Z"},
        // A number keeps its first column for the sign.
        accepted_key_case{"NumComma", {.type = INPUT_NUM, .length = 8, .precision = 2}, ',', " 0,"},
        accepted_key_case{"NumNine", {.type = INPUT_NUM, .length = 8, .precision = 2}, '9', " 9"}),
    named_case{});

// An AI field takes no typing at all and leaves the cursor shape alone;
// only the exit keys and Help act.
TEST_F(FieldInputTest, AutomaticInputFieldIgnoresTypingButShowsHelp) {
  std::vector<std::string> lines = message_records();
  lines.push_back("0100 SCAN THE LABEL");
  write_file("HELP.VAL", lines);
  define(0, {.type = INPUT_AI, .help_start = 100, .help_end = 100});
  text_at(100, "ab1");
  key_at(150, ZOR_KEY_BACKSPACE);
  key_at(200, ZOR_KEY_RIGHT);
  key_at(300, ZOR_KEY_HELP);
  key_at(2000, ZOR_KEY_ENTER);  // closes the help box
  key_at(3000, ZOR_KEY_ENTER);

  EXPECT_EQ(edit_field("", 0), ZOR_KEY_ENTER);
  EXPECT_EQ(shown, (std::vector<std::string>{"SCAN THE LABEL"}));
  EXPECT_EQ(std::string(edit_buffer), "");
  EXPECT_EQ(cells(10, 5, 10), "__________");
  // Shows that the Enter at 2000 was used up by the help box and did not also end the edit; the
  // one at 3000 did.
  EXPECT_GE(host.now_ms(), 3000u);
  // Only the help box touches the cursor shape: hidden while shown, then back.
  std::vector<uint32_t> shapes;
  for (const auto& call : host.calls()) {
    if (call.number == ZOR_SET_CURSOR_SHAPE) shapes.push_back(call.arg[0]);
  }
  EXPECT_EQ(shapes, (std::vector<uint32_t>{0, 4}));
}

// Mode F: an exit key before the field is full shows record 9 and waits
// for Enter on it; the entry goes on with the text unchanged.
TEST_F(FieldInputTest, FixedLengthRefusesExitKeysUntilFull) {
  // Mode F with 5 columns. After abc the field holds 3 characters, so Enter at 200 and OK at 2000
  // are both refused, and each refusal needs its own Enter to close its box. The d and e then fill
  // the field, and the Enter at 4100 gets through.
  define(0, {.type = INPUT_ALPHA, .length = 5, .mode = 'F'});
  text_at(100, "abc");
  key_at(200, ZOR_KEY_ENTER);      // refused: record 9
  key_at(1500, ZOR_KEY_ENTER);     // closes the record 9 box
  key_at(2000, ZOR_KEY_OK);        // refused again
  key_at(3500, ZOR_KEY_ENTER);
  text_at(4000, "de");
  key_at(4100, ZOR_KEY_ENTER);

  EXPECT_EQ(edit_field("", 0), ZOR_KEY_ENTER);
  EXPECT_EQ(shown, (std::vector<std::string>{"NOT FULL", "NOT FULL"}));
  EXPECT_EQ(std::string(edit_buffer), "ABCDE");
  EXPECT_GE(host.now_ms(), 4100u);
}

TEST_F(FieldInputTest, FixedLengthDoesNotRefuseEnterAsTheFirstKey) {
  // The length is checked once editing has begun. Enter as the first key leaves even an empty mode
  // F field, so a caller cannot rely on a full text.
  define(0, {.type = INPUT_ALPHA, .length = 5, .mode = 'F'});
  key_at(100, ZOR_KEY_ENTER);
  EXPECT_EQ(edit_field("", 0), ZOR_KEY_ENTER);
  EXPECT_TRUE(shown.empty());
}

struct timeout_case {
  const char* name;
  int16_t timeout;
  std::vector<std::pair<uint64_t, int8_t>> input;  // at ms: a key 'a' (-1) or a message kind
  uint16_t result;
  uint64_t earliest_ms;
  uint64_t latest_ms;
};

class EditorTimeout : public FieldInputTest, public ::testing::WithParamInterface<timeout_case> {};

// The inactivity time-out counts whole seconds of the module clock from the
// last key or message; a stand-in Cancel at 60 s ends the entries that do not
// time out.
TEST_P(EditorTimeout, EndsTheEntryOnceIdleLongerThanTheTimeout) {
  const timeout_case& c = GetParam();
  define(0, {.type = INPUT_ALPHA});
  for (const auto& [at, what] : c.input) {
    if (what < 0) text_at(at, "a");
    else message_at(at, what, "");
  }
  key_at(60'000, ZOR_KEY_CANCEL);
  const uint64_t start = host.now_ms();

  EXPECT_EQ(edit_field("", c.timeout), c.result);

  const uint64_t took = host.now_ms() - start;
  EXPECT_GE(took, c.earliest_ms);
  EXPECT_LE(took, c.latest_ms);
  if (c.result == EDIT_TIMEOUT) {
    EXPECT_EQ(shown, (std::vector<std::string>{"TIME IS UP"}));
  } else {
    EXPECT_TRUE(shown.empty());
  }
  // Every wait fits the time-out: none is a product gone negative.
  for (const auto& call : host.calls()) {
    if (call.number == ZOR_WAIT_EVENT) {
      // A time-out of 5 allows waits up to 5,000 ms, and zero or a negative one up to 1,000. The
      // argument is unsigned, so a product gone negative would turn up as a huge number and fail
      // here. 32767 is the case that would overflow 16 bits: it needs 32,767,000.
      EXPECT_LE(call.arg[0], c.timeout > 0 ? 1000u * static_cast<unsigned>(c.timeout) : 1000u);
    }
  }
}

// The time-out message takes 1.16 s of signal and pause.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorTimeout,
    ::testing::Values(
        timeout_case{"None", 0, {}, ZOR_KEY_CANCEL, 60'000, 60'100},
        // Ends once more than 5 s have passed, at 6 s, not at 5.
        timeout_case{"FiveSeconds", 5, {}, EDIT_TIMEOUT, 7'160, 7'200},
        timeout_case{"FiveAfterAKey", 5, {{3'000, -1}}, EDIT_TIMEOUT, 9'000, 10'200},
        timeout_case{"FiveAfterKind21", 5, {{3'000, 21}}, EDIT_TIMEOUT, 9'000, 10'200},
        timeout_case{"KeysKeepItAlive", 5, {{4'000, -1}, {8'000, -1}, {12'000, -1}}, EDIT_TIMEOUT,
                     18'000, 19'200},
        timeout_case{"Negative", -3, {}, EDIT_TIMEOUT, 0, 1'200},
        timeout_case{"Longest", 32767, {}, ZOR_KEY_CANCEL, 60'000, 60'100},
        // Idle for exactly T seconds is not idle longer than T: a key at 5 s
        // is still taken (and the entry ends 6 s after it).
        timeout_case{"KeyAtExactlyFive", 5, {{5'000, -1}}, EDIT_TIMEOUT, 12'160, 12'200}),
    named_case{});

struct stop_case {
  const char* name;
  bool after_a_character;
};

class EditorHostStop : public FieldInputTest, public ::testing::WithParamInterface<stop_case> {};

TEST_P(EditorHostStop, ReturnsCancelInEitherPhase) {
  define(0, {.type = INPUT_ALPHA});
  if (GetParam().after_a_character) text_at(100, "a");
  // The stop comes at 500 ms, well before the 5 second time-out, so a return before 1,000 ms can
  // only be its effect. It is reported as Cancel, and a character typed before it stays in the
  // buffer.
  host.schedule(host.now_ms() + 500, [](zor::host::Host& h) { h.request_stop(); });
  EXPECT_EQ(edit_field("", 5), ZOR_KEY_CANCEL);
  EXPECT_LT(host.now_ms(), 1000u);
  EXPECT_EQ(std::string(edit_buffer), GetParam().after_a_character ? "A" : "");
}

INSTANTIATE_TEST_SUITE_P(Phases, EditorHostStop,
                         ::testing::Values(stop_case{"FirstKey", false}, stop_case{"Editing", true}),
                         named_case{});

// While the field dump switch is on every visit starts with the dump.
TEST_F(FieldInputTest, FieldDumpShownAtTheStartWhileSwitchedOn) {
  define(7, {.type = INPUT_NUM, .length = 8, .row = 21});
  zor::field_dump_switch = 1;
  key_at(100, ZOR_KEY_ENTER);
  EXPECT_EQ(edit_field("", 0), ZOR_KEY_ENTER);
  EXPECT_EQ(row(1).substr(0, 17), "field index     7");
  EXPECT_EQ(row(3).substr(0, 17), "inputs allowd   3");

  // The switch is a global and stays on until cleared. The screen has to be cleared too, because
  // the first dump still stands there and row 1 could not be blank.
  zor::field_dump_switch = 0;
  host.clear_screen();
  key_at(100, ZOR_KEY_ENTER);
  EXPECT_EQ(edit_field("", 0), ZOR_KEY_ENTER);
  EXPECT_EQ(trimmed(row(1)), "");
}

}  // namespace
}  // namespace zor::test
