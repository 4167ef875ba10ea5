// SET_FIE through zor_entry: where the parameter text comes from, the field
// keywords with their codes, and what a definition keeps from an earlier one.
#include <cstring>
#include <functional>

#include "definition_fixture.h"

namespace zor::test {
namespace {

using Field = zor::field;

// Adds nothing to DefinitionTest; it only gives these tests a suite name of their own.
class SetFieldTest : public DefinitionTest {};

// A complete definition of field 3 that each case varies.
const std::string BASE = "FI=3,INPUT=NUM,LEN=-8.2,ROW=5,COL=20";

// One request and its expected outcome. The cases work on the same field 3 one after another, so
// their order matters: a case can show that a value left by an earlier one is overwritten.
struct keyword_case {
  const char* name;
  std::string parameters;
  // A report is a two-character code followed by what it concerns: the field, as in ZB FI=3, or
  // the request behind its two-digit length, as in ZC 13SET_FIE VAR=1.
  std::string report;                         // "" when the definition succeeds
  // May be nullptr, which skips the check; the two requests that yield no field number use this.
  std::function<void(const Field&)> check;    // field 3 afterwards
};

// These two are plain functions so that a case can pass undefined directly as its check, while
// longer checks call them before looking at single attributes.
void defined(const Field& f) { EXPECT_EQ(f.defined, 1); }
void undefined(const Field& f) { EXPECT_EQ(f.defined, 0); }

// Checks the report and the stored field together, because a refusal can come after some
// attributes are already written. The table has three kinds of case: accepted values, values
// refused before storing, and values stored and then refused, where only defined == 0 tells that
// the field is not usable.
TEST_F(SetFieldTest, KeywordsCodesAndStoredValues) {
  const keyword_case cases[] = {
      {"signed length with precision", BASE, "",
       [](const Field& f) {
         defined(f);
         // LEN=-8.2 is split into three attributes: the minus sign goes to is_signed, 8 to length
         // and the digit after the point to precision. The length itself therefore stays positive.
         EXPECT_EQ(f.length, 8);
         EXPECT_EQ(f.is_signed, 1);
         EXPECT_EQ(f.precision, 2);
         EXPECT_EQ(f.input_type, INPUT_NUM);
         // Rows and columns count from 1 in the request and from 0 in the field: ROW=5 is stored
         // as 4 and COL=20 as 19.
         EXPECT_EQ(f.row, 4);
         EXPECT_EQ(f.col, 19);
         // The decimal mark is held in zor::panel, not in the field, so a later definition can see
         // what this one left there.
         EXPECT_STREQ(zor::panel.decimal_style, ".");
       }},
      {"length without decimal mark", "FI=3,INPUT=NUM,LEN=8,ROW=5,COL=20", "",
       [](const Field& f) {
         defined(f);
         EXPECT_EQ(f.length, 8);
         EXPECT_EQ(f.is_signed, 0);
         // -1 means that LEN= had no decimal mark. It must stay distinct from 0, which the next
         // case gets from a mark with no digits behind it.
         EXPECT_EQ(f.precision, -1);
       }},
      {"a bare point is precision 0", "FI=3,INPUT=NUM,LEN=8.,ROW=5,COL=20", "",
       [](const Field& f) { EXPECT_EQ(f.precision, 0); }},
      {"LEN=40", "FI=3,INPUT=NUM,LEN=40,ROW=5,COL=20", "ZB FI=3", undefined},
      {"LEN=-40", "FI=3,INPUT=NUM,LEN=-40,ROW=5,COL=20", "ZB FI=3", undefined},
      {"LEN=0", "FI=3,INPUT=NUM,LEN=0,ROW=5,COL=20", "ZB FI=3", undefined},
      // 65544 is 8 in its low 16 bits: the whole number is tested.
      {"LEN beyond 16 bits", "FI=3,INPUT=NUM,LEN=65544,ROW=5,COL=20", "ZB FI=3", undefined},
      {"LEN= without a token", "FI=3,INPUT=NUM,ROW=5,COL=20,LEN=", "ZA FI=3", undefined},
      // An empty value takes the next keyword's name as its token.
      {"LEN= followed by a keyword", "FI=3,INPUT=NUM,LEN=,ROW=5,COL=20", "ZB FI=3", undefined},
      {"no LEN=", "FI=3,INPUT=NUM,ROW=5,COL=20", "Z9 FI=3", undefined},
      {"INPUT= in lower case", "FI=3,INPUT=num,LEN=8,ROW=5,COL=20", "",
       [](const Field& f) { EXPECT_EQ(f.input_type, INPUT_NUM); }},
      {"INPUT=date_euro", "FI=3,INPUT=date_euro,LEN=8,ROW=5,COL=20", "",
       [](const Field& f) { EXPECT_EQ(f.input_type, INPUT_DATE_EURO); }},
      {"INPUT=DATE is no word", "FI=3,INPUT=DATE,LEN=8,ROW=5,COL=20", "Z8 FI=3",
       [](const Field& f) { EXPECT_EQ(f.input_type, INPUT_TYPE_UNKNOWN); }},
      {"no INPUT=", "FI=3,LEN=8,ROW=5,COL=20", "Z6 FI=3", undefined},
      {"ROW=257", "FI=3,INPUT=AI,LEN=8,ROW=257,COL=20", "ZE FI=3", undefined},
      {"ROW beyond 16 bits", "FI=3,INPUT=AI,LEN=8,ROW=65537,COL=20", "ZE FI=3", undefined},
      {"last row", "FI=3,INPUT=AI,LEN=8,ROW=20,COL=20", "",
       [](const Field& f) { EXPECT_EQ(f.row, 19); }},
      {"no ROW= shows the request", "FI=3,INPUT=AI,LEN=8,COL=20", "ZC 13SET_FIE VAR=1", undefined},
      {"no COL= shows the request", "FI=3,INPUT=AI,LEN=8,ROW=2", "ZF 13SET_FIE VAR=1", undefined},
      {"COL=40", "FI=3,INPUT=AI,LEN=8,ROW=2,COL=40", "ZH FI=3", undefined},
      {"column 39 with length 39", "FI=3,INPUT=AI,LEN=39,ROW=2,COL=39", "",
       [](const Field& f) {
         defined(f);
         // COL=39 is the last column accepted and is stored as 38. The length is not measured
         // against the space left in the row: 39 characters are accepted from here.
         EXPECT_EQ(f.col, 38);
         EXPECT_EQ(f.length, 39);
       }},
      {"REQ=y", BASE + ",REQ=y", "ZS FI=3", undefined},
      {"REQ=YES", BASE + ",REQ=YES", "", [](const Field& f) { EXPECT_EQ(f.required, 1); }},
      {"REQ=N", BASE + ",REQ=N", "", [](const Field& f) { EXPECT_EQ(f.required, 0); }},
      {"EDIT= without a token", BASE + ",EDIT=", "ZV FI=3", undefined},
      {"EDIT=N", BASE + ",EDIT=N", "", [](const Field& f) { EXPECT_EQ(f.editable, 0); }},
      {"MANDI=Y", BASE + ",MANDI=Y", "",
       [](const Field& f) { EXPECT_EQ(f.data_id_mandatory, 1); }},
      {"MODE=X is stored, then refused", BASE + ",MODE=X", "ZQ FI=3",
       [](const Field& f) {
         undefined(f);
         EXPECT_EQ(f.mode, 'X');
       }},
      {"MODE=F", BASE + ",MODE=F", "", [](const Field& f) { EXPECT_EQ(f.mode, 'F'); }},
      {"RUV=20 is stored, then refused", BASE + ",RUV=20", "ZY FI=3",
       [](const Field& f) { EXPECT_EQ(f.result_var, 20); }},
      {"VERT=T375", BASE + ",VERT=T375", "ZJ FI=3", undefined},
      {"VERT=T37", BASE + ",VERT=T37", "",
       [](const Field& f) { EXPECT_STREQ(f.verify_prefix, "37"); }},
      // After T37: the empty prefix is written, not kept.
      {"VERT=T", BASE + ",VERT=T", "",
       [](const Field& f) {
         // The type is stored as T even though no prefix follows it, so an empty prefix is a valid
         // setting and not an error.
         EXPECT_EQ(f.verify_type, 'T');
         EXPECT_STREQ(f.verify_prefix, "");
       }},
      {"VERT=s", BASE + ",VERT=s", "ZO FI=3", undefined},
      {"VERT=N", BASE + ",VERT=N", "ZO FI=3", undefined},
      {"VERT=R,5", BASE + ",VERT=R,5", "ZM FI=3",
       [](const Field& f) { EXPECT_EQ(f.verify_from, 5); }},
      {"VERT=S,5,10000", BASE + ",VERT=S,5,10000", "ZN FI=3", undefined},
      {"VERT=F without record", BASE + ",VERT=F", "ZK FI=3", undefined},
      {"VERT=i", BASE + ",VERT=i", "",
       [](const Field& f) {
         // The case of the letter carries meaning: i is stored as written and clears
         // verify_mandatory, while the capital E in the next case leaves it at 1.
         EXPECT_EQ(f.verify_type, 'i');
         EXPECT_EQ(f.verify_mandatory, 0);
       }},
      {"VERT=E with VERF=", BASE + ",VERT=E,VERF=CUST", "",
       [](const Field& f) {
         EXPECT_EQ(f.verify_type, 'E');
         EXPECT_EQ(f.verify_mandatory, 1);
         EXPECT_STREQ(f.verify_file, "CUST");
       }},
      {"VERF= alone selects I", BASE + ",VERF=CUST", "",
       [](const Field& f) { EXPECT_EQ(f.verify_type, 'I'); }},
      {"VERF= of 9 characters", BASE + ",VERF=CUSTOMERS", "Zc FI=3", undefined},
      {"DI=ABCDE", BASE + ",DI=ABCDE", "Zi FI=3", undefined},
      {"DI= before KEEPDI=", BASE + ",DI=AB,KEEPDI=Y", "",
       [](const Field& f) {
         // The first DI= in the text counts. Here that is the keyword itself, giving AB; with
         // KEEPDI=Y in front, as in the next case, the match falls inside that word and gives Y.
         EXPECT_STREQ(f.data_id, "AB");
         EXPECT_EQ(f.keep_data_id, 1);
       }},
      {"DI= found at the end of KEEPDI=", BASE + ",KEEPDI=Y,DI=AB", "",
       [](const Field& f) { EXPECT_STREQ(f.data_id, "Y"); }},
      {"MANDI= alone gives a data identifier", BASE + ",MANDI=N", "",
       [](const Field& f) { EXPECT_STREQ(f.data_id, "N"); }},
      {"help range", BASE + ",HELP=104,101", "",
       [](const Field& f) {
         // The two numbers are stored in the order given. A start above the end, 104 to 101, is
         // neither refused nor swapped.
         EXPECT_EQ(f.help_start, 104);
         EXPECT_EQ(f.help_end, 101);
       }},
      {"help range without its end", BASE + ",HELP=101", "Zf FI=3",
       [](const Field& f) { EXPECT_EQ(f.help_start, 101); }},
      {"help range from 0", BASE + ",HELP=0,5", "Ze FI=3", undefined},
      {"screen end 10000", BASE + ",SCRN=1,10000", "Zp FI=3",
       [](const Field& f) { EXPECT_EQ(f.screen_end, 10000); }},
      // Last, after the cases above have changed each of these attributes.
      {"defaults of a new definition", BASE, "",
       [](const Field& f) {
         EXPECT_EQ(f.required, 1);
         EXPECT_EQ(f.mode, 'V');
         EXPECT_EQ(f.result_var, 1);
         EXPECT_EQ(f.editable, 1);
         // N is what a field holds when neither VERT= nor VERF= is given. It cannot be requested:
         // VERT=N is refused with ZO above.
         EXPECT_EQ(f.verify_type, 'N');
         EXPECT_EQ(f.verify_mandatory, 1);
         EXPECT_STREQ(f.verify_file, "");
         EXPECT_EQ(f.keep_data_id, 0);
         EXPECT_EQ(f.data_id_mandatory, 0);
         EXPECT_STREQ(f.data_id, "");
         // 0 can only mean that no help range was given, since HELP=0,5 is refused with Ze.
         EXPECT_EQ(f.help_start, 0);
         EXPECT_EQ(f.help_end, 0);
       }},
      {"fi= is not FI=", "fi=3,INPUT=AI,LEN=8,ROW=2,COL=2", "Z3 13SET_FIE VAR=1", nullptr},
      {"FI= without a token", "INPUT=AI,FI=", "Z4 13SET_FIE VAR=1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reports above show that the text travels as SET_FIE VAR=1, a request of 13 characters.
    // The definition must run before the check, which reads the field as this request left it.
    EXPECT_EQ(define(c.parameters), c.report);
    if (c.check) c.check(field_no(3));
  }
}

// A number outside the table must be refused before anything is reset. This differs from a refusal
// at a later keyword, which leaves the field undefined and partly rewritten.
TEST_F(SetFieldTest, RefusedFieldNumberChangesNothing) {
  ASSERT_EQ(define(BASE), "");
  // Copied after a successful definition, so the comparison also covers a field that holds real
  // values.
  zor::field_table before = zor::panel;
  for (const char* number : {"21", "0", "70000"}) {
    SCOPED_TRACE(number);
    // Numbers are held at the 16-bit limits, so 70000 is reported as 32767; 21 and 0 are reported
    // as written.
    std::string expected = std::string("Z5 FI=") + (std::strcmp(number, "70000") == 0 ? "32767" : number);
    EXPECT_EQ(define(std::string("FI=") + number + ",INPUT=AI,LEN=8,ROW=2,COL=2"), expected);
    EXPECT_EQ(std::memcmp(&before, &zor::panel, sizeof before), 0);
  }
}

// The value takes 40 characters at most. Variable 2 holds exactly 40 and variable 3 holds 41, one
// on each side of the limit.
TEST_F(SetFieldTest, PrefillFromHostVariable) {
  const std::string forty(40, 'v');
  host.set_variable(2, forty);
  host.set_variable(3, forty + "w");
  ASSERT_EQ(define(BASE + ",PUV=2"), "");
  EXPECT_STREQ(field_no(3).value, forty.c_str());
  EXPECT_EQ(field_no(3).prefilled, 1);

  // Longer than the value holds: refused, nothing copied.
  EXPECT_EQ(define(BASE + ",PUV=3"), "Za FI=3");
  // The 40 characters copied by the definition before are gone too: the refused request had
  // already reset the value, so no old text remains in the field.
  EXPECT_STREQ(field_no(3).value, "");
  EXPECT_EQ(field_no(3).prefilled, 0);

  // PUV=100 shares the code Za with the text that is too long, while a PUV= without a token has
  // its own code, ZZ.
  EXPECT_EQ(define(BASE + ",PUV=100"), "Za FI=3");
  EXPECT_EQ(define(BASE + ",PUV="), "ZZ FI=3");
}

// The first request fills attributes that the second does not name. Whatever survives is not
// covered by the defaults, so a caller that wants it changed must name it again.
TEST_F(SetFieldTest, RedefinitionKeepsWhatDefaultsDoNotReset) {
  host.set_variable(2, "OLD");
  ASSERT_EQ(define("FI=5,INPUT=AI,LEN=4,ROW=1,COL=1,SCRN=10,12,VERT=R,3,77,PUV=2"), "");
  ASSERT_EQ(define("FI=5,INPUT=AI,LEN=4,ROW=1,COL=1,VERT=F,12"), "");
  // A reference into the live table, not a copy: the checks after the later requests read the new
  // state through it.
  const Field& f = field_no(5);
  EXPECT_EQ(f.screen_start, 10);
  EXPECT_EQ(f.screen_end, 12);
  // VERT=F,12 has one number, so it replaces only the lower value, 3 by 12, and the 77 from
  // VERT=R,3,77 stays in verify_to.
  EXPECT_EQ(f.verify_from, 12);
  EXPECT_EQ(f.verify_to, 77);
  EXPECT_STREQ(f.value, "");

  // A redefinition that fails at ROW= leaves the field undefined, with the
  // type and length of the failed request.
  ASSERT_EQ(define("FI=5,INPUT=PASSWORD,LEN=6,ROW=2,COL=2,PUV=2"), "");
  // The value has to be filled here, or the empty value after the failing request would prove
  // nothing.
  EXPECT_STREQ(f.value, "OLD");
  EXPECT_EQ(define("FI=5,INPUT=ALPHA,LEN=7,ROW=99,COL=2"), "ZE FI=5");
  EXPECT_EQ(f.defined, 0);
  EXPECT_STREQ(f.value, "");
  EXPECT_EQ(f.input_type, INPUT_ALPHA);
  EXPECT_EQ(f.length, 7);
  // Field 5 has index 4. It stays the current field although its definition failed.
  EXPECT_EQ(zor::panel.current_field, 4);
}

// Each source defines a different field, variable 1 field 1, record 11 field 2 and record 14 field
// 5, so the field found defined tells which text was read.
TEST_F(SetFieldTest, ParameterSource) {
  // Records 14 and 15 hold texts of 129 and 130 characters from the fourth
  // on: the work buffer takes the first whole and refuses the second.
  const std::string filler(129 - std::string(" FI=5,INPUT=AI,LEN=5,ROW=1,COL=1").size(), ' ');
  // Record 12 is left out so that HELP=12 finds nothing. Record 13 has 136 characters after its
  // digits; its DI= is too long as well, but the Zs report shows that the size is tested before
  // the keywords are read.
  write_file("HELP.VAL", {"0011 FI=2,INPUT=AI,LEN=5,ROW=1,COL=1",
                          "0013 FI=4,INPUT=AI,LEN=5,ROW=1,COL=1,DI=" + std::string(100, 'X'),
                          "0014 FI=5,INPUT=AI,LEN=5," + filler + "ROW=1,COL=1",
                          "0015 FI=6,INPUT=AI,LEN=5, " + filler + "ROW=1,COL=1"});
  host.set_variable(1, "FI=1,INPUT=AI,LEN=3,ROW=1,COL=1");
  struct source_case {
    const char* request;
    std::string report;
    int defined_field;  // 0: none
  };
  // Reports count the whole request but may show less of it: SET_FIE HELP=10000 has 18 characters,
  // and the text is cut after HELP=100. HELP= is read as a number, so 0011 finds the same record
  // as 11.
  const source_case cases[] = {
      {"SET_FIE HELP=11", "", 2},
      {"SET_FIE HELP=11 VAR=1", "", 1},  // VAR= wins
      {"SET_FIE HELP=0", "Z2 14SET_FIE HELP=0", 0},
      {"SET_FIE HELP=10000", "Z2 18SET_FIE HELP=100", 0},
      {"SET_FIE HELP=", "Z2 13SET_FIE HELP=", 0},
      {"SET_FIE HELP=12", "Zj REC=12", 0},
      {"SET_FIE HELP=0011", "", 2},
      // Longer than the work buffer: refused instead of cut.
      {"SET_FIE HELP=13", "Zs REC=13", 0},
      {"SET_FIE HELP=14", "", 5},
      {"SET_FIE HELP=15", "Zs REC=15", 0},
      {"SET_FIE VAR=", "Z2 12SET_FIE VAR=", 0},
      {"SET_FIE VAR=100", "Z2 15SET_FIE VAR=100", 0},
      {"SET_FIE FI=1", "Z1 12SET_FIE FI=1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // Without this, fields defined by earlier cases would still count in the loop below.
    zor_entry(ZOR_REQUEST_COMMAND, block_for("CLEAR_P").c_str());
    EXPECT_EQ(send(c.request), c.report);
    // Goes over the whole table, so a definition that landed in a wrong field fails as well; with
    // defined_field 0 no field may be defined.
    for (int n = 1; n <= FIELD_COUNT; ++n) EXPECT_EQ(field_no(n).defined, n == c.defined_field) << n;
  }
}

// The request length bounds what is read: parameters beyond it are not seen.
TEST_F(SetFieldTest, RequestLengthBoundsTheRequest) {
  host.set_variable(1, "FI=1,INPUT=AI,LEN=3,ROW=1,COL=1");
  // Ten characters end at SET_FIE VA, so VAR= is not recognised and the answer is Z1, as for a
  // request that names no source. The report still shows the text beyond the ten.
  EXPECT_EQ(send_raw("10SET_FIE VAR=1"), "Z1 10SET_FIE VAR=1");
  // Variable 1 holds a complete definition, so reading past the length would have defined field 1.
  EXPECT_EQ(field_no(1).defined, 0);
}

}  // namespace
}  // namespace zor::test
