// The one input path of device messages: the code page's bytes made once,
// the room of a device message applied once (a longer scan refused whole,
// with the signal and words), whatever the source.
#include "input_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "attachment.h"
#include "front_end_fixture.h"
#include "host/service_call.h"

namespace zor::zorhost {
namespace {

using zor::test::a;
using zor::test::serve;
using zor::test::w;

// The next device message as the module reads it: its text, or nullopt.
std::optional<std::string> next_message(host::Host& h) {
  if (!h.message_waiting()) return std::nullopt;
  uint8_t buffer[128] = {};
  serve(h, ZOR_RECEIVE_MESSAGE, {a(buffer), w(sizeof buffer)});
  return std::string(reinterpret_cast<char*>(buffer) + 3, buffer[2]);
}

TEST(InputPath, OneRuleForTheRoomAndTheCodePage) {
  const std::string u_umlaut = "\xC3\xBC";  // ü in UTF-8; 0x81 in CP437, 0xFC in ISO-8859-15
  const struct {
    const char* what;
    const char* code_page;
    std::string text;
    scan_text written;
    std::optional<std::string> delivered;  // nullopt: refused
  } cases[] = {
      {"ASCII", "CP437", "P4711-A", scan_text::utf8, "P4711-A"},
      {"a full message", "CP437", std::string(97, 'x'), scan_text::utf8, std::string(97, 'x')},
      {"one too many", "CP437", std::string(98, 'x'), scan_text::utf8, std::nullopt},
      {"letters beyond ASCII", "CP437", "Gr" + u_umlaut + "n", scan_text::utf8, "Gr\x81n"},
      {"another code page", "ISO-8859-15", "Gr" + u_umlaut + "n", scan_text::utf8, "Gr\xFCn"},
      {"a letter the code page lacks", "CP437", "\xE2\x82\xAC", scan_text::utf8, "?"},
      // 194 bytes of UTF-8 are 97 characters: the room counts the module's bytes.
      {"97 letters in 194 bytes", "CP437", [&] {
         std::string s;
         for (int i = 0; i < 97; ++i) s += u_umlaut;
         return s;
       }(), scan_text::utf8, std::string(97, '\x81')},
      {"98 letters", "CP437", [&] {
         std::string s;
         for (int i = 0; i < 98; ++i) s += u_umlaut;
         return s;
       }(), scan_text::utf8, std::nullopt},
      {"the code page's bytes already", "CP437", "Gr\x81n", scan_text::code_page, "Gr\x81n"},
      {"98 bytes of the code page", "CP437", std::string(98, '\x81'), scan_text::code_page,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::Host h;
    session s(h);
    const charset code_page(c.code_page);
    test::kept_front_end f;
    attachment attached(s, f, code_page);
    EXPECT_EQ(attached.input().scan(c.text, c.written), c.delivered.has_value());
    EXPECT_EQ(next_message(h), c.delivered);
    EXPECT_EQ(f.signals, c.delivered ? 0 : 1);
    if (c.delivered) {
      EXPECT_TRUE(f.words.empty());
    } else {
      ASSERT_EQ(f.words.size(), 1u);
      EXPECT_NE(f.words[0].find("scan refused"), std::string::npos) << f.words[0];
    }
  }
}

// A source that did not keep an over-long scan (a FIFO line, a wedge scan)
// has it refused as the path refuses one.
// A host with a session and a front end attached, for the cases that need
// nothing else of them.
class AttachedInputPath : public ::testing::Test {
 protected:
  host::Host h;
  session s{h};
  const charset code_page{DEFAULT_CHARSET};
  test::kept_front_end f;
  attachment attached{s, f, code_page};
};

TEST_F(AttachedInputPath, AScanTheSourceDidNotKeepIsRefusedTheSameWay) {
  attached.input().refuse_too_long();
  EXPECT_FALSE(h.message_waiting());
  EXPECT_EQ(f.signals, 1);
  ASSERT_EQ(f.words.size(), 1u);
  EXPECT_EQ(f.words[0], "scan refused: longer than the 97 characters a device message holds");
}

// zor.scan_to(n): scans go into the variable instead, by the same rule.
TEST(InputPath, ScansIntoAVariableTakeTheSameRule) {
  host::Host h;
  session s(h);
  s.scan_variable = 5;
  const charset code_page(DEFAULT_CHARSET);
  test::kept_front_end f;
  attachment attached(s, f, code_page);
  EXPECT_TRUE(attached.input().scan("AB"));
  EXPECT_TRUE(attached.input().scan("C\xC3\xBC"));
  EXPECT_FALSE(attached.input().scan(std::string(98, 'x')));
  EXPECT_EQ(h.variable(5), "ABC\x81");
  EXPECT_FALSE(h.message_waiting());
  EXPECT_EQ(f.signals, 1);
}

// A label's elements: the module drops the messages waiting when a field
// visit starts, so each is handed on only once the one before was taken,
// when the module waits again; the first too.
TEST_F(AttachedInputPath, TheElementsOfALabelGoOneAtATime) {
  input_path& in = attached.input();
  EXPECT_TRUE(in.scan("]C1010950600013435210LOT42\x1d" "17261231"));
  EXPECT_FALSE(h.message_waiting());
  EXPECT_EQ(in.held(), 3u);
  const char* const elements[] = {"0109506000134352", "10LOT42", "17261231"};
  for (const char* element : elements) {
    serve(h, ZOR_WAIT_EVENT, {zor::test::d(1)});  // the module waits
    serve(h, ZOR_WAIT_EVENT, {zor::test::d(1)});  // again, the last one untaken
    EXPECT_EQ(next_message(h), element);
    EXPECT_FALSE(h.message_waiting());
  }
  serve(h, ZOR_WAIT_EVENT, {zor::test::d(1)});
  EXPECT_EQ(next_message(h), std::nullopt);
  EXPECT_EQ(f.signals, 0);
}

// A scan while one the module has not taken waits its turn behind it, and
// one behind held elements waits behind them, in the order they came.
TEST_F(AttachedInputPath, AScanWaitsItsTurnBehindOneNotTaken) {
  input_path& in = attached.input();
  EXPECT_TRUE(in.scan("A"));
  EXPECT_TRUE(in.scan("]C11726123137012"));
  EXPECT_TRUE(in.scan("B"));
  EXPECT_EQ(in.held(), 3u);
  for (const char* expected : {"A", "17261231", "37012", "B"}) {
    EXPECT_EQ(next_message(h), expected);
    serve(h, ZOR_WAIT_EVENT, {zor::test::d(1)});
  }
  EXPECT_EQ(in.held(), 0u);
}

// The script's list: what it does not name is left out in words (no
// signal); a malformed label is refused whole, with the signal.
TEST(InputPath, ElementsLeftOutAndLabelsRefused) {
  const struct {
    const char* what;
    std::optional<std::vector<std::string>> named;
    ScanFormat format;
    std::string scan;
    std::vector<std::string> delivered;
    int signals;
    std::string words;
  } cases[] = {
      {"every element", std::nullopt, ScanFormat::automatic, "]C11726123137012",
       {"17261231", "37012"}, 0, ""},
      {"one left out", std::vector<std::string>{"17"}, ScanFormat::automatic, "]C11726123137012",
       {"17261231"}, 0, "left out: (37) 012"},
      {"all left out", std::vector<std::string>{"01"}, ScanFormat::automatic, "]C11726123137012",
       {}, 0, "left out: (17) 261231, (37) 012"},
      {"plain: one message", std::nullopt, ScanFormat::plain, "]C11726123137012",
       {"]C11726123137012"}, 0, ""},
      {"gs1 without an identifier", std::nullopt, ScanFormat::gs1, "1726123137012",
       {"17261231", "37012"}, 0, ""},
      {"an unknown AI", std::nullopt, ScanFormat::automatic, "]C123012", {}, 1,
       "scan refused: unknown AI (230) at byte 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::Host h;
    session s(h);
    s.scan_elements = c.named;
    s.scan_format = c.format;
    const charset code_page(DEFAULT_CHARSET);
    test::kept_front_end f;
    attachment attached(s, f, code_page);
    EXPECT_EQ(attached.input().scan(c.scan), !c.delivered.empty());
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) {
      serve(h, ZOR_WAIT_EVENT, {zor::test::d(1)});
      if (auto m = next_message(h)) got.push_back(*m);
    }
    EXPECT_EQ(got, c.delivered);
    EXPECT_EQ(f.signals, c.signals);
    EXPECT_EQ(f.words.empty() ? std::string() : f.words.back(), c.words);
  }
}

}  // namespace
}  // namespace zor::zorhost
