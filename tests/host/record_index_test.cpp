// The record index behind VerifyValue: every record is found, and only whole
// records; images of any size, with empty and repeated records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_cache.h"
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
  for (const auto& c : cases) EXPECT_EQ(index.contains(c.value), c.present) << c.value;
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

}  // namespace
}  // namespace zor::test
