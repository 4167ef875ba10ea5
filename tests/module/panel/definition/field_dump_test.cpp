// The field dump: its labels (trailing blanks included) at column 0 and the
// values at column 16, over whatever the screen showed.
#include <string>

#include "definition_fixture.h"
#include "frame/host_services.h"
#include "panel/definition/field_dump.h"

namespace zor::test {
namespace {

class FieldDumpTest : public DefinitionTest {
 protected:
  void fill_screen() {
    const std::string hashes(40, '#');
    for (int r = 0; r < 25; ++r) zor::WriteText(hashes.c_str(), 40, static_cast<uint8_t>(r), 0);
  }
};

// `label` then `value` from column 16, the rest of the row as it was.
std::string dumped(const std::string& label, const std::string& value) {
  std::string r = label + std::string(40 - label.size(), '#');
  r.replace(16, value.size(), value);
  return r;
}

TEST_F(FieldDumpTest, RowsLabelsAndValues) {
  ASSERT_EQ(define("FI=3,INPUT=NUM,LEN=-8.2,ROW=5,COL=20,VERT=e,VERF=CUSTOMER,"
                   "EDIT=N,DI=PN,HELP=201,9999"),
            "");
  zor::panel.fields[2].validation_state = 'V';
  zor::panel.concat_verify = 1;
  fill_screen();
  zor::dump_current_field();

  const std::string rows[] = {
      dumped("field index     ", "2"),
      dumped("field defined   ", "1"),
      dumped("inputs allowd   ", "3"),
      dumped("field mode      ", "V"),
      dumped("field length    ", "8"),
      dumped("field signed    ", "1"),
      dumped("field precisn   ", "2"),
      dumped("field col       ", "19"),
      dumped("dp style        ", "."),
      dumped("prefilled ?     ", "0"),
      dumped("Edit?           ", "0"),
      dumped("ver file name           ", "CUSTOMER"),
      dumped("ver type           ", "e"),
      dumped("ver mandatory   ", "0"),
      dumped("val concate'd   ", "1"),
      dumped("Val result      ", "V"),
      dumped("Data ID            ", "PN"),
      dumped("Help start         ", "201"),
      dumped("Help end           ", "9999"),
  };
  for (int r = 1; r <= 19; ++r) EXPECT_EQ(row(r), rows[r - 1]) << "row " << r;
  EXPECT_EQ(row(0), std::string(40, '#'));
  EXPECT_EQ(row(20), std::string(40, '#'));
}

// A refused definition shows what it left: the unknown input type and the
// precision of "no decimal mark".
TEST_F(FieldDumpTest, RefusedDefinition) {
  ASSERT_EQ(define("FI=20,INPUT=NUMBER,LEN=8,ROW=1,COL=1"), "Z8 FI=20");
  fill_screen();
  zor::dump_current_field();
  EXPECT_EQ(row(1), dumped("field index     ", "19"));
  EXPECT_EQ(row(2), dumped("field defined   ", "0"));
  EXPECT_EQ(row(3), dumped("inputs allowd   ", "255"));
  ASSERT_EQ(define("FI=20,INPUT=AI,LEN=8,ROW=1,COL=1,HELP=-5,3"), "Ze FI=20");
  fill_screen();
  zor::dump_current_field();
  EXPECT_EQ(row(7), dumped("field precisn   ", "-1"));
  EXPECT_EQ(row(18), dumped("Help start         ", "-5"));
}

}  // namespace
}  // namespace zor::test
