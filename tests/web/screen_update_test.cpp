// The browser terminal's screen updates: what a page that applies them holds
// is the host's screen, after any sequence of writes; an update carries only
// the changed cells (with short gaps), and nothing when nothing changed.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host.h"
#include "serve_screen_update.h"
#include "zor/module.h"

namespace zor::zorhost {
namespace {

void write(host::Host& h, int row, int col, const std::string& text, uint8_t attribute = 0) {
  uint16_t status = 0;
  zor_frame f{};
  f.arg[0].addr = const_cast<char*>(text.data());
  f.arg[1].word = static_cast<uint16_t>(text.size());
  f.arg[2].byte = static_cast<uint8_t>(row);
  f.arg[3].byte = static_cast<uint8_t>(col);
  f.arg[4].byte = attribute;
  f.arg[5].addr = &status;
  f.arg[6].byte = 0;
  host::Host::service(&h, ZOR_WRITE_TEXT_ATTR, &f);
}

void set_cursor(host::Host& h, int row, int col) {
  zor_frame f{};
  f.arg[0].byte = static_cast<uint8_t>(row);
  f.arg[1].byte = static_cast<uint8_t>(col);
  host::Host::service(&h, ZOR_SET_CURSOR, &f);
}

struct run {
  int row, col, attribute;
  std::string text;
  bool operator==(const run&) const = default;
};

// The page's side: the runs of an update, checked to fill it exactly.
struct decoded {
  uint8_t flags = 0;
  int cursor_row = 0, cursor_col = 0, cursor_shape = 0;
  std::vector<run> runs;
};

decoded decode(const std::string& update) {
  decoded d;
  EXPECT_GE(update.size(), 4u);
  if (update.size() < 4) return d;
  d.flags = static_cast<uint8_t>(update[0]);
  d.cursor_row = update[1];
  d.cursor_col = update[2];
  d.cursor_shape = update[3];
  std::size_t i = 4;
  while (i < update.size()) {
    EXPECT_LE(i + 4, update.size()) << "a run header cut short";
    if (i + 4 > update.size()) break;
    run r{update[i], update[i + 1], update[i + 2], ""};
    std::size_t n = static_cast<unsigned char>(update[i + 3]);
    i += 4;
    EXPECT_LE(i + n, update.size()) << "a run's cells cut short";
    EXPECT_LE(static_cast<std::size_t>(r.col) + n, static_cast<std::size_t>(host::SCREEN_COLS));
    r.text = update.substr(i, n);
    i += n;
    d.runs.push_back(r);
  }
  return d;
}

struct page_model {
  host::cell cells[host::SCREEN_ROWS][host::SCREEN_COLS];
  void apply(const decoded& d) {
    for (const run& r : d.runs) {
      for (std::size_t k = 0; k < r.text.size(); ++k) {
        host::cell& c = cells[r.row][static_cast<std::size_t>(r.col) + k];
        c.character = r.text[k];
        c.attribute = static_cast<uint8_t>(r.attribute);
      }
    }
  }
  bool same_as(const host::Host& h) const {
    for (int r = 0; r < host::SCREEN_ROWS; ++r) {
      for (int c = 0; c < host::SCREEN_COLS; ++c) {
        if (cells[r][c].character != h.at(r, c).character ||
            cells[r][c].attribute != h.at(r, c).attribute) {
          return false;
        }
      }
    }
    return true;
  }
};

TEST(ScreenUpdate, FirstUpdateHoldsEveryCellAndLaterOnesOnlyChanges) {
  host::Host h;
  write(h, 0, 0, "GOODS RECEIVING", 1);
  page_picture shown;
  decoded first = decode(screen_update(h, shown, false));
  // Row 0: the emphasised title, then the rest of the row; then 24 rows.
  ASSERT_EQ(first.runs.size(), 26u);
  EXPECT_EQ(first.runs[0], (run{0, 0, 1, "GOODS RECEIVING"}));
  EXPECT_EQ(first.runs[1], (run{0, 15, 0, std::string(25, ' ')}));
  std::size_t cells = 0;
  for (const run& r : first.runs) cells += r.text.size();
  EXPECT_EQ(cells, 1000u);

  EXPECT_EQ(screen_update(h, shown, false), "") << "nothing changed";

  write(h, 3, 15, "4");
  decoded one = decode(screen_update(h, shown, false));
  ASSERT_EQ(one.runs.size(), 1u);
  EXPECT_EQ(one.runs[0], (run{3, 15, 0, "4"}));

  // Writing what a cell already holds is no change.
  write(h, 3, 15, "4");
  EXPECT_EQ(screen_update(h, shown, false), "");
}

// Unchanged cells between two changes ride along while they are shorter
// than a new run's header; a different attribute always starts a new run.
TEST(ScreenUpdate, GapsJoinRunsOnlyWhileCheaper) {
  struct gap_case {
    const char* what;
    int second_col;        // the second change, the first is at column 10
    uint8_t gap_attribute; // of the cells between them
    std::vector<run> runs;
  };
  const gap_case cases[] = {
      {"adjacent", 11, 0, {{5, 10, 0, "XY"}}},
      {"a gap of three rides along", 14, 0, {{5, 10, 0, "X   Y"}}},
      {"a gap of four starts a new run", 15, 0, {{5, 10, 0, "X"}, {5, 15, 0, "Y"}}},
      {"a gap of another attribute", 12, 1, {{5, 10, 0, "X"}, {5, 12, 0, "Y"}}},
  };
  for (const auto& c : cases) {
    host::Host h;
    if (c.gap_attribute) write(h, 5, 11, std::string(static_cast<std::size_t>(c.second_col - 11), ' '), c.gap_attribute);
    page_picture shown;
    screen_update(h, shown, false);
    write(h, 5, 10, "X");
    write(h, 5, c.second_col, "Y");
    EXPECT_EQ(decode(screen_update(h, shown, false)).runs, c.runs) << c.what;
  }
}

TEST(ScreenUpdate, CursorAndSignalAloneAreUpdatesWithoutCells) {
  host::Host h;
  page_picture shown;
  screen_update(h, shown, false);
  set_cursor(h, 7, 15);
  std::string moved = screen_update(h, shown, false);
  ASSERT_EQ(moved.size(), 4u);
  decoded d = decode(moved);
  EXPECT_EQ(d.flags, 0);
  EXPECT_EQ(d.cursor_row, 7);
  EXPECT_EQ(d.cursor_col, 15);
  EXPECT_EQ(d.cursor_shape, h.cursor_shape());

  zor_frame f{};
  f.arg[0].byte = 0;
  host::Host::service(&h, ZOR_SET_CURSOR_SHAPE, &f);
  EXPECT_EQ(decode(screen_update(h, shown, false)).cursor_shape, 0);

  decoded signal = decode(screen_update(h, shown, true));
  EXPECT_EQ(signal.flags, UPDATE_SIGNAL);
  EXPECT_TRUE(signal.runs.empty());
}

// Any sequence of writes, applied by the page update by update, leaves the
// page with the host's screen; an update the channel had no room for is
// sent again with the next (the picture passed is a copy).
TEST(ScreenUpdate, PageFollowsAnySequenceOfWrites) {
  std::mt19937 random(7);
  host::Host h;
  page_picture shown;
  page_model page{};
  for (int step = 0; step < 400; ++step) {
    const int writes = static_cast<int>(random() % 4);
    for (int w = 0; w < writes; ++w) {
      std::string text(random() % 12 + 1, ' ');
      for (char& ch : text) ch = static_cast<char>('A' + random() % 26);
      write(h, static_cast<int>(random() % 25), static_cast<int>(random() % 40), text,
            static_cast<uint8_t>(random() % 3));
    }
    page_picture attempt = shown;
    std::string update = screen_update(h, attempt, false);
    if (random() % 5 == 0) continue;  // not sent: the page keeps its picture
    shown = attempt;
    if (!update.empty()) page.apply(decode(update));
    ASSERT_TRUE(page.same_as(h)) << "after step " << step;
  }
}

}  // namespace
}  // namespace zor::zorhost
