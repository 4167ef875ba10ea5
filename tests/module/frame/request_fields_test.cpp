/*
 * Checks the readers that pull characters, numbers and text fields out of a zero-terminated
 * request block by position and count. Most cases run on blocks allocated at their exact size, and
 * the copy target is prefilled, so a read beyond the zero or a write beyond the capacity can show
 * up as well as a wrong result. Positions count from 0, and anything past the end of the block
 * reads as empty or 0 rather than as an error.
 */
#include "frame/request_fields.h"
#include "support/named_case.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace zor::test {
namespace {

// A block in a heap array of exactly its size, so that a read past its zero
// is caught by the address sanitizer.
std::unique_ptr<char[]> exact(const std::string& text) {
  // The extra byte holds the terminating zero, the last one a reader may touch.
  auto block = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(block.get(), text.c_str(), text.size() + 1);
  return block;
}

struct number_case {
  const char* name;
  std::string text;
  int32_t value;
};

void PrintTo(const number_case& c, std::ostream* os) { *os << c.name; }

class NumberRule : public ::testing::TestWithParam<number_case> {};

TEST_P(NumberRule, BlanksSignDigits) {
  const auto text = exact(GetParam().text);
  EXPECT_EQ(parse_number(text.get()), GetParam().value);
}

// Only blanks and tabs are skipped, and only before the sign; a text without digits at that point
// gives 0. Values outside 32 bits stop at the nearest limit: 2147483648 yields 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberRule,
    ::testing::Values(number_case{"Digits", "42", 42},
                      number_case{"BlanksAndTabsFirst", "  \t 7", 7},
                      number_case{"MinusThenOther", "-15x", -15},
                      number_case{"Plus", "+8", 8},
                      number_case{"LeadingZeros", "007", 7},
                      number_case{"StopsAtABlank", "12 34", 12},
                      number_case{"Empty", "", 0},
                      number_case{"BlanksOnly", "   ", 0},
                      number_case{"SignOnly", "-", 0},
                      number_case{"BlankAfterSign", "- 5", 0},
                      number_case{"TwoSigns", "+-5", 0},
                      number_case{"LetterFirst", "x9", 0},
                      number_case{"NewlineIsNotSkipped", "\n5", 0},
                      number_case{"Largest", "2147483647", INT32_MAX},
                      number_case{"Smallest", "-2147483648", INT32_MIN},
                      number_case{"OneAboveTheLargest", "2147483648", INT32_MAX},
                      number_case{"LongDigitRun", "99999999999999999999999999", INT32_MAX},
                      number_case{"LongNegativeRun", "-99999999999999999999999999", INT32_MIN}),
    named_case{});

TEST(RequestFields, FieldNumberReadsOnlyItsColumns) {
  const auto block = exact("32DICOUNT S  12345 -7");
  // Columns 13 to 15 hold 123; the 45 that follows must not be taken in, although nothing
  // separates it.
  EXPECT_EQ(field_number(block.get(), 13, 3), 123);
  EXPECT_EQ(field_number(block.get(), 12, 4), 123);  // leading blank in the window
  // The window is " -7": a blank, the sign and one digit.
  EXPECT_EQ(field_number(block.get(), 18, 3), -7);
  EXPECT_EQ(field_number(block.get(), 20, 9), 7);    // the field runs past the end
  EXPECT_EQ(field_number(block.get(), 40, 2), 0);    // wholly beyond the end
  EXPECT_EQ(field_number(block.get(), 12, 0), 0);
}

TEST(RequestFields, CharAtStopsAtTheZero) {
  const auto block = exact("06ABCD");
  EXPECT_EQ(char_at(block.get(), 0), '0');
  EXPECT_EQ(char_at(block.get(), 5), 'D');
  EXPECT_EQ(char_at(block.get(), 6), 0);
  // The block is 7 bytes long, so position 1000 must be answered by stopping at the zero, not by
  // indexing.
  EXPECT_EQ(char_at(block.get(), 1000), 0);
  EXPECT_EQ(char_at(nullptr, 3), 0);
}

struct copy_case {
  const char* name;
  std::string block;
  // The capacity counts the terminating zero, so at most capacity - 1 characters are copied.
  std::size_t position, count, capacity;
  std::string copied;
};

void PrintTo(const copy_case& c, std::ostream* os) { *os << c.name; }

class CopyField : public ::testing::TestWithParam<copy_case> {};

TEST_P(CopyField, IsBoundedByTheBlockAndTheBuffer) {
  const copy_case& c = GetParam();
  const auto block = exact(c.block);
  char out[16];
  // The filler leaves no zero in the buffer, so the string read back ends only where copy_field
  // put one.
  std::memset(out, '#', sizeof out);
  copy_field(block.get(), c.position, c.count, out, c.capacity);
  EXPECT_EQ(std::string(out), c.copied);
  // Nothing written past the capacity.
  for (std::size_t i = c.capacity; i < sizeof out; ++i) EXPECT_EQ(out[i], '#') << i;
}

// The copy ends at the count, the block's zero or the buffer's room, whichever comes first: 20
// characters asked for with capacity 5 yield "0123" and a zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyField,
    ::testing::Values(copy_case{"WholeField", "13DICOUNT I", 2, 7, 8, "DICOUNT"},
                      copy_case{"BlockEndsFirst", "06DICOU", 2, 7, 8, "DICOU"},
                      copy_case{"StartsPastTheEnd", "06DICOU", 9, 7, 8, ""},
                      copy_case{"BufferEndsFirst", "0123456789ABCDEF", 0, 20, 5, "0123"},
                      copy_case{"Middle", "0123456789", 3, 2, 8, "34"},
                      copy_case{"NoCharacters", "0123456789", 3, 0, 8, ""}),
    named_case{});

TEST(RequestFields, CopyIntoNoRoomWritesNothing) {
  char out = '#';
  // Capacity 0 leaves no room even for the zero; an unsigned capacity - 1 would wrap to a huge
  // limit here.
  copy_field("abc", 0, 3, &out, 0);
  EXPECT_EQ(out, '#');
}

TEST(RequestFields, UpperCaseFoldsOnlyTheLettersAToZ) {
  EXPECT_EQ(upper_ascii('a'), 'A');
  EXPECT_EQ(upper_ascii('z'), 'Z');
  EXPECT_EQ(upper_ascii('Q'), 'Q');
  EXPECT_EQ(upper_ascii('_'), '_');
  EXPECT_EQ(upper_ascii('`'), '`');   // one below 'a'
  EXPECT_EQ(upper_ascii('{'), '{');   // one above 'z'
  // A byte above 127 is negative where char is signed; it has to come back unchanged.
  EXPECT_EQ(upper_ascii('\xE1'), '\xE1');
}

}  // namespace
}  // namespace zor::test
