// CLEAR_P and SET_HEL, and the sign-on banner before SET_FIE.
#include <cstring>
#include <string>

#include "definition_fixture.h"

namespace zor::test {
namespace {

class ClearAndHelpTest : public DefinitionTest {};

TEST_F(ClearAndHelpTest, ClearPanelForgetsFieldsAndValuesOnly) {
  host.set_variable(2, "KEEP");
  ASSERT_EQ(define("FI=1,INPUT=NUM,LEN=-8.2,ROW=3,COL=4,PUV=2,SCRN=7,8"), "");
  ASSERT_EQ(define("FI=2,INPUT=AI,LEN=5,ROW=6,COL=7,DI=P"), "");
  ASSERT_EQ(send("SET_HEL FILE=OTHER.VAL"), "");

  EXPECT_EQ(send("CLEAR_P"), "");
  const zor::field_table once = zor::panel;
  EXPECT_EQ(send("CLEAR_P"), "");
  EXPECT_EQ(std::memcmp(&once, &zor::panel, sizeof once), 0) << "twice is once";

  for (int n = 1; n <= FIELD_COUNT; ++n) {
    EXPECT_EQ(field_no(n).defined, 0);
    EXPECT_STREQ(field_no(n).value, "");
  }
  EXPECT_STREQ(zor::panel.decimal_style, "");
  EXPECT_EQ(field_no(1).row, 2);
  EXPECT_EQ(field_no(1).screen_start, 7);
  EXPECT_STREQ(field_no(2).data_id, "P");
  EXPECT_EQ(zor::panel.current_field, 1);
  EXPECT_STREQ(zor::panel.help_file, "OTHER.VAL");

  // The next definition sets the decimal style again.
  ASSERT_EQ(define("FI=4,INPUT=AI,LEN=8,ROW=1,COL=1"), "");
  EXPECT_STREQ(zor::panel.decimal_style, ".");
  EXPECT_EQ(field_no(4).defined, 1);
  EXPECT_EQ(field_no(1).defined, 0);

  // So does one that LEN= then refuses.
  EXPECT_EQ(send("CLEAR_P"), "");
  EXPECT_EQ(define("FI=4,INPUT=AI,LEN=0,ROW=1,COL=1"), "ZB FI=4");
  EXPECT_STREQ(zor::panel.decimal_style, ".");
}

TEST_F(ClearAndHelpTest, HelpFileName) {
  struct help_case {
    const char* request;
    std::string report;
    const char* help_file;  // afterwards
  };
  const help_case cases[] = {
      {"SET_HEL FILE=PANEL2.VAL,X", "", "PANEL2.VAL"},
      {"SET_HEL file=OTHER.VAL", "Zl 22SET_HEL file=OTH", "PANEL2.VAL"},
      {"SET_HEL FILE=", "Zk 13SET_HEL FILE=", "PANEL2.VAL"},
      {"SET_HEL FILE= , ", "Zk 16SET_HEL FILE= ,", "PANEL2.VAL"},
      {"SET_HEL FILE=ABCDEFGHI.VAL", "", "ABCDEFGHI.VAL"},
      // 14 characters do not fit the 13 of the name: refused, never cut.
      {"SET_HEL FILE=ABCDEFGHIJ.VAL", "Zk 27SET_HEL FILE=ABC", "ABCDEFGHI.VAL"},
      {"SET_HEL X=1 FILE=help.val", "", "help.val"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(send(c.request), c.report);
    EXPECT_STREQ(zor::panel.help_file, c.help_file);
  }
}

TEST_F(ClearAndHelpTest, DefinitionsReadTheNamedHelpFile) {
  write_file("HELP.VAL", {"0001 FI=1,INPUT=AI,LEN=1,ROW=1,COL=1"});
  write_file("PANEL2.VAL", {"0001 FI=2,INPUT=AI,LEN=2,ROW=2,COL=2"});
  ASSERT_EQ(send("SET_FIE HELP=1"), "");
  EXPECT_EQ(field_no(1).defined, 1);
  ASSERT_EQ(send("SET_HEL FILE=PANEL2.VAL"), "");
  ASSERT_EQ(send("SET_FIE HELP=1"), "");
  EXPECT_EQ(field_no(2).defined, 1);
  EXPECT_EQ(field_no(2).length, 2);

  ASSERT_EQ(send("SET_HEL FILE=NOSUCH.VAL"), "");
  EXPECT_EQ(send("SET_FIE HELP=1"), "Zj REC=1");
  // A reset keeps the help file name.
  request(ZOR_REQUEST_RESET);
  EXPECT_STREQ(zor::panel.help_file, "NOSUCH.VAL");
}

// The real command table shows the banner before SET_FIE only; it is watched
// on the screen as the services are served.
class DefinitionBannerTest : public ModuleTest {
 protected:
  DefinitionBannerTest() {
    host.on_service = [this] {
      // The box's first text line is row 2, column 3.
      bool up = host.row_text(2).compare(3, 21, "ZOR Panel Driver " ZOR_VERSION) == 0;
      if (up && !showing_) ++shown_;
      showing_ = up;
    };
    host.set_variable(1, "FI=1,INPUT=AI,LEN=1,ROW=1,COL=1");
  }
  int shown_ = 0;
  bool showing_ = false;
};

TEST_F(DefinitionBannerTest, OnceBeforeTheFirstDefinitionAndAgainAfterAReset) {
  command("SET_FIE VAR=1");
  command("SET_FIE VAR=1");
  EXPECT_EQ(shown_, 1);
  EXPECT_FALSE(showing_) << "the box is closed again";
  command("CLEAR_P");
  EXPECT_EQ(shown_, 1);
  request(ZOR_REQUEST_RESET_ALT);
  command("SET_FIE VAR=1");
  command("SET_FIE VAR=1");
  EXPECT_EQ(shown_, 2);
  EXPECT_EQ(zor::panel.fields[0].defined, 1);
}

}  // namespace
}  // namespace zor::test
