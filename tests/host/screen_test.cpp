// The screen services: writes clipped at the edge, printable cells, and row
// segments saved and restored within their buffers.
#include <array>

#include "host/service_call.h"

namespace zor::test {
namespace {

using zor::host::SCREEN_COLS;
using zor::host::SCREEN_ROWS;

// The helpers pass the arguments in the services' slot order and read a row back as a plain
// string, one character a cell, so expected rows can be compared whole.
class ScreenTest : public HostTest {
 protected:
  void write(const char* text, uint16_t length, uint8_t row, uint8_t col, uint8_t flag = 0) {
    serve(host, ZOR_WRITE_TEXT, {a(text), w(length), b(row), b(col), a(nullptr), b(flag)});
  }
  void write_attr(const char* text, uint16_t length, uint8_t row, uint8_t col, uint8_t attribute,
                  uint8_t flag = 0) {
    serve(host, ZOR_WRITE_TEXT_ATTR,
          {a(text), w(length), b(row), b(col), b(attribute), a(nullptr), b(flag)});
  }
  // Gives one digit a cell, which works for attributes 0 to 9; the tests below see 0 for normal, 1
  // for bright and 2 for device input.
  std::string attributes(int row) const {
    std::string text;
    for (int col = 0; col < SCREEN_COLS; ++col) text += char('0' + host.at(row, col).attribute);
    return text;
  }
  // The text must not be longer than SCREEN_COLS; the unsigned subtraction would wrap to a huge
  // count.
  static std::string pad(const std::string& text) {
    return text + std::string(SCREEN_COLS - text.size(), ' ');
  }
};

TEST_F(ScreenTest, WriteTextTakesLengthCharactersUpToAZero) {
  // Three limits end a write: the length, a zero byte and the right edge. From column 35 of 40,
  // ten characters leave 5 cells, "01234". Length 65535 relies on the zero to stop after "end".
  struct { const char* what; const char* text; uint16_t length; uint8_t col; std::string row; } cases[] = {
      {"length shorter than the text", "ABCDEF", 3, 0, "ABC"},
      {"zero before the length", "AB\0CD", 5, 0, "AB"},
      {"clipped at the right edge", "0123456789", 10, 35, std::string(35, ' ') + "01234"},
      {"at the last column", "XYZ", 3, 39, std::string(39, ' ') + "X"},
      {"past the right edge", "XYZ", 3, 40, ""},
      {"far past the right edge", "XYZ", 3, 255, ""},
      {"huge length, short text", "end", 65535, 10, std::string(10, ' ') + "end"},
      {"control bytes shown as ?, bytes above 127 kept", "a\x01\x7F\xB3\xFFz", 6, 0,
       "a??\xB3\xFFz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.clear_screen();
    write(c.text, c.length, 4, c.col);
    EXPECT_EQ(host.row_text(4), pad(c.row));
    // What is clipped must not run on into the next row.
    EXPECT_EQ(host.row_text(5), pad(""));
  }
}

TEST_F(ScreenTest, WritesBelowTheLastRowChangeNothing) {
  write("bottom", 6, SCREEN_ROWS - 1, 0);
  write("below", 5, SCREEN_ROWS, 0);
  serve(host, ZOR_WRITE_REPEATED, {b(SCREEN_ROWS), b(0), b('#'), w(40), a(nullptr), w(0)});
  write_attr("below", 5, 200, 0, 1);
  EXPECT_EQ(host.row_text(SCREEN_ROWS - 1), pad("bottom"));
  EXPECT_EQ(host.at(SCREEN_ROWS, 0).character, ' ');  // outside: a blank cell
}

TEST_F(ScreenTest, AttributesOfTheWrites) {
  write("plain", 5, 0, 0);
  write("scan", 4, 0, 10, 1);
  write_attr("bright", 6, 0, 20, 1);
  write_attr("normal", 6, 0, 30, 0);
  write_attr("dev", 3, 1, 0, 1, 1);  // device input wins over the attribute
  EXPECT_EQ(host.row_text(0), pad("plain     scan      bright    normal"));
  EXPECT_EQ(attributes(0), "0000000000222200000011111100000000000000");
  EXPECT_EQ(attributes(1).substr(0, 4), "2220");
}

TEST_F(ScreenTest, WriteRepeatedIsClipped) {
  // From column 30, 500 repeats shrink to the 10 cells left in the row.
  serve(host, ZOR_WRITE_REPEATED, {b(2), b(30), b('-'), w(500), a(nullptr), w(0)});
  serve(host, ZOR_WRITE_REPEATED, {b(3), b(0), b(0x07), w(2), a(nullptr), w(0)});
  EXPECT_EQ(host.row_text(2), std::string(30, ' ') + std::string(10, '-'));
  EXPECT_EQ(host.row_text(3), pad("??"));
  EXPECT_EQ(host.row_text(1), pad(""));
}

TEST_F(ScreenTest, ClearScreenBlanksEveryCell) {
  // Every cell gets a character and attribute 1, so a clear that reset just one of the two would
  // show.
  for (uint8_t row = 0; row < SCREEN_ROWS; ++row) write_attr("0123456789012345678901234567890123456789", 40, row, 0, 1);
  serve(host, ZOR_CLEAR_SCREEN);
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    EXPECT_EQ(host.row_text(row), pad(""));
    EXPECT_EQ(attributes(row), std::string(SCREEN_COLS, '0'));
  }
}

TEST_F(ScreenTest, CursorAndShape) {
  serve(host, ZOR_SET_CURSOR, {b(12), b(33)});
  serve(host, ZOR_SET_CURSOR_SHAPE, {b(0)});
  // Both start at 0xEE, so a service that left either unwritten would fail.
  uint8_t row = 0xEE, col = 0xEE;
  serve(host, ZOR_GET_CURSOR, {a(&row), a(&col)});
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 33);
  EXPECT_EQ(host.cursor_row(), 12);
  EXPECT_EQ(host.cursor_col(), 33);
  EXPECT_EQ(host.cursor_shape(), 0);
  serve(host, ZOR_SET_CURSOR, {b(99), b(99)});  // kept on the screen
  EXPECT_EQ(host.cursor_row(), SCREEN_ROWS - 1);
  EXPECT_EQ(host.cursor_col(), SCREEN_COLS - 1);
}

TEST_F(ScreenTest, SaveNeverWritesPastTwoBytesACellPlusTwo) {
  write_attr("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", 40, 7, 0, 1);
  // cells is how many are really saved: the count, cut to 40 - col, and 0 off the screen. At
  // column 30 a count of 24 saves 10.
  struct { uint16_t count; uint8_t row, col; std::size_t cells; } cases[] = {
      {24, 7, 2, 24},   // a pop-up box row
      {0, 7, 0, 0},
      {1, 7, 39, 1},
      {24, 7, 30, 10},  // clipped at the right edge
      {40, 7, 0, 40},
      {300, 7, 0, 40},
      {5, 25, 0, 0},    // below the screen
      {5, 7, 40, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " cells at " << int(c.row) << "," << int(c.col));
    // Big enough for the largest count, 2 * 300 + 2 = 602 bytes, with filler left behind it to
    // catch a write past the limit.
    std::array<uint8_t, 700> buffer;
    buffer.fill(0xEE);
    serve(host, ZOR_SAVE_SCREEN, {a(buffer.data()), w(c.count), b(c.row), b(c.col), a(nullptr), w(0)});
    std::size_t limit = 2 * std::size_t(c.count) + 2;
    for (std::size_t i = limit; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
    // The buffer starts with the number of cells, low byte first; then come pairs of character and
    // attribute. The attribute is 1 throughout because the row was written that way.
    EXPECT_EQ(buffer[0] | buffer[1] << 8, int(c.cells));
    for (std::size_t i = 0; i < c.cells; ++i) {
      EXPECT_EQ(buffer[2 + 2 * i], uint8_t(host.at(c.row, c.col + int(i)).character));
      EXPECT_EQ(buffer[3 + 2 * i], 1);
    }
  }
}

TEST_F(ScreenTest, RestorePutsBackExactlyTheCellsSaved) {
  write("under", 5, 1, 0, 1);
  write_attr("+----------------------+", 24, 1, 2, 1);
  // 2 bytes for the count and 2 for each of the 24 cells.
  uint8_t saved[50];
  serve(host, ZOR_SAVE_SCREEN, {a(saved), w(24), b(1), b(2), a(nullptr), w(0)});
  std::string row_before = host.row_text(1), attributes_before = attributes(1);

  serve(host, ZOR_WRITE_REPEATED, {b(1), b(0), b('*'), w(40), a(nullptr), w(0)});
  serve(host, ZOR_RESTORE_SCREEN, {a(saved), w(24), b(1), b(2), a(nullptr), w(0)});
  EXPECT_EQ(host.row_text(1), "**+----------------------+**************");
  EXPECT_EQ(attributes(1), "0011111111111111111111111100000000000000");

  // Restoring at the original place after a clean slate gives the row back.
  serve(host, ZOR_WRITE_REPEATED, {b(1), b(0), b(' '), w(40), a(nullptr), w(0)});
  // Columns 0 and 1 lie outside the saved segment, which starts at column 2, so the restore cannot
  // bring them back; they are rewritten with flag 1 to regain attribute 2.
  write("un", 2, 1, 0, 1);
  serve(host, ZOR_RESTORE_SCREEN, {a(saved), w(24), b(1), b(2), a(nullptr), w(0)});
  EXPECT_EQ(host.row_text(1), row_before);
  EXPECT_EQ(attributes(1), attributes_before);
}

TEST_F(ScreenTest, RestoreReadsNoMoreThanTheBufferHolds) {
  write("keep this row", 13, 2, 0);
  uint8_t never_saved[50] = {};
  // The count stored in the buffer is 0, and that limits the restore although the argument asks
  // for 24, so no cell is touched.
  serve(host, ZOR_RESTORE_SCREEN, {a(never_saved), w(24), b(2), b(0), a(nullptr), w(0)});
  EXPECT_EQ(host.row_text(2), pad("keep this row"));

  // A buffer of 3 cells restored as 24 puts back 3.
  uint8_t three[8] = {3, 0, 'x', 0, 'y', 1, '\x01', 9};
  // The fourth cell keeps the p of "keep". Restored cells are also made displayable: byte 1
  // becomes ? and attribute 9 comes back as 1.
  serve(host, ZOR_RESTORE_SCREEN, {a(three), w(24), b(2), b(0), a(nullptr), w(0)});
  EXPECT_EQ(host.row_text(2), pad("xy?p this row"));
  EXPECT_EQ(attributes(2).substr(0, 4), "0110");

  // Near the right edge only the cells on the screen are restored.
  uint8_t wide[10] = {4, 0, 'a', 0, 'b', 0, 'c', 0, 'd', 0};
  // Column 38 leaves two cells, so a and b are restored and c and d dropped.
  serve(host, ZOR_RESTORE_SCREEN, {a(wide), w(4), b(2), b(38), a(nullptr), w(0)});
  EXPECT_EQ(host.row_text(2).substr(36), "  ab");
}

}  // namespace
}  // namespace zor::test
