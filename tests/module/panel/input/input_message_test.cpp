/*
 * Drives edit_field with device messages and checks where their text ends up: which field takes
 * it, what the edit buffer and the screen hold, and how the visit ends. Messages and keys are
 * scheduled on the host's clock before edit_field is called, so they arrive while the editor
 * waits; a message pushed directly is there too early and gets dropped. Fields have to be defined
 * first, and since define also moves the current field, a test with several fields sets it again.
 * The outcome is then read from the shared panel, edit_buffer and the host's record of calls.
 */
#include "panel/input/input_message.h"

#include <algorithm>
#include <string>
#include <vector>

#include "input_fixture.h"
#include "support/named_case.h"

namespace zor::test {
namespace {

using bytes = std::vector<uint8_t>;

// A message whose length byte says `length`, whatever the text holds.
bytes claimed(uint8_t length, const std::string& text) {
  // The vector starts out zeroed and bytes 0 and 1 are left so, which makes the message one of
  // kind 0.
  bytes b(3 + text.size());
  // Nothing compares the length with the text: claimed(6, "xy") gives the five bytes 0, 0, 6, 'x',
  // 'y', four characters short of its claim.
  b[2] = length;
  std::copy(text.begin(), text.end(), b.begin() + 3);
  return b;
}

// A message of kind 0 as a device sends it: its length byte, then its text.
bytes data(const std::string& text) { return claimed(static_cast<uint8_t>(text.size()), text); }

struct placed_field {
  int index;
  field_setup setup;
};

// A case with taken_by at -1 is judged by refusal and its data is ignored; with a field number
// there it is the other way round.
struct routing_case {
  const char* name;
  std::vector<placed_field> fields;  // the first is the field being edited
  std::vector<bytes> messages;       // two seconds apart
  int taken_by;                      // field that took the data, -1: refused
  std::string data;                  // edit buffer, and the text shown
  std::string refusal;               // the message record shown last
  // Stands last and has a default, so a case that starts from an empty text can leave it out.
  const char* start = "";            // the text the visit starts from
};

class MessageRouting : public FieldInputTest, public ::testing::WithParamInterface<routing_case> {};

TEST_P(MessageRouting, TakesDataIntoTheFieldItsIdentifierNames) {
  const routing_case& c = GetParam();
  for (const placed_field& p : c.fields) define(p.index, p.setup);
  const int editing = c.fields.front().index;
  // Each define made its own field current, so without this line the visit would begin in the last
  // field of the list instead of the first.
  zor::panel.current_field = static_cast<int16_t>(editing);
  // The delay of 100 ms lets the visit begin first; a message already waiting at its start would
  // be discarded. Two messages arrive at 100 and 2100 ms, and the cancel key follows at 4100 ms.
  for (std::size_t i = 0; i < c.messages.size(); ++i) raw_message_at(100 + 2000 * i, c.messages[i]);
  key_at(100 + 2000 * c.messages.size(), ZOR_KEY_CANCEL);

  const uint16_t result = edit_field(c.start, 0);

  // A refused message does not end the visit, so it is the cancel key that returns here, with the
  // edited field still current.
  if (c.taken_by < 0) {
    EXPECT_EQ(result, ZOR_KEY_CANCEL);
    EXPECT_EQ(zor::panel.current_field, editing);
    ASSERT_FALSE(shown.empty());
    // The record's number is not part of the line in the box: record "0012 DATA TOO LONG" is
    // expected as "DATA TOO LONG".
    EXPECT_EQ(shown.back(), c.refusal);
    EXPECT_EQ(acceptance_signals(), 0);
    return;
  }
  EXPECT_EQ(result, EDIT_DATA);
  EXPECT_EQ(zor::panel.current_field, c.taken_by);
  EXPECT_EQ(std::string(edit_buffer), c.data);
  EXPECT_EQ(acceptance_signals(), 1);
  const zor::field& f = zor::panel.fields[c.taken_by];
  // A password is hidden on the screen only, and the buffer keeps its plain text. "secret" in a
  // field of length 10 shows as six asterisks and four underscores.
  std::string expected_cells = f.input_type == INPUT_PASSWORD ? std::string(c.data.size(), '*') : c.data;
  expected_cells.resize(static_cast<std::size_t>(f.length), '_');
  EXPECT_EQ(cells(f.row, f.col, f.length), expected_cells);
  // An accepted message shows no help line, so a single message leaves the list empty and two
  // messages leave one entry, from the first.
  EXPECT_EQ(shown.size(), c.messages.size() - 1) << "only earlier messages were refused";
}

// Fields at rows 10, 12 and 14.
field_setup at_row(uint8_t row, field_setup s) {
  // The setup is a copy, so the caller's value stays as it was. Fields edited side by side need
  // different rows, because the default puts each one at row 10.
  s.row = row;
  return s;
}

// The length rule applies to what is left once the identifier is stripped: "AB1234" leaves four
// characters and fails a fixed length of 6, but passes when the identifier is kept. A field of
// mode 'F' needs its exact length, one of mode 'V' takes anything up to it. "CC12345" leaves five
// characters, so field 2 with its fixed 3 is passed over and field 4 with room for 10 takes them.
// The byte 0xF0 is -16 when read as signed.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageRouting,
    ::testing::Values(
        routing_case{"IdentifierStrippedFixedSix",
                     {{0, {.type = INPUT_ALPHA, .length = 6, .mode = 'F', .data_id = "AB"}}},
                     {data("AB123456")}, 0, "123456", ""},
        routing_case{"IdentifierStrippedRefusesFour",
                     {{0, {.type = INPUT_ALPHA, .length = 6, .mode = 'F', .data_id = "AB"}}},
                     {data("AB1234")}, -1, "", "DATA TOO LONG"},
        routing_case{"IdentifierKeptFixedSix",
                     {{0, {.type = INPUT_ALPHA, .length = 6, .mode = 'F', .data_id = "AB", .keep_data_id = 1}}},
                     {data("AB1234")}, 0, "AB1234", ""},
        routing_case{"IdentifierKeptRefusesEight",
                     {{0, {.type = INPUT_ALPHA, .length = 6, .mode = 'F', .data_id = "AB", .keep_data_id = 1}}},
                     {data("AB123456")}, -1, "", "DATA TOO LONG"},
        routing_case{"AnotherFieldsIdentifier",
                     {{0, {.type = INPUT_ALPHA, .data_id = "AA"}},
                      {3, at_row(12, {.length = 5, .data_id = "CC"})}},
                     {data("CCxyz")}, 3, "xyz", ""},
        routing_case{"IdentifierWhoseLengthFailsIsPassedOver",
                     {{0, {.type = INPUT_ALPHA}},
                      {2, at_row(12, {.length = 3, .mode = 'F', .data_id = "CC"})},
                      {4, at_row(14, {.length = 10, .data_id = "CC"})}},
                     {data("CC12345")}, 4, "12345", ""},
        routing_case{"UndefinedFieldIsNotSearched",
                     {{0, {.type = INPUT_AIALPHA}},
                      {2, at_row(12, {.defined = 0, .data_id = "CC"})}},
                     {data("CC12")}, 0, "CC12", ""},
        routing_case{"NumWithoutIdentifier", {{0, {.type = INPUT_NUM, .length = 8}}},
                     {data("12345")}, -1, "", "KEYBOARD ONLY"},
        routing_case{"AlphaWithoutIdentifier", {{0, {.type = INPUT_ALPHA}}},
                     {data("hello")}, -1, "", "KEYBOARD ONLY"},
        routing_case{"NumWithItsIdentifier", {{0, {.type = INPUT_NUM, .length = 8, .data_id = "N1"}}},
                     {data("N142")}, 0, "42", ""},
        routing_case{"MandatoryIdentifierMissing",
                     {{0, {.type = INPUT_AIALPHA, .data_id = "ZZ", .data_id_mandatory = 1}}},
                     {data("hello")}, -1, "", "ID MISSING"},
        routing_case{"OptionalIdentifierMissing", {{0, {.type = INPUT_AIALPHA, .data_id = "ZZ"}}},
                     {data("hello")}, 0, "hello", ""},
        routing_case{"VariableTakesNothing", {{0, {.type = INPUT_AI, .length = 10}}},
                     {data("")}, 0, "", ""},
        routing_case{"VariableTakesItsLength", {{0, {.type = INPUT_DATE_EURO, .length = 10}}},
                     {data("0123456789")}, 0, "0123456789", ""},
        routing_case{"VariableRefusesMore", {{0, {.type = INPUT_AINUM, .length = 10}}},
                     {data("01234567890")}, -1, "", "DATA TOO LONG"},
        routing_case{"FixedWholeText", {{0, {.type = INPUT_TIME_STD, .length = 5, .mode = 'F'}}},
                     {data("12:30")}, 0, "12:30", ""},
        routing_case{"FixedWholeTextShort", {{0, {.type = INPUT_TIME_STD, .length = 5, .mode = 'F'}}},
                     {data("12:3")}, -1, "", "DATA TOO LONG"},
        routing_case{"PasswordShowsAsterisks", {{0, {.type = INPUT_PASSWORD}}},
                     {data("secret")}, 0, "secret", ""},
        routing_case{"LengthByteBelowIdentifier", {{0, {.type = INPUT_AIALPHA, .data_id = "AB"}}},
                     {claimed(1, "AB12")}, -1, "", "DATA TOO LONG"},
        routing_case{"LengthByteBeyondTheBuffer", {{0, {.type = INPUT_AIALPHA, .length = 39, .col = 0}}},
                     {claimed(127, std::string(150, 'x'))}, -1, "", "DATA TOO LONG"},
        routing_case{"NegativeLengthByte", {{0, {.type = INPUT_AIALPHA}}},
                     {claimed(0xF0, "hello")}, -1, "", "DATA TOO LONG"},
        // The second message claims six characters but carries two: what
        // the first one left in the buffer is not taken as its text.
        routing_case{"NoTailOfAnEarlierMessage", {{0, {.type = INPUT_AIALPHA, .length = 6, .mode = 'F'}}},
                     {data("ABCDEFGHIJ"), claimed(6, "xy")}, 0, "xy", ""},
        // Nor is what the visit started from.
        routing_case{"NoTailOfTheStartingText", {{0, {.type = INPUT_AIALPHA, .length = 6, .mode = 'F'}}},
                     {claimed(6, "xy")}, 0, "xy", "", "OLDTXT"}),
    named_case{});

// Data that arrives without an identifier came straight from a device and
// the host shows it so; data routed by identifier is shown as typed text.
TEST_F(FieldInputTest, DataWithoutIdentifierIsShownAsDeviceInput) {
  define(0, {.type = INPUT_AIALPHA, .length = 6});
  define(1, {.type = INPUT_AIALPHA, .length = 6, .row = 12, .data_id = "ID"});
  // Defining field 1 made it current, so the visit has to be put back on field 0.
  zor::panel.current_field = 0;
  message_at(100, 0, "scan");
  ASSERT_EQ(edit_field("", 0), EDIT_DATA);
  EXPECT_EQ(host.at(10, 5).attribute, 2);
  // "scan" fills columns 5 to 8, so the first and the last character are both checked.
  EXPECT_EQ(host.at(10, 8).attribute, 2);

  // This visit starts in field 0 again, as the first message left it current. The identifier "ID"
  // moves the data to field 1, and only "key" is shown there.
  message_at(100, 0, "IDkey");
  ASSERT_EQ(edit_field("", 0), EDIT_DATA);
  EXPECT_EQ(zor::panel.current_field, 1);
  EXPECT_EQ(cells(12, 5, 6), "key___");
  EXPECT_EQ(host.at(12, 5).attribute, 0);
}

struct token_case {
  const char* name;
  const char* text;
  uint16_t result;
};

class FirstKeyToken : public FieldInputTest, public ::testing::WithParamInterface<token_case> {};

// A token is compared with the start of the text only, so "$OK$ and more" still counts as the OK
// key. The buffer must keep "OLD", since the token is not data, and no EmitSignal of any sort may
// occur.
TEST_P(FirstKeyToken, StandsForItsKeyWithoutASignal) {
  const token_case& c = GetParam();
  define(0, {.type = INPUT_AIALPHA});
  message_at(100, 0, c.text);
  // Ends the visit should the message fail to do so.
  key_at(3000, ZOR_KEY_CANCEL);

  EXPECT_EQ(edit_field("OLD", 0), c.result);
  EXPECT_EQ(signals(), 0);
  EXPECT_EQ(std::string(edit_buffer), "OLD");
}

INSTANTIATE_TEST_SUITE_P(Tokens, FirstKeyToken,
                         ::testing::Values(token_case{"Ok", "$OK$", ZOR_KEY_OK},
                                           token_case{"OkAndMore", "$OK$ and more", ZOR_KEY_OK},
                                           token_case{"Left", "$LT$", ZOR_KEY_PREV_FIELD},
                                           token_case{"Right", "$RT$", ZOR_KEY_NEXT_FIELD},
                                           token_case{"Cancel", "$CAN$", ZOR_KEY_CANCEL},
                                           token_case{"Clear", "$CLR$", ZOR_KEY_CLEAR},
                                           token_case{"Enter", "$ENT$", ZOR_KEY_ENTER}),
                         named_case{});

// Tokens match by exact letter case. In lower case the same four characters are ordinary text,
// taken unchanged and acknowledged with the acceptance signal.
TEST_F(FieldInputTest, LowerCaseTokenIsData) {
  define(0, {.type = INPUT_AIALPHA});
  message_at(100, 0, "$ok$");
  EXPECT_EQ(edit_field("", 0), EDIT_DATA);
  EXPECT_EQ(std::string(edit_buffer), "$ok$");
  EXPECT_EQ(acceptance_signals(), 1);
}

struct editing_message_case {
  const char* name;
  int8_t kind;
  const char* text;
  uint16_t result;  // 0: dropped, the editor goes on to Enter
  int signals;
};

class EditingPhaseMessage : public FieldInputTest,
                            public ::testing::WithParamInterface<editing_message_case> {};

// Once a key has been typed only tokens and the kinds 21 and 23 count; a
// key typed with the message is not read first.
TEST_P(EditingPhaseMessage, EndsTheEditOnlyForTokensAndKinds) {
  const editing_message_case& c = GetParam();
  // With this identifier "ABdata" would be taken as data if it came before the first key, so its
  // being dropped is due to the typed "a" alone.
  define(0, {.type = INPUT_AIALPHA, .data_id = "AB"});
  // All three wait together once the editor has read the "a".
  text_at(100, "a");
  message_at(100, c.kind, c.text);
  text_at(100, "b");
  key_at(1000, ZOR_KEY_ENTER);

  const uint16_t result = edit_field("", 0);

  if (c.result == 0) {
    EXPECT_EQ(result, ZOR_KEY_ENTER);
    // This "AB" is the typed "a" and "b" in upper case, not the identifier of the dropped message.
    EXPECT_EQ(std::string(edit_buffer), "AB");
  } else {
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(std::string(edit_buffer), "A");
    EXPECT_TRUE(host.key_waiting()) << "the b is left unread";
  }
  EXPECT_EQ(acceptance_signals(), c.signals);
  // Equal to the acceptance count above, so no other EmitSignal was made.
  EXPECT_EQ(signals(), c.signals);
}

// The kind is looked at before the text: "$OK$" under kind 21 returns 21 and not the OK key. A
// token is not tied to kind 0, as "$CLR$" under kind 5 shows.
INSTANTIATE_TEST_SUITE_P(
    Messages, EditingPhaseMessage,
    ::testing::Values(editing_message_case{"DataDropped", 0, "ABdata", 0, 1},
                      editing_message_case{"OkToken", 0, "$OK$", ZOR_KEY_OK, 1},
                      editing_message_case{"ClearToken", 5, "$CLR$", ZOR_KEY_CLEAR, 1},
                      editing_message_case{"Kind21", 21, "$OK$", 21, 0},
                      editing_message_case{"Kind23", 23, "", 23, 0}),
    named_case{});

// The editor starts on messages that arrived before the visit by dropping them.
TEST_F(FieldInputTest, MessagesWaitingAtTheStartAreDiscarded) {
  define(0, {.type = INPUT_AIALPHA});
  // Pushed at once rather than scheduled, so both wait before edit_field runs. If they were kept,
  // "early" would end the visit as data and "$OK$" as the OK key, and Enter would never be
  // reached.
  host.push_message(0, "early");
  host.push_message(0, "$OK$");
  key_at(100, ZOR_KEY_ENTER);
  EXPECT_EQ(edit_field("", 0), ZOR_KEY_ENTER);
  EXPECT_EQ(std::string(edit_buffer), "");
  EXPECT_FALSE(host.message_waiting());
}

}  // namespace
}  // namespace zor::test
