// The goods-receiving demo's help file: every field definition in it is
// accepted, and its operator messages fit a help box line.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "definition_fixture.h"
#include "panel/definition/lookup.h"

namespace zor::test {
namespace {

// Resolved from this source file: four levels up from its directory is the root that holds
// examples, so moving either one means changing this path.
const std::filesystem::path EXAMPLE =
    std::filesystem::path(__FILE__).parent_path() / "../../../../examples/receiving/HELP.VAL";

class ExampleHelpFileTest : public DefinitionTest {
 protected:
  // A file that cannot be opened leaves the lines empty. The copy is named HELP.VAL, which
  // definitions read when no SET_HEL has been sent.
  ExampleHelpFileTest() {
    std::ifstream in(EXAMPLE);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    write_file("HELP.VAL", lines);
  }
  std::vector<std::string> lines;
};

TEST_F(ExampleHelpFileTest, RecordsAreNumberedInAscendingOrder) {
  ASSERT_FALSE(lines.empty()) << EXAMPLE;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    ASSERT_GE(lines[i].size(), 4u);
    // Exactly four digits must lead the record: a bare number has no other character, otherwise
    // the first non-digit sits at index 4.
    EXPECT_EQ(lines[i].find_first_not_of("0123456789"), lines[i].size() == 4 ? std::string::npos : 4u);
    if (i > 0) {
      // With four digits each, text order equals number order ("0099" before "0100"), and a
      // duplicate number fails too.
      EXPECT_LT(lines[i - 1].substr(0, 4), lines[i].substr(0, 4));
    }
  }
}

TEST_F(ExampleHelpFileTest, MessagesFitAHelpBoxLine) {
  for (int n = 1; n <= 18; ++n) {
    SCOPED_TRACE(n);
    const char* record = find_numbered_record("HELP.VAL", static_cast<int16_t>(n), 4);
    ASSERT_NE(record, nullptr);
    EXPECT_GT(std::strlen(record), 5u);
    // Five characters of number and separator precede the message, which may take the 22 columns
    // inside a box.
    EXPECT_LE(std::strlen(record), 5u + 22u);
  }
}

TEST_F(ExampleHelpFileTest, EveryFieldDefinitionIsAccepted) {
  for (const auto& line : lines) {
    int number = std::stoi(line.substr(0, 4));
    // Field definitions are taken from records 100 to 119; stoi reads "0105" as decimal 105.
    if (number < 100 || number > 119) continue;
    SCOPED_TRACE(line);
    EXPECT_EQ(send("SET_FIE HELP=" + std::to_string(number)), "");
    const zor::field& f = zor::current_field();
    EXPECT_EQ(f.defined, 1);
    // Its help text, and its screen text when it names one, are in the file.
    for (int16_t r : {f.help_start, f.help_end}) {
      EXPECT_NE(find_numbered_record("HELP.VAL", r, 4), nullptr) << r;
    }
    // A start of 0 means the field names no screen text, so there is nothing to look up.
    if (f.screen_start != 0) {
      EXPECT_NE(find_numbered_record("HELP.VAL", f.screen_start, 4), nullptr);
      EXPECT_NE(find_numbered_record("HELP.VAL", f.screen_end, 4), nullptr);
    }
    // For these three types verify_from is a record number in the help file.
    if (f.verify_type == 'F' || f.verify_type == 'R' || f.verify_type == 'S') {
      EXPECT_NE(find_numbered_record("HELP.VAL", f.verify_from, 4), nullptr);
    }
  }
  // Each definition leaves the earlier fields in place, so they can be checked together after the
  // loop.
  EXPECT_STREQ(field_no(1).data_id, "P");
  EXPECT_STREQ(field_no(1).verify_file, "PARTS");
  EXPECT_EQ(field_no(1).verify_type, 'I');
  EXPECT_EQ(field_no(2).precision, 2);
  EXPECT_EQ(field_no(3).verify_type, 'B');
  EXPECT_EQ(field_no(4).input_type, INPUT_DATE_EURO);
  EXPECT_EQ(field_no(5).verify_type, 'F');
  EXPECT_EQ(field_no(6).required, 1);
  EXPECT_NE(find_numbered_record("HELP.VAL", 500, 4), nullptr);
}

}  // namespace
}  // namespace zor::test
