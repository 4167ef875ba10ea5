// Screen helpers for the frame tests: a screen painted with a distinct
// pattern, whole-screen snapshots to compare, and the rows as they stood after
// each WriteText while a request ran.
#pragma once

#include <string>
#include <vector>

#include "frame/host_services.h"
#include "host.h"

namespace zor::test {

// Row r holds "r=NN" and letters that shift with the row, attribute 1 on odd
// columns, so that any cell moved, dropped or re-attributed shows.
inline void paint_screen() {
  for (int r = 0; r < zor::host::SCREEN_ROWS; ++r) {
    for (int c = 0; c < zor::host::SCREEN_COLS; ++c) {
      const char ch = static_cast<char>('A' + (r + c) % 26);
      zor::WriteTextAttr(&ch, 1, static_cast<uint8_t>(r), static_cast<uint8_t>(c),
                         static_cast<uint8_t>(c % 2));
    }
  }
}

struct screen_snapshot {
  std::vector<char> characters;
  std::vector<int> attributes;
  bool operator==(const screen_snapshot&) const = default;
};

inline screen_snapshot snapshot(const zor::host::Host& host) {
  screen_snapshot s;
  for (int r = 0; r < zor::host::SCREEN_ROWS; ++r) {
    for (int c = 0; c < zor::host::SCREEN_COLS; ++c) {
      s.characters.push_back(host.at(r, c).character);
      s.attributes.push_back(host.at(r, c).attribute);
    }
  }
  return s;
}

// Row `row` after every WriteText or WriteTextAttr made while it is installed.
class row_recorder {
 public:
  row_recorder(zor::host::Host& host, int row) : host_(host) {
    host_.on_service = [this, row] {
      const uint16_t number = host_.calls().back().number;
      if (number == ZOR_WRITE_TEXT || number == ZOR_WRITE_TEXT_ATTR) {
        rows.push_back(host_.row_text(row));
      }
    };
  }
  ~row_recorder() { host_.on_service = nullptr; }
  std::vector<std::string> rows;

 private:
  zor::host::Host& host_;
};

}  // namespace zor::test
