// The code page of the screen's bytes above 127: each byte's character as
// iconv gives it, '?' where the code page has none, and names refused.
#include "charset.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zor::zorhost {
namespace {

TEST(Charset, BytesAsTheirCharacters) {
  const struct {
    const char* code_page;
    unsigned char byte;
    char32_t c;
    const char* utf8;
  } cases[] = {
      {"CP437", 'A', U'A', "A"},
      {"CP437", 0x81, U'\u00FC', "\xC3\xBC"},        // u with diaeresis
      {"CP437", 0xB3, U'\u2502', "\xE2\x94\x82"},    // a box-drawing line
      {"CP437", 0xE1, U'\u00DF', "\xC3\x9F"},        // sharp s
      {"CP437", 0xFF, U'\u00A0', "\xC2\xA0"},        // no-break space
      {"cp850", 0x9B, U'\u00F8', "\xC3\xB8"},        // any letter case
      {"ISO-8859-15", 0xA4, U'\u20AC', "\xE2\x82\xAC"},  // the euro sign
      {"CP1252", 0x80, U'\u20AC', "\xE2\x82\xAC"},
      // No character: drawn as a stand-in, never as something else.
      {"CP1252", 0x81, U'?', "?"},
      // C1 control characters, which would steer the terminal.
      {"ISO-8859-1", 0x9B, U'?', "?"},
      {"ISO-8859-1", 0xFC, U'\u00FC', "\xC3\xBC"},
  };
  for (const auto& c : cases) {
    const charset cs(c.code_page);
    EXPECT_EQ(cs.code_point(c.byte), c.c) << c.code_page << " " << int(c.byte);
    EXPECT_EQ(cs.utf8(c.byte), c.utf8) << c.code_page << " " << int(c.byte);
  }
}

// A browser's or a UTF-8 terminal's text, as the module is given it.
TEST(Charset, TextFromUtf8) {
  const struct {
    const char* code_page;
    const char* text;
    const char* bytes;
  } cases[] = {
      {"CP437", "P4711-A", "P4711-A"},
      {"CP437", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x94\x82", "Gr\x94\xE1" "e \xB3"},
      {"ISO-8859-15", "\xE2\x82\xAC 5", "\xA4 5"},
      // Characters the code page lacks, and bytes that are no UTF-8.
      {"CP437", "\xE2\x82\xAC 5", "? 5"},
      {"CP437", "a\xFF" "b\xC3", "a?b?"},
      {"CP1252", "\xF0\x9F\x93\xA6!", "?!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(charset(c.code_page).from_utf8(c.text), c.bytes) << c.code_page << " " << c.text;
  }
}

TEST(Charset, NamesRefused) {
  const struct {
    const char* name;
    const char* says;
  } cases[] = {
      {"NO-SUCH-PAGE", "iconv knows no character set \"NO-SUCH-PAGE\""},
      {"", "name a code page"},
      {"UTF-8", "no code page of one byte a character"},
  };
  for (const auto& c : cases) {
    try {
      charset cs(c.name);
      ADD_FAILURE() << "accepted " << c.name;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zor::zorhost
