// The one input path of device messages: the code page's bytes made once,
// the room of a device message applied once (a longer scan refused whole,
// with the signal and words), whatever the source.
#include "input_path.h"

#include <gtest/gtest.h>

#include <string>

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
TEST(InputPath, AScanTheSourceDidNotKeepIsRefusedTheSameWay) {
  host::Host h;
  session s(h);
  const charset code_page(DEFAULT_CHARSET);
  test::kept_front_end f;
  attachment attached(s, f, code_page);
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

}  // namespace
}  // namespace zor::zorhost
