// The key map box: the panel screen's size exactly, every binding in it,
// and the status wrapped inside its edge.
#include "key_map_box.h"

#include <gtest/gtest.h>

#include "key_bindings.h"

namespace zor::zorhost {
namespace {

TEST(KeyMapBox, FillsThePanelScreenWithEveryBinding) {
  const auto rows = key_map_box(" panelmod | 10:00:00");
  ASSERT_EQ(rows.size(), 25u);
  for (const auto& r : rows) EXPECT_EQ(r.size(), 40u) << r;
  // The edge is 1 + 38 + 1 = 40 characters, the full width of a row.
  EXPECT_EQ(rows.front(), "+" + std::string(38, '-') + "+");
  EXPECT_EQ(rows.back(), rows.front());
  // The rows are joined with line breaks, so a label or meaning split over two rows is not found:
  // each has to stand whole in one row.
  std::string all;
  for (const auto& r : rows) all += r + "\n";
  for (const auto& b : key_bindings()) {
    EXPECT_NE(all.find(std::string(key_label(b.keys[0]))), std::string::npos) << b.meaning;
    EXPECT_NE(all.find(b.meaning), std::string::npos) << b.meaning;
  }
  EXPECT_NE(all.find("| panelmod | 10:00:00 "), std::string::npos) << all;
}

TEST(KeyMapBox, StatusWrapsOntoTwoLinesAndNoMore) {
  // 36 + 36 characters fill both status lines, since a row of 40 loses two at each side to the
  // edge and a blank; the seven characters left over must be dropped.
  const std::string words = std::string(36, 'a') + std::string(36, 'b') + "cut off";
  const auto rows = key_map_box(words);
  std::string all;
  for (const auto& r : rows) all += r + "\n";
  EXPECT_NE(all.find("| " + std::string(36, 'a') + " |\n| " + std::string(36, 'b') + " |\n"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("cut off"), std::string::npos) << all;
}

}  // namespace
}  // namespace zor::zorhost
