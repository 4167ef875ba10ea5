// The GS1 checks: check digits of GTINs, SSCCs and GLNs, dates YYMMDD with
// day 00 and the sliding century, and VerifyValue answering for them.
#include "gs1_checks.h"

#include "host/service_call.h"

namespace zor::test {
namespace {

using host::gs1_check_digit_right;
using host::gs1_date;
using host::gs1_year;

TEST(Gs1Checks, CheckDigit) {
  struct {
    const char* digits;
    bool right;
  } cases[] = {
      {"09501101530003", true},       // GTIN-14
      {"09501101530004", false},      // the last digit one off
      {"59501101530003", false},      // a weight-3 digit changed
      {"09501101530103", false},      // a weight-1 digit changed
      {"90501101530003", false},      // two digits swapped
      {"4006381333931", true},        // GTIN-13
      {"5401234500000", true},        // a GLN, as (414) carries it
      {"036000291452", true},         // GTIN-12
      {"96385074", true},             // GTIN-8
      {"340123450000000017", true},   // SSCC
      {"340123450000000018", false},
      {"00", true},
      {"0", false},                   // nothing for the digit to check
      {"", false},
      {"0950110153000A", false},
      {"09501101530003 ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(gs1_check_digit_right(c.digits), c.right) << c.digits;
}

// The century: up to 49 years ahead of this year, else up to 50 back.
TEST(Gs1Checks, SlidingCentury) {
  struct {
    int yy, this_year, year;
  } cases[] = {
      {26, 2026, 2026}, {75, 2026, 2075}, {76, 2026, 2076}, {77, 2026, 1977}, {99, 2026, 1999},
      {0, 2026, 2000},  {30, 2080, 2130}, {31, 2080, 2031}, {99, 2000, 1999}, {49, 2000, 2049},
      {50, 2000, 2050}, {51, 2000, 1951},
  };
  for (const auto& c : cases) EXPECT_EQ(gs1_year(c.yy, c.this_year), c.year) << c.yy << " in " << c.this_year;
}

TEST(Gs1Checks, Dates) {
  struct {
    const char* yymmdd;
    int this_year;
    const char* day;  // "" refused
  } cases[] = {
      {"250630", 2026, "2025-06-30"},
      {"250600", 2026, "2025-06-30"},  // day 00: the month's last day
      {"240200", 2026, "2024-02-29"},
      {"250200", 2026, "2025-02-28"},
      {"240229", 2026, "2024-02-29"},
      {"250229", 2026, ""},
      {"000229", 2026, "2000-02-29"},
      {"000229", 2060, ""},  // 00 is 2100 from 2050 on, a common year
      {"250431", 2026, ""},
      {"251301", 2026, ""},
      {"250001", 2026, ""},
      {"251232", 2026, ""},
      {"25063", 2026, ""},
      {"2506301", 2026, ""},
      {"25O630", 2026, ""},
  };
  for (const auto& c : cases) {
    const auto d = gs1_date(c.yymmdd, c.this_year);
    char shown[16] = "";
    if (d) std::snprintf(shown, sizeof shown, "%04d-%02d-%02d", d->year, d->month, d->day);
    EXPECT_STREQ(shown, c.day) << c.yymmdd << " in " << c.this_year;
  }
}

class Gs1VerifyTest : public HostTest {
 protected:
  uint16_t verify(const char* file, char kind, const char* value) {
    return serve(host, ZOR_VERIFY_VALUE, {a(file), b(uint8_t(kind)), a(value)});
  }
};

// The names a help file gives VERF=, answered without a file of that name.
TEST_F(Gs1VerifyTest, AnsweredForTheirNames) {
  EXPECT_EQ(verify("GS1CHECK.VAL", '3', "09501101530003"), ZOR_VERIFY_VALID);
  EXPECT_EQ(verify("GS1CHECK.VAL", '3', "09501101530004"), ZOR_VERIFY_NOT_VALID);
  EXPECT_EQ(verify("GS1CHECK.VAL", '2', "09501101530003"), ZOR_VERIFY_NOT_VALID);
  EXPECT_EQ(verify("GS1CHECK.VAL", '2', "09501101530004"), ZOR_VERIFY_VALID);
  ASSERT_TRUE(host.set_time(2026, 12, 31, 12, 0, 0));
  EXPECT_EQ(verify("GS1DATE.VAL", '3', "240229"), ZOR_VERIFY_VALID);
  EXPECT_EQ(verify("GS1DATE.VAL", '3', "250229"), ZOR_VERIFY_NOT_VALID);
  EXPECT_EQ(verify("GS1DATE.VAL", '2', "250229"), ZOR_VERIFY_VALID);
  // The century follows the host's clock: 00 is 2000 until 2049, then 2100.
  ASSERT_TRUE(host.set_time(2049, 12, 31, 0, 0, 0));
  EXPECT_EQ(verify("GS1DATE.VAL", '3', "000229"), ZOR_VERIFY_VALID);
  ASSERT_TRUE(host.set_time(2050, 1, 1, 0, 0, 0));
  EXPECT_EQ(verify("GS1DATE.VAL", '3', "000229"), ZOR_VERIFY_NOT_VALID);
}

// Given back to the file lookup, the name reads its file like any other.
TEST_F(Gs1VerifyTest, GivenBackToTheFile) {
  write_bytes("GS1CHECK.VAL", "12345\n");
  host.set_verifier("GS1CHECK.VAL", nullptr, host::Host::verify_source::check);
  EXPECT_EQ(verify("GS1CHECK.VAL", '3', "12345"), ZOR_VERIFY_VALID);
  EXPECT_EQ(verify("GS1CHECK.VAL", '3', "09501101530003"), ZOR_VERIFY_NOT_VALID);
}

}  // namespace
}  // namespace zor::test
