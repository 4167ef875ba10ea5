// The record index behind VerifyValue: every record is found, and only whole
// records; images of any size, with empty and repeated records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "record_cutter.h"
#include "record_index.h"

namespace zor::test {
namespace {

using zor::host::record_index;
using zor::host::records_of;

TEST(RecordIndex, FindsWholeRecordsOnly) {
  const std::vector<char> image = records_of("B200\n\nA100\nB200\nB2000\nC\n");
  record_index index;
  EXPECT_FALSE(index.built());
  index.build(image);
  ASSERT_TRUE(index.built());
  struct { const char* value; bool present; } cases[] = {
      {"A100", true}, {"B200", true}, {"B2000", true}, {"C", true},
      {"", true},                        // the empty line is a record
      {"B20", false}, {"A1000", false},  // a prefix, a longer text
      {"a100", false}, {"D", false},
      {"C\nA", false},                   // never across a record's end
  };
  // The scan that answers until a table is built gives the same answers.
  for (const auto& c : cases) {
    EXPECT_EQ(index.contains(c.value), c.present) << c.value;
    EXPECT_EQ(zor::host::image_holds(image, c.value), c.present) << c.value;
  }
}

// Built on a thread of its own, the index answers at once (by scanning)
// and the same once its table is done; a clear stops a build under way.
TEST(RecordIndex, BuiltInTheBackground) {
  std::string contents;
  for (int n = 0; n < 300000; ++n) contents += 'Q' + std::to_string(n) + '\n';
  const std::vector<char> image = records_of(contents);
  record_index index;
  for (int round = 0; round < 3; ++round) {
    index.build_in_background(image);
    ASSERT_TRUE(index.built());
    for (int n = 299990; n < 300010; ++n)
      EXPECT_EQ(index.contains('Q' + std::to_string(n)), n < 300000) << n;
  }
  index.clear();
  EXPECT_FALSE(index.contains("Q1"));
}

TEST(RecordIndex, AnEmptyImageHoldsNothing) {
  record_index index;
  index.build(records_of(""));
  EXPECT_FALSE(index.contains(""));
  EXPECT_FALSE(index.contains("x"));
  index.clear();
  EXPECT_FALSE(index.built());
  EXPECT_FALSE(index.contains("x"));
}

// Enough records that probes collide and wrap past the table's end; the
// absent texts are each one character away from a present one.
TEST(RecordIndex, ManyRecordsOfSimilarTexts) {
  std::string contents;
  for (int n = 0; n < 20000; ++n) contents += 'P' + std::to_string(n * 3) + '\n';
  const std::vector<char> image = records_of(contents);
  record_index index;
  index.build(image);
  int wrong = 0;
  for (int n = 0; n < 60000; ++n) {
    const bool present = index.contains('P' + std::to_string(n));
    if (present != (n % 3 == 0)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

// The files of every size around each power of two: a table that fills up
// at one of them would leave a probe for an absent value no empty slot to
// end at, and the lookup would never return. An alarm turns such a lookup
// into a failure naming the size instead of a hung test.
std::string size_under_test;
extern "C" void lookup_did_not_end(int) {
  const char text[] = "a lookup did not end in a file of this many records: ";
  [[maybe_unused]] auto written = ::write(2, text, sizeof text - 1);
  written = ::write(2, size_under_test.data(), size_under_test.size());
  ::_exit(1);
}

TEST(RecordIndex, EverySizeAroundEachPowerOfTwo) {
  std::signal(SIGALRM, lookup_did_not_end);
  for (std::size_t power = 1; power <= (std::size_t(1) << 16); power *= 2) {
    for (std::size_t records : {power - 1, power, power + 1}) {
      std::string contents;
      for (std::size_t n = 0; n < records; ++n) contents += 'V' + std::to_string(n) + '\n';
      const std::vector<char> image = records_of(contents);
      record_index index;
      index.build(image);
      size_under_test = std::to_string(records) + '\n';
      ::alarm(5);
      if (records > 0) {
        EXPECT_TRUE(index.contains("V0")) << records;
        EXPECT_TRUE(index.contains('V' + std::to_string(records - 1))) << records;
        EXPECT_TRUE(index.contains('V' + std::to_string(records / 2))) << records;
      }
      for (std::string absent : {'V' + std::to_string(records), std::string("W0"), std::string("")})
        EXPECT_FALSE(index.contains(absent)) << records << ' ' << absent;
      ::alarm(0);
    }
  }
  std::signal(SIGALRM, SIG_DFL);
}

}  // namespace
}  // namespace zor::test
