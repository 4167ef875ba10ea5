// Numeric formatting and date and time completion on one field of the table,
// with the host's screen and clock behind them.
#include <cstring>
#include <string>

#include "panel/definition/field_table.h"
#include "panel/execution/value_format.h"
#include "support/module_fixture.h"

namespace zor::test {
namespace {

// Every case works on the same slot of the global field table, so put_field rebuilds that slot
// completely each time. The formatting and completion calls change the stored text in place, and a
// test reads the result back through the reference put_field returned.
class ValueFormatTest : public ModuleTest {
 protected:
  // Field 1 (index 0) at row 3, column 5, as SET_FIE leaves it.
  zor::field& put_field(uint8_t type, int16_t length, int16_t precision, bool is_signed,
                        const std::string& value) {
    zor::field& f = zor::panel.fields[0];
    // Value-initialising first wipes what the previous table case left behind, so a case depends
    // just on its own type, length, precision, sign and text.
    f = zor::field{};
    f.defined = 1;
    f.input_type = type;
    f.length = length;
    f.precision = precision;
    f.is_signed = is_signed ? 1 : 0;
    f.row = 3;
    f.col = 5;
    std::snprintf(f.value, sizeof f.value, "%s", value.c_str());
    // complete_date and complete_time get no index, so the field under test also has to be the
    // current one; format_numeric is given index 0 itself.
    zor::panel.current_field = 0;
    std::strcpy(zor::panel.decimal_style, ".");
    return f;
  }
};

TEST_F(ValueFormatTest, NumbersReachTheirWidthWithFixedDecimals) {
  struct format_case {
    const char* name;
    int16_t length;
    int16_t precision;
    bool is_signed;
    const char* value;
    const char* expected;
  };
  // Two examples by hand: 12.345 with precision 2 is cut, not rounded, to 12.34 and then gets
  // three zeros in front to reach 8 columns. With a sign, -3.1 becomes -3.10 and the zeros go
  // between the minus and the 3, giving -0003.10. In the last case 1.5 would need 6 characters for
  // 4 decimals, so the 5 columns end it at 1.500.
  const format_case cases[] = {
      {"decimals filled", 8, 2, false, "12.5", "00012.50"},
      {"a comma is read as the mark", 8, 2, false, "12,5", "00012.50"},
      {"decimals beyond the precision are cut", 8, 2, false, "12.345", "00012.34"},
      {"whole number gains its decimals", 8, 2, false, "7", "00007.00"},
      {"signed positive keeps its blank", 8, 2, true, " 7", " 0007.00"},
      {"signed negative keeps its minus", 8, 2, true, "-3.1", "-0003.10"},
      {"negative below one keeps its minus", 8, 2, true, "-0.5", "-0000.50"},
      {"a leading mark", 8, 2, false, ".5", "00000.50"},
      {"precision -1 leaves the value", 8, -1, false, "12.5", "12.5"},
      {"precision 0 leaves the value", 8, 0, false, "12.5", "12.5"},
      {"a whole text that fills the field stays", 5, 2, true, " 1234", " 1234"},
      {"the width stops the decimals", 5, 4, false, "1.5", "1.500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zor::field& f = put_field(INPUT_NUM, c.length, c.precision, c.is_signed, c.value);
    format_numeric(0);
    EXPECT_STREQ(f.value, c.expected);
  }
}

TEST_F(ValueFormatTest, FormattedValueIsRedrawnAndAFullOneIsNot) {
  put_field(INPUT_NUM, 8, 2, false, "12.5");
  format_numeric(0);
  EXPECT_EQ(row(3).substr(5, 8), "00012.50");

  host.clear_screen();
  // The first format already drew on the screen and logged its writes. Both have to be emptied, or
  // the zero counts and the blank row below would be about that earlier drawing.
  host.clear_calls();
  put_field(INPUT_NUM, 5, 2, true, " 1234");
  format_numeric(0);
  EXPECT_EQ(host.count(ZOR_WRITE_REPEATED), 0);
  EXPECT_EQ(host.count(ZOR_WRITE_TEXT), 0);
  EXPECT_EQ(row(3), std::string(40, ' '));

  // A password with decimals is redrawn as one "*" a character.
  host.clear_screen();
  zor::field& password = put_field(INPUT_PASSWORD, 8, 2, false, "12.5");
  format_numeric(0);
  EXPECT_STREQ(password.value, "00012.50");
  EXPECT_EQ(row(3).substr(5, 8), "********");
}

TEST_F(ValueFormatTest, DatesAndTimesCompleteFromTheClockAndAreTested) {
  struct completion_case {
    const char* name;
    uint8_t type;
    int year, month, day, hour, minute, second;
    const char* value;
    const char* expected;
    // What completion returns: 1 for an accepted date or time, 0 for a refused one. A refused text
    // stays in the field as typed, for example 31-02-1996.
    int valid;
  };
  // Seen from 1998 the years 1992 to 2020 pass, while 2021 and 1991 fail. A date equal to the
  // clock's own day passes even beyond that, as 15-06-2025 does. Placeholders are filled part by
  // part: HH:30:SS at 14:05:09 gives 14:30:09, and D5 becomes 05 rather than today's 07.
  const completion_case cases[] = {
      {"untouched euro date", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0, "DD-MM-YYYY", "07-03-1998", 1},
      {"31 February", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0, "31-02-1996", "31-02-1996", 0},
      {"29 February of a leap year", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0, "29-02-1996",
       "29-02-1996", 1},
      {"29 February of 2000", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0, "29-02-2000", "29-02-2000", 1},
      {"29 February of 1997", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0, "29-02-1997", "29-02-1997", 0},
      {"2021 seen from 1998", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0, "01-01-2021", "01-01-2021", 0},
      {"2020 seen from 1998", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0, "31-12-2020", "31-12-2020", 1},
      {"before 1992", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0, "31-12-1991", "31-12-1991", 0},
      {"1992, the first year taken", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0, "01-01-1992",
       "01-01-1992", 1},
      {"month 13", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0, "01-13-1998", "01-13-1998", 0},
      {"american month kept, day and year filled", INPUT_DATE_AMER, 1998, 3, 7, 10, 0, 0,
       "12-DD-YYYY", "12-07-1998", 1},
      {"a letter becomes 0 before the test", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0, "1A-03-1998",
       "10-03-1998", 1},
      {"a half-typed placeholder keeps its digit", INPUT_DATE_EURO, 1998, 3, 7, 10, 0, 0,
       "D5-MM-YYYY", "05-03-1998", 1},
      {"today's date in a later year is taken", INPUT_DATE_EURO, 2025, 6, 15, 10, 0, 0,
       "DD-MM-YYYY", "15-06-2025", 1},
      {"minutes kept, hours and seconds filled", INPUT_TIME_STD, 1998, 3, 7, 14, 5, 9, "HH:30:SS",
       "14:30:09", 1},
      {"hour 24", INPUT_TIME_STD, 1998, 3, 7, 14, 5, 9, "24:00:00", "24:00:00", 0},
      {"a short time is filled with zeros", INPUT_TIME_STD, 1998, 3, 7, 14, 5, 9, "23:5",
       "23:50:00", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.set_time(c.year, c.month, c.day, c.hour, c.minute, c.second);
    zor::field& f = put_field(c.type, 10, -1, false, c.value);
    int valid = c.type == INPUT_TIME_STD ? complete_time() : complete_date();
    EXPECT_STREQ(f.value, c.expected);
    EXPECT_EQ(valid, c.valid);
  }
}

}  // namespace
}  // namespace zor::test
